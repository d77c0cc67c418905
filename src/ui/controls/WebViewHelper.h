// Creates the toolkit's web views for the windows that show web pages.
#pragma once

#include <wx/webview.h>

class WebViewHelper {
public:
    // A web view of the back end, created with exactly these arguments as a
    // child of the parent; null when the toolkit has no web view of that
    // back end. Its pages' window.open() becomes the view's new-window
    // request (wxEVT_WEBVIEW_NEWWINDOW) instead of a new window.
    static wxWebView* NewWebView(wxWindow* parent, wxWindowID id, const wxString& url, const wxPoint& pos,
                                 const wxSize& size, const wxString& backend, long style, const wxString& name);
};

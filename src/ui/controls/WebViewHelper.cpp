#include "ui/controls/WebViewHelper.h"

wxWebView* WebViewHelper::NewWebView(wxWindow* parent, wxWindowID id, const wxString& url, const wxPoint& pos,
                                     const wxSize& size, const wxString& backend, long style,
                                     const wxString& name) {
    const wxString backendName(backend);
    return wxWebView::New(parent, id, url, pos, size, backendName, style, name);
}

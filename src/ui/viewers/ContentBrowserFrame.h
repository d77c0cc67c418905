// The window of an HTML/PDF package: the package's pages from the local
// playback server in a web view, its PDF files in the PDF reader panel
// (with the document tools on the frame's tool bar), foreign web
// links in the user's browser, and a Back tool. The main window fills the
// status page while the package is prepared, then hands over the prepared
// access, the server and the start URL and starts the presentation.
#pragma once

#include "ui/layouts/VellMoviesFrames.h"

#include <wx/webview.h>

class VPPDFReaderPanel;
class wxPDFView;

namespace YEX {
class ContentItemData;
class PlaybackHTTPServer;
} // namespace YEX

class ContentBrowserFrame : public BrowserFrame {
public:
    static const int ID_BACK = 5122;
    enum BookPage { PAGE_STATUS = 0, PAGE_WEB = 1, PAGE_PDF = 2 };
    // The item metadata "BackButtonType".
    enum BackButtonType {
        BACK_ON_FLAGGED_PAGES = 0, // the tool bar shows on flagged pages
        BACK_ALWAYS = 1,           // the tool bar is always shown
        BACK_NO_HISTORY = 2,       // the web view keeps no history
    };

    ContentBrowserFrame(wxWindow* parent, const YEX::PlaybackHTTPServer* server);
    ~ContentBrowserFrame() override;
    bool Destroy() override;

    // The owner's calls, in this order, once.
    void SetContentItemData(YEX::ContentItemData* data);
    // Lets go of the access and the server, which end before the frame:
    // a PDF still loading stops and the PDF shown closes.
    void DetachContentItemData();
    void SetServer(const YEX::PlaybackHTTPServer* server) { m_server = server; }
    void SetStartURL(const wxString& url) { m_startURL = url; }
    void StartPresentation();

    // Shows the PDF of the package that the local URL names.
    void OpenPDFURL(const wxString& url);
    void ShowToolbar();
    void HideToolbar();
    void ResetToolbar();

    wxPanel* GetStatusPanel() const { return m_statusPanel; }
    wxWebView* GetWebView() const { return m_webView; }
    VPPDFReaderPanel* GetPDFPanel() const { return m_pdfPanel; }
    wxPDFView* GetPDFView() const;
    wxToolBar* GetBackToolBar() const { return m_toolBar; }
    wxInfoBar* GetInfoBar() const { return m_infoBar; }
    int GetSelectedPage() const { return m_simplebook->GetSelection(); }
    int GetBackButtonType() const { return m_backButtonType; }

protected:
    void OnWindowActivate(wxActivateEvent& event) override;

private:
    void webNavigating(wxWebViewEvent& event);
    void webNavigated(wxWebViewEvent& event);
    void webLoaded(wxWebViewEvent& event);
    void webError(wxWebViewEvent& event);
    void webNewWindow(wxWebViewEvent& event);
    void OnBackBtnClicked(wxCommandEvent& event);
    void leavePDF();
    // The tool bar with the Back tool alone, the reader panel's tools off it.
    void detachPDFTools();
    void afterNavigation(const wxString& url);

    wxPanel* m_statusPanel = nullptr;
    int m_backButtonType = BACK_ON_FLAGGED_PAGES;
    const YEX::PlaybackHTTPServer* m_server = nullptr;
    YEX::ContentItemData* m_itemData = nullptr;
    bool m_firstNavigation = true;
    wxWebView* m_webView = nullptr;
    VPPDFReaderPanel* m_pdfPanel = nullptr;
    wxString m_startURL;
    // The PDF was opened from a web page that Back returns to.
    bool m_pdfFromPage = false;
};

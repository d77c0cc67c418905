// The reader window of an EPUB book. With the built-in viewer (the usual
// mode) it loads the viewer page served beside the book, drives it through
// the page's functions and hears from it through "vpreader:" navigations;
// in the legacy page mode it shows the book's content documents one at a
// time. Bookmarks are kept in the item's user data "bookmarks".
#pragma once

#include "ui/layouts/VellMoviesFrames.h"

#include <wx/webview.h>

#include <string>

namespace YEX {
class ContentItem;
}

wxDECLARE_EVENT(wxEVT_SHOW_DIALOG_ADD_BOOKMARK, wxThreadEvent);

class VPReaderFrame : public ReaderFrame {
public:
    enum ToolId {
        ID_PAGE_PREV = 1000,
        ID_PAGE_NEXT = 1001,
        ID_ZOOM_IN = 1002,
        ID_ZOOM_OUT = 1003,
        ID_GOTO_COVER = 1004,
        ID_SHOW_CHAPTERS = 1005,
        ID_SETTINGS = 1006,
        ID_ADD_BOOKMARK = 1007,
    };

    // The base URL is the book's folder on the playback server, ending in "/".
    VPReaderFrame(wxWindow* parent, const wxString& baseURL, YEX::ContentItem* item);
    // The geometry is saved while the frame is still whole, also when it is
    // deleted without Destroy.
    ~VPReaderFrame() override { SendDestroyEvent(); }
    bool Destroy() override;

    void LoadPageURL(const std::string& path);
    void LoadPage(int index);
    void LoadChapter(int index);
    void UpdateToolBar();
    void ShowChapterList();
    void ShowSettingsDialog();

    bool IsViewerMode() const { return m_viewerMode; }
    int GetPageIndex() const { return m_pageIndex; }
    wxWebView* GetWebView() const { return m_webView; }
    wxToolBar* GetReaderToolBar() const { return m_toolBar; }
    // The last script run in the page (for the tests and the trace).
    const wxString& GetLastScript() const { return m_lastScript; }

protected:
    void OnWindowClose(wxCloseEvent& event) override;

private:
    void runScript(const wxString& script);
    void OnGotoCoverClick(wxCommandEvent& event);
    void OnPagePrevClick(wxCommandEvent& event);
    void OnPageNextClick(wxCommandEvent& event);
    void OnZoomInClick(wxCommandEvent& event);
    void OnZoomOutClick(wxCommandEvent& event);
    void OnShowChaptersClick(wxCommandEvent& event);
    void OnSettingsClick(wxCommandEvent& event);
    void OnAddBookmarkClick(wxCommandEvent& event);
    void webNavigating(wxWebViewEvent& event);
    void webNavigated(wxWebViewEvent& event);
    void webNewWindow(wxWebViewEvent& event);
    void OnShowAddBookmarkDialog(wxThreadEvent& event);
    void OnCharHook(wxKeyEvent& event);
    // Whether the URL is the viewer page the frame loaded (or "about:").
    bool isViewerPage(const wxString& url) const;

    wxString m_baseURL;
    YEX::ContentItem* m_item;
    bool m_viewerMode = true;
    int m_pageIndex = 0;
    wxString m_lastScript;
};

// The application's PDF reader: the document panel over a PDF entry of a
// library item's package. While the package still downloads and the
// entry's bytes are not all present, a loader thread reads the entry once
// from start to end (which makes the download fetch its missing ranges
// first) while the panel shows "Preparing N%..."; then the view gets the
// entry. Links and document scripts that name another PDF file go to that
// file inside the same package, with a history that Back walks; the named
// action "Quit" closes the window.
//
// Stopping a load (another document, CloseDocument, destruction) gives
// the loader's network cancel, so that a read waiting for the download to
// deliver returns at once, joins the thread and discards what it posted.
#pragma once

#include "pdfview/control/PDFViewDocumentPanel.h"

#include <wx/sharedptr.h>
#include <wx/thread.h>

#include <atomic>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace YEX {
class ContentItemData;
class NetworkCancel;
} // namespace YEX

class VPPDFReaderPanel : public wxPDFViewDocumentPanel, public wxThreadHelper {
public:
    // The owner's Back tool, which the panel enables while it can go back.
    static const int ID_BACK = 5122;
    // Blocks the loader reads at a time.
    static const int LOAD_BLOCK_SIZE = 65536;

    VPPDFReaderPanel(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL,
                     const wxString& name = DefaultName);
    ~VPPDFReaderPanel() override;

    bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL, const wxString& name = DefaultName);

    // Opens the entry at path (UTF-8, inside the package) of the access's
    // item. True when the view loaded it at once or the loader started;
    // false after an error (logged and shown in the info bar) with the
    // view empty. keepBack, once set, keeps the Back tool enabled while the
    // history holds one document.
    bool OpenDocument(YEX::ContentItemData* data, const std::string& path, bool addToHistory, bool keepBack);
    // Stops a load, closes the view's document when closeView is set, and
    // lets go of the streams (the view keeps what it still reads alive).
    void CloseDocument(bool closeView);
    bool CanGoBack() const { return m_history.size() > 1; }
    void GoBack();
    void ClearHistory() { m_history.clear(); }

    const std::vector<std::string>& GetHistory() const { return m_history; }
    const std::string& GetCurrentPath() const { return m_currentPath; }
    bool IsLoading() const;

protected:
    void* Entry() override;
    void OnPDFRemoteGoto(wxCommandEvent& event) override;
    void OnPDFExecuteAction(wxCommandEvent& event);
    void UpdateLoadProgress(int percent);
    void DoLoad();
    void DoClose();

private:
    // Asks a running loader to stop, wakes its wait for the download, joins
    // it and ends the activity display; calls it posted are discarded.
    void StopLoader();
    void ReleaseStreams();
    void ShowError(const wxString& message);
    void UpdateBackTool();

    YEX::ContentItemData* m_itemData = nullptr; // not owned
    std::string m_currentPath;
    std::shared_ptr<std::istream> m_packageStream;
    wxSharedPtr<std::istream> m_entryStream;
    std::vector<std::string> m_history;
    bool m_keepBack = false;
    wxString m_lastError;

    // The loader's state: the entry's size (-1 for an entry that cannot
    // seek, which is read into memory), its bytes when so read, the stop
    // request and the network cancel of the load in progress.
    std::int64_t m_entrySize = 0;
    std::string m_entryCopy;
    std::atomic<bool> m_stopLoader{false};
    std::unique_ptr<YEX::NetworkCancel> m_cancel;
    // Grows with every load and stop: posted calls of an older load carry
    // an older number and are dropped.
    std::atomic<unsigned> m_loadSerial{0};
};

// The main window's document frames: an HTML/PDF package and an EPUB book
// open in frames of their own, which the window steps aside for while open.
#include "ui/mainwindow/VellMoviesContentList.h"

#include "ui/common/SysInfoReportGenerator.h"
#include "ui/controls/WarmWebProcess.h"
#include "ui/viewers/ContentBrowserFrame.h"
#include "ui/viewers/VPReaderFrame.h"

#include "library/item/ContentItem.h"
#include "playback/ItemPlayback.h"
#include "playback/PlaybackHTTPServer.h"
#include "playback/PlaybackHTTPServerParams.h"

#include <wx/log.h>

namespace {

// The frame outlives the item action by its closing: it lets go of the
// access before the action ends.
void detachItemAction(wxFrame* frame) {
    if (ContentBrowserFrame* browser = dynamic_cast<ContentBrowserFrame*>(frame)) {
        browser->DetachContentItemData();
    }
}

} // namespace

void VellMoviesContentList::PrepareBrowserFrame() {
    YEX::ContentItem* item = playbackItem();
    if (item == nullptr) {
        return;
    }
    // The server comes with the prepared item.
    ContentBrowserFrame* frame = new ContentBrowserFrame(nullptr, nullptr);
    frame->SetTitle(wxString::FromUTF8(item->getTitle()));
    AddPrepareItemStatusCtrls(frame->GetStatusPanel(), item);
    // The frame enables it again when its presentation starts.
    frame->EnableCloseButton(false);
    m_browserFrame = frame;
    PresentBrowserFrame();
}

void VellMoviesContentList::PresentBrowserFrame() {
    if (m_browserFrame == nullptr) {
        return;
    }
    m_browserFrame->Bind(wxEVT_CLOSE_WINDOW, &VellMoviesContentList::browserFrameClosed, this);
    Hide();
    m_browserFrame->Show();
}

void VellMoviesContentList::browserFrameClosed(wxCloseEvent& event) {
    // In the hidden-application mode the stop below closes the window,
    // which never shows in between.
    if (!m_hiddenApplication) {
        Show();
        Raise();
    }
    // Forgotten first: the stop does not destroy it a second time.
    wxFrame* frame = m_browserFrame;
    m_browserFrame = nullptr;
    if (frame != nullptr) {
        frame->Unbind(wxEVT_CLOSE_WINDOW, &VellMoviesContentList::browserFrameClosed, this);
        detachItemAction(frame);
    }
    stopPlayback();
    // A spare web process for the next book.
    CallAfter([] { WarmWebProcess::Prepare(); });
    // The toolkit's own closing destroys the frame.
    event.Skip();
}

void VellMoviesContentList::startDocumentPresentation(YEX::ContentItem& item) {
    if (item.getContentType() == YEX::ContentItem::CT_PACKAGE) {
        YEX::PlaybackHTTPServerParams* created = nullptr;
        if (!YEX::ItemPlayback::createViewerParams(item, "video", created).empty()) {
            m_viewerParams = created;
            m_playbackServer->addParams(m_viewerParams);
        }
        ContentBrowserFrame* frame = dynamic_cast<ContentBrowserFrame*>(m_browserFrame);
        if (frame == nullptr) {
            // A frame closed meanwhile ends the action: nothing to start.
            return;
        }
        frame->SetContentItemData(m_itemAction.get());
        frame->SetServer(m_playbackServer.get());
        frame->SetStartURL(m_playbackURL);
        frame->StartPresentation();
    } else if (item.getContentType() == YEX::ContentItem::CT_EPUB) {
        if (SysInfoReportGenerator::WebViewEPubSupport()) {
            // The viewer package itself, for what its page loads beside
            // the book's in-memory viewer page.
            YEX::PlaybackHTTPServerParams* created = nullptr;
            if (!YEX::ItemPlayback::createViewerParams(item, "epub", created).empty()) {
                m_viewerParams = created;
                m_playbackServer->addParams(m_viewerParams);
            }
            wxLogDebug("Epub viewer URL: %s", m_playbackURL + "__viewer.html");
        }
        // Its view loads the book in the spare web process started as the
        // library window was built.
        WarmWebProcess::Share share;
        m_browserFrame = new VPReaderFrame(nullptr, m_playbackURL, &item);
    }
    if (m_browserFrame != nullptr && !m_browserFrame->IsShown()) {
        PresentBrowserFrame();
    }
}

void VellMoviesContentList::closeBrowserFrame() {
    if (m_browserFrame == nullptr) {
        return;
    }
    wxFrame* frame = m_browserFrame;
    m_browserFrame = nullptr;
    frame->Unbind(wxEVT_CLOSE_WINDOW, &VellMoviesContentList::browserFrameClosed, this);
    detachItemAction(frame);
    frame->Destroy();
    if (!m_destroying) {
        Show();
        // A spare web process for the next book.
        CallAfter([] { WarmWebProcess::Prepare(); });
    }
}

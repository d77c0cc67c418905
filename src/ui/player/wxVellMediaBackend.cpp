#include "ui/player/wxVellMediaBackend.h"

#include "ui/player/NavHelperBuild.h"
#include "ui/player/NavHelperFactory.h"
#include "ui/player/VellMediaEvents.h"
#include "ui/player/wxMediaCtrlLinearNavigation.h"

#include "ui/common/StringHelpers.h"

#include "playback/RemuxNavHelper.h"

#include "platform/media/MediaFramework.h"

#include "library/item/ContentItem.h"


#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/uri.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

wxIMPLEMENT_DYNAMIC_CLASS(wxVellMediaBackend, wxMediaBackend);

void _wx_link_dummy_func_wxVellMediaBackend() {}

namespace {

std::string& audioOutput() {
    static std::string description;
    return description;
}

std::function<void(const std::string&)>& postedObserver() {
    static std::function<void(const std::string&)> observer;
    return observer;
}

} // namespace

void wxVellMediaBackend::SetPostedObserver(std::function<void(const std::string& type)> observer) {
    postedObserver() = std::move(observer);
}

void wxVellMediaBackend::WarmUp() {
    QeraPlatform::MediaFramework::startWarmUp(QeraPlatform::MediaFramework::WarmUpPace::PipelineOnRelease);
}

void wxVellMediaBackend::ContinueWarmUp() { QeraPlatform::MediaFramework::continueWarmUp(); }

void wxVellMediaBackend::SetAudioOutput(const std::string& description) { audioOutput() = description; }

wxVellMediaBackend::wxVellMediaBackend() : m_alive(std::make_shared<bool>(true)) {}

wxVellMediaBackend::~wxVellMediaBackend() {
    *m_alive = false;
    m_build.reset();
    // The helper's last reports reach the player through this object.
    ReleaseNavigation();
    if (m_player) {
        m_player->pause();
        m_player.reset();
    }
    if (m_ctrl != nullptr) {
        m_ctrl->Unbind(wxEVT_PAINT, &wxVellMediaBackend::OnPaint, this);
    }
}

bool wxVellMediaBackend::CreateControl(wxControl* ctrl, wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                       const wxSize& size, long style, const wxValidator& validator,
                                       const wxString& name) {
    QeraPlatform::MediaPlayer::Options options;
    options.audioSink = audioOutput();
    options.onPosted = postedObserver();
    try {
        QeraPlatform::MediaPlayer::Listener& listener = *this;
        m_player = std::make_unique<QeraPlatform::MediaPlayer>(listener, options);
    } catch (const std::runtime_error& e) {
        wxLogError("The media player cannot start: %s", wxString::FromUTF8(e.what()));
        return false;
    }
    // The control's own window: the pictures are drawn in it.
    if (!ctrl->wxControl::Create(parent, id, pos, size, (style & ~wxBORDER_MASK) | wxBORDER_NONE, validator, name)) {
        m_player.reset();
        return false;
    }
    m_ctrl = static_cast<wxMediaCtrl*>(ctrl);
    m_ctrl->SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_ctrl->Bind(wxEVT_PAINT, &wxVellMediaBackend::OnPaint, this);
    return true;
}

bool wxVellMediaBackend::Load(const wxURI& uri) {
    if (uri.GetScheme() == "http") {
        m_playRequested = false;
        // The URL as it stands: neither escaped nor unescaped again.
        m_player->load(uri.BuildURI().utf8_string());
        return true;
    }
    InitControls(m_ctrl);
    return ContentItemMediaBackend::Load(uri);
}

bool wxVellMediaBackend::LoadContentItem() {
    YEX::ContentItem* item = GetCurrentItem();
    // A helper still being made for an earlier load is given up.
    m_build.reset();
    if (item == nullptr || item->getContentType() != YEX::ContentItem::CT_DVD) {
        return false;
    }
    m_build.reset(new NavHelperBuild(m_ctrl, item, GetPlaybackServer(),
                                     [this](YEX::RemuxNavHelper* helper, const std::string& error) {
                                         NavigationHelperMade(helper, error);
                                     }));
    return true;
}

void wxVellMediaBackend::NavigationHelperMade(YEX::RemuxNavHelper* helper, const std::string& error) {
    m_build.reset();
    if (helper == nullptr) {
        // The window says that the title cannot be played, and why.
        QueueMediaEvent(m_ctrl, wxEVT_MEDIA_LOAD_FAILED, 0, nullptr, wxString::FromUTF8(error));
        return;
    }
    InitNavigation(helper, this);
}

void wxVellMediaBackend::LoadMovieData() {
    YEX::RemuxNavHelper* helper = GetNavigationHelper();
    if (helper == nullptr) {
        return;
    }
    const std::string url = helper->getPlayURL();
    if (url.empty() || !Load(wxURI(wxStrFromStd(url)))) {
        wxLogDebug("No segment to play at \"%s\"", wxStrFromStd(url));
    }
}

bool wxVellMediaBackend::Play() {
    m_playRequested = true;
    m_player->play();
    // The pipeline reaches its playing state later: the play event comes
    // from the rate observation then, when GetState() says so. Asked while
    // it plays already, nothing changes state, so the event comes now.
    if (m_player->rate() != 0.0) {
        QueuePlayEvent();
    }
    return true;
}

bool wxVellMediaBackend::Pause() {
    // The pause event comes from the rate observation.
    m_playRequested = false;
    m_player->pause();
    return true;
}

bool wxVellMediaBackend::Stop() {
    m_playRequested = false;
    if (m_build) {
        // Its wait for the package's data ends at once.
        m_build.reset();
        return true;
    }
    if (YEX::RemuxNavHelper* helper = GetNavigationHelper()) {
        helper->stop();
        detachNavHelper(helper);
        return true;
    }
    m_player->pause();
    m_player->seekToSecond(0);
    return true;
}

void wxVellMediaBackend::ReleaseMovieData() { m_player->pause(); }

bool wxVellMediaBackend::SetPosition(wxLongLong where) {
    // Whole seconds, the nearest one, as the players of the other platforms.
    const auto second = static_cast<std::int64_t>(std::llround(where.ToDouble() / 1000.0));
    const bool sought = m_player->seekToSecond(second);
    if (YEX::RemuxNavHelper* helper = GetNavigationHelper()) {
        helper->notifySeek(static_cast<int>(where.GetValue()));
    }
    return sought;
}

wxLongLong wxVellMediaBackend::GetPosition() {
    if (!m_player) {
        return 0;
    }
    const std::int64_t ms = m_player->positionMs();
    YEX::ContentItem* item = GetCurrentItem();
    if (item != nullptr && item->getContentType() != YEX::ContentItem::CT_DVD && GetNavigation() != nullptr) {
        auto* linear = dynamic_cast<wxMediaCtrlLinearNavigation*>(GetNavigation());
        const int chapter = linear != nullptr ? linear->GetChapterFromPosition(ms) : -1;
        if (chapter >= 0 && chapter != m_lastChapter) {
            m_lastChapter = chapter;
            QueueMediaEvent(m_ctrl, wxEVT_MEDIA_DVD_CHAPTER_START, chapter);
        }
    }
    return wxLongLong(ms);
}

wxLongLong wxVellMediaBackend::GetDuration() { return m_player ? wxLongLong(m_player->durationMs()) : 0; }

void wxVellMediaBackend::Move(int, int, int, int) {
    // The pictures are drawn in the control's own window, which the
    // toolkit moves.
}

wxSize wxVellMediaBackend::GetVideoSize() const { return wxSize(m_videoWidth, m_videoHeight); }

double wxVellMediaBackend::GetPlaybackRate() { return m_player->rate(); }

bool wxVellMediaBackend::SetPlaybackRate(double rate) {
    m_playRequested = rate > 0.0;
    m_player->setRate(rate);
    return true;
}

wxMediaState wxVellMediaBackend::GetState() {
    if (m_player->rate() != 0.0) {
        return wxMEDIASTATE_PLAYING;
    }
    return GetPosition() != 0 ? wxMEDIASTATE_PAUSED : wxMEDIASTATE_STOPPED;
}

double wxVellMediaBackend::GetVolume() { return m_player->volume(); }

bool wxVellMediaBackend::SetVolume(double volume) {
    m_player->setVolume(volume);
    return true;
}

bool wxVellMediaBackend::ShowPlayerControls(wxMediaCtrlPlayerControls flags) {
    // Stored only: the player has no controls of its own.
    m_playerControls = flags;
    return true;
}

void wxVellMediaBackend::SetCurrentAudioTrack(int track) {
    const int count = m_player->audioTrackCount();
    if (count < 2 || track < 0 || track >= count) {
        return;
    }
    m_player->setCurrentAudioTrack(track);
}

int wxVellMediaBackend::GetCurrentAudioTrack() {
    const int track = m_player->currentAudioTrack();
    return track > 0 ? track : 0;
}

bool wxVellMediaBackend::IsBufferEmpty() const { return m_player && m_player->bufferEmpty(); }

void wxVellMediaBackend::playerReady() { FinishLoad(); }

void wxVellMediaBackend::FinishLoad() {
    m_videoWidth = m_player->presentationWidth();
    m_videoHeight = m_player->presentationHeight();
    YEX::RemuxNavHelper* helper = GetNavigationHelper();
    if (helper != nullptr) {
        // For a disc this leads to BeforePlayback.
        helper->notifyVideoReady();
    }
    PrepareChapters();
    wxWindow* parent = m_ctrl->GetParent();
    if (parent != nullptr && parent->GetSizer() != nullptr) {
        if (wxSizerItem* item = parent->GetSizer()->GetItem(m_ctrl)) {
            if (helper != nullptr) {
                item->SetRatio(helper->getVideoAspectRatio() > 1.5 ? 16.0f / 9.0f : 4.0f / 3.0f);
            } else {
                item->SetProportion(1);
                item->SetFlag(wxEXPAND);
            }
            parent->GetSizer()->Layout();
        }
    }
    NotifyMovieLoaded();
}

void wxVellMediaBackend::PrepareChapters() {
    YEX::ContentItem* item = GetCurrentItem();
    if (item == nullptr || item->getContentType() == YEX::ContentItem::CT_DVD) {
        return;
    }
    if (item->getChapters().empty()) {
        item->getChapters().createLinearChapters(static_cast<int>(GetDuration().GetValue() / 1000));
    }
    if (GetNavigation() != nullptr) {
        return;
    }
    InitMediaNav(new wxMediaCtrlLinearNavigation(this), m_ctrl);
    QueueMediaEvent(m_ctrl, wxEVT_MEDIA_DVD_DOMAIN_CHANGE, 3);
    QueueMediaEvent(m_ctrl, wxEVT_MEDIA_DVD_TITLE_CHANGE, 1);
}

void wxVellMediaBackend::playerFailed(const std::string& message) {
    // The toolkit has no event for an item that cannot be played; without
    // one the window would wait for it for ever.
    m_playRequested = false;
    QueueMediaEvent(m_ctrl, wxEVT_MEDIA_LOAD_FAILED, 0, nullptr, wxString::FromUTF8(message));
}

void wxVellMediaBackend::playerRateChanged(double rate) {
    // Told once the pipeline has changed state, so that a receiver that asks
    // GetState() reads the state the event announces. The change to playing
    // is sent at once rather than queued: while pictures keep the main loop
    // busy, the toolkit's queue is served only between them, and the
    // position display and seeking would wait for it.
    if (rate == 0.0) {
        QueuePauseEvent();
    } else {
        const std::shared_ptr<bool> alive = m_alive;
        wxMediaEvent changed(wxEVT_MEDIA_STATECHANGED, m_ctrl->GetId());
        changed.SetEventObject(m_ctrl);
        // A handler may delete the control with this back end.
        m_ctrl->GetEventHandler()->ProcessEvent(changed);
        if (*alive) {
            QueueEvent(wxEVT_MEDIA_PLAY);
        }
    }
}

void wxVellMediaBackend::playerBufferEmptyChanged(bool empty) {
    if (!empty && m_playRequested) {
        Play();
    }
}

void wxVellMediaBackend::playerEnded() {
    m_playRequested = false;
    if (YEX::RemuxNavHelper* helper = GetNavigationHelper()) {
        // The disc's navigation goes on after the segment.
        helper->notifyPlaybackFinished();
        return;
    }
    const std::shared_ptr<bool> alive = m_alive;
    // A stop handler may veto, or even delete the control with this back end.
    const bool allowed = SendStopEvent();
    if (*alive && allowed) {
        QueueFinishEvent();
    }
}

void wxVellMediaBackend::playerFrameReady() {
    m_frameStale = true;
    m_ctrl->Refresh(false);
}

void wxVellMediaBackend::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(m_ctrl);
    DrawVideo(dc, wxRect(m_ctrl->GetClientSize()));
}

void wxVellMediaBackend::DrawVideo(wxDC& dc, const wxRect& area) {
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(area);
    if (m_frameStale) {
        // Converted once per picture, not once per paint.
        m_frameStale = false;
        if (m_player->latestFrame(m_frame) && m_frame.width > 0 && m_frame.height > 0) {
            wxImage image(m_frame.width, m_frame.height, false);
            std::memcpy(image.GetData(), m_frame.rgb.data(), m_frame.rgb.size());
            m_picture = wxBitmap(image);
        }
    }
    if (!m_picture.IsOk() || area.width <= 0 || area.height <= 0) {
        return;
    }
    // Fitted by the presentation size (the pixels may not be square).
    const double aspect = m_videoWidth > 0 && m_videoHeight > 0
                              ? static_cast<double>(m_videoWidth) / m_videoHeight
                              : static_cast<double>(m_picture.GetWidth()) / m_picture.GetHeight();
    int width = area.width;
    int height = static_cast<int>(std::lround(width / aspect));
    if (height > area.height) {
        height = area.height;
        width = static_cast<int>(std::lround(height * aspect));
    }
    if (width <= 0 || height <= 0) {
        return;
    }
    wxMemoryDC source(m_picture);
    dc.StretchBlit(area.x + (area.width - width) / 2, area.y + (area.height - height) / 2, width, height, &source, 0,
                   0, m_picture.GetWidth(), m_picture.GetHeight());
}

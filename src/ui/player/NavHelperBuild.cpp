#include "ui/player/NavHelperBuild.h"

#include "ui/player/NavHelperFactory.h"

#include "net/NetworkCancel.h"
#include "platform/ThreadName.h"
#include "playback/RemuxNavHelper.h"

#include <Poco/Exception.h>

#include <wx/event.h>

#include <exception>
#include <mutex>
#include <utility>

// Shared by the build, its thread and the deferred call that hands the
// result over, whichever of them ends last.
struct NavHelperBuild::State {
    YEX::NetworkCancel cancel;
    std::mutex guard;
    bool ended = false;
    YEX::RemuxNavHelper* helper = nullptr;
    std::string error;
    Done done;

    ~State() { release(helper); }

    static void release(YEX::RemuxNavHelper* made) {
        if (made != nullptr) {
            detachNavHelper(made);
            delete made;
        }
    }
};

NavHelperBuild::NavHelperBuild(wxEvtHandler* handler, YEX::ContentItem* item, YEX::PlaybackHTTPServer* server,
                               Done done)
    : m_state(std::make_shared<State>()) {
    m_state->done = std::move(done);
    std::shared_ptr<State> state = m_state;
    m_thread = std::thread([state, handler, item, server] {
        QeraPlatform::setCurrentThreadName("DVD Helper");
        YEX::RemuxNavHelper* made = nullptr;
        std::string error;
        {
            YEX::NetworkCancel::Scope scope(state->cancel);
            try {
                made = createNavHelper(item, server);
                if (made == nullptr) {
                    error = "No navigation for this item";
                }
            } catch (const Poco::Exception& e) {
                error = e.displayText();
            } catch (const std::exception& e) {
                error = e.what();
            }
        }
        {
            std::lock_guard<std::mutex> lock(state->guard);
            if (state->ended) {
                State::release(made);
                return;
            }
            state->helper = made;
            state->error = error;
        }
        // The handler outlives the thread: the build's owner joins it
        // before the handler goes.
        handler->CallAfter([state] {
            YEX::RemuxNavHelper* helper = nullptr;
            std::string reason;
            Done done;
            {
                std::lock_guard<std::mutex> lock(state->guard);
                if (state->ended) {
                    return;
                }
                state->ended = true;
                helper = state->helper;
                state->helper = nullptr;
                reason = state->error;
                done = std::move(state->done);
            }
            done(helper, reason);
        });
    });
}

NavHelperBuild::~NavHelperBuild() {
    // The thread may wait for the download (its server slow or gone):
    // the cancel ends that wait with an error, so the join is short.
    m_state->cancel.cancel();
    m_thread.join();
    YEX::RemuxNavHelper* made = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_state->guard);
        m_state->ended = true;
        made = m_state->helper;
        m_state->helper = nullptr;
        m_state->done = nullptr;
    }
    State::release(made);
}

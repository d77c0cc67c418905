#include "fakes/desktop/ScriptedMediaBackend.h"

#include "ui/player/VellMediaEvents.h"

#include <wx/uri.h>

namespace QeraTest {

// Written out rather than by the toolkit's macro, which would register the
// name with its namespace.
wxClassInfo ScriptedMediaBackend::ms_classInfo(wxT("ScriptedMediaBackend"), &wxMediaBackend::ms_classInfo, nullptr,
                                               static_cast<int>(sizeof(ScriptedMediaBackend)),
                                               ScriptedMediaBackend::wxCreateObject);
wxClassInfo* ScriptedMediaBackend::GetClassInfo() const { return &ScriptedMediaBackend::ms_classInfo; }
wxObject* ScriptedMediaBackend::wxCreateObject() { return new ScriptedMediaBackend; }

const char* const ScriptedMediaBackend::CLASS_NAME = "ScriptedMediaBackend";

ScriptedMediaBackend::Script& ScriptedMediaBackend::script() {
    static Script s;
    return s;
}

void ScriptedMediaBackend::resetScript() {
    ScriptedMediaBackend* current = script().current;
    script() = Script();
    script().current = current;
}

std::vector<std::string> ScriptedMediaBackend::callsStartingWith(const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& call : script().calls) {
        if (call.compare(0, prefix.size(), prefix) == 0) {
            found.push_back(call);
        }
    }
    return found;
}

ScriptedMediaBackend::ScriptedMediaBackend() { script().current = this; }

ScriptedMediaBackend::~ScriptedMediaBackend() {
    if (script().current == this) {
        script().current = nullptr;
    }
}

bool ScriptedMediaBackend::CreateControl(wxControl* ctrl, wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                         const wxSize& size, long style, const wxValidator& validator,
                                         const wxString& name) {
    if (!script().createSucceeds) {
        return false;
    }
    if (!ctrl->wxControl::Create(parent, id, pos, size, style | wxBORDER_NONE, validator, name)) {
        return false;
    }
    m_ctrl = static_cast<wxMediaCtrl*>(ctrl);
    return true;
}

bool ScriptedMediaBackend::Load(const wxString& fileName) {
    script().calls.push_back("LoadFile " + fileName.utf8_string());
    return script().loadSucceeds;
}

bool ScriptedMediaBackend::Load(const wxURI& uri) {
    script().calls.push_back("Load " + uri.BuildURI().utf8_string());
    if (uri.GetScheme().Lower() == "contentitem") {
        // The base resolves the item as the real back end does.
        return ContentItemMediaBackend::Load(uri);
    }
    return script().loadSucceeds;
}

bool ScriptedMediaBackend::Load(const wxURI& uri, const wxURI&) { return Load(uri); }

bool ScriptedMediaBackend::Play() {
    script().calls.push_back("Play");
    reachLater(wxMEDIASTATE_PLAYING);
    return true;
}

bool ScriptedMediaBackend::Pause() {
    script().calls.push_back("Pause");
    reachLater(wxMEDIASTATE_PAUSED);
    return true;
}

bool ScriptedMediaBackend::Stop() {
    script().calls.push_back("Stop");
    reachLater(wxMEDIASTATE_STOPPED);
    return true;
}

void ScriptedMediaBackend::reachLater(wxMediaState state) {
    if (!script().playerFollows || m_ctrl == nullptr) {
        return;
    }
    // As a real player: the request returns at once, the state changes on a
    // later turn of the main loop and is told then. A control deleted
    // meanwhile takes the call with it.
    m_ctrl->CallAfter([this, state] {
        if (script().state != state) {
            raiseStateChanged(state);
        }
    });
}

bool ScriptedMediaBackend::SetPosition(wxLongLong where) {
    script().calls.push_back("Seek " + std::to_string(where.GetValue()));
    return script().seekSucceeds;
}

bool ScriptedMediaBackend::SetVolume(double volume) {
    m_volume = volume;
    script().calls.push_back(wxString::Format("SetVolume %.2f", volume).utf8_string());
    return true;
}

void ScriptedMediaBackend::raiseLoaded() { NotifyMovieLoaded(); }

void ScriptedMediaBackend::raiseStateChanged(wxMediaState state) {
    script().state = state;
    QueueEvent(wxEVT_MEDIA_STATECHANGED);
    if (state == wxMEDIASTATE_PLAYING) {
        QueueEvent(wxEVT_MEDIA_PLAY);
    } else if (state == wxMEDIASTATE_PAUSED) {
        QueueEvent(wxEVT_MEDIA_PAUSE);
    }
}

void ScriptedMediaBackend::raiseFinished() {
    script().state = wxMEDIASTATE_STOPPED;
    QueueFinishEvent();
}

void ScriptedMediaBackend::raiseBuffering(int percent) { QueueMediaEvent(m_ctrl, wxEVT_MEDIA_BUFFERING, percent); }

void ScriptedMediaBackend::raiseLoadFailed(const std::string& reason) {
    QueueMediaEvent(m_ctrl, wxEVT_MEDIA_LOAD_FAILED, 0, nullptr, wxString::FromUTF8(reason));
}

} // namespace QeraTest

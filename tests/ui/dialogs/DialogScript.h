// Drives modal dialogs the way a user does, from inside their modal loops:
// the account dialogs show for real, every message box is recorded and
// answered from a queue, and a script of steps runs one after the other,
// each as soon as its condition holds (checked on a timer of the running
// loop; the step itself is posted, so that a dialog it opens gets a modal
// loop of its own). A script that stalls ends every open dialog with
// wxID_ABORT after a safety limit and says which step it waited for.
#pragma once

#include "ui/dialogs/ContentTaskHelper.h"

#include "support/desktop/WindowTestHelpers.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace QeraTest {

class DialogScript : public wxModalDialogHook, public wxTimer {
public:
    struct Box {
        std::string caption;
        std::string message;
        long style = 0;
        std::string okLabel;
        std::string yesLabel;
        std::string noLabel;
    };
    struct Answer {
        int id = wxID_OK;
        std::function<void()> before; // runs before the box returns
    };
    struct Step {
        std::string what;
        std::function<bool()> ready;
        std::function<void()> act;
    };

    DialogScript() { Register(); }
    ~DialogScript() override {
        Stop();
        Unregister();
    }

    // Answers of the message boxes, in order; wxID_OK once they run out.
    void answer(int id, std::function<void()> before = {}) { _answers.push_back(Answer{id, std::move(before)}); }

    // Adds a step: when ready() holds, act() runs.
    DialogScript& then(const std::string& what, std::function<bool()> ready, std::function<void()> act) {
        _steps.push_back(Step{what, std::move(ready), std::move(act)});
        return *this;
    }
    DialogScript& then(const std::string& what, std::function<void()> act) {
        return then(what, [] { return true; }, std::move(act));
    }

    // Starts the script; call before the first ShowModal.
    void start(long limitMs = QeraTest::HANG_GUARD_MS) {
        _deadline = wxGetLocalTimeMillis() + limitMs;
        Start(20);
    }

    bool finished() const { return _next >= _steps.size() && !_posted; }
    std::string stalledAt() const { return _stalled; }

    // The account dialogs open now, innermost last.
    const std::vector<wxDialog*>& open() const { return _open; }
    wxDialog* top() const { return _open.empty() ? nullptr : _open.back(); }
    template <class T> T* top() const { return dynamic_cast<T*>(top()); }
    // How many account dialogs entered a modal loop.
    int shownDialogs() const { return _shown; }

    std::vector<Box> boxes;

protected:
    int Enter(wxDialog* dialog) override {
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        if (box == nullptr) {
            _open.push_back(dialog);
            ++_shown;
            return wxID_NONE;
        }
        Box record;
        record.caption = box->GetTitle().utf8_string();
        record.message = box->GetMessage().utf8_string();
        record.style = box->GetMessageDialogStyle();
        record.okLabel = box->GetOKLabel().utf8_string();
        record.yesLabel = box->GetYesLabel().utf8_string();
        record.noLabel = box->GetNoLabel().utf8_string();
        boxes.push_back(record);
        if (_answers.empty()) {
            return wxID_OK;
        }
        Answer a = _answers.front();
        _answers.pop_front();
        if (a.before) {
            a.before();
        }
        return a.id;
    }
    void Exit(wxDialog* dialog) override {
        for (auto it = _open.begin(); it != _open.end(); ++it) {
            if (*it == dialog) {
                _open.erase(it);
                break;
            }
        }
    }

    void Notify() override {
        if (_posted) {
            return;
        }
        if (_next >= _steps.size()) {
            Stop();
            return;
        }
        if (wxGetLocalTimeMillis() > _deadline) {
            _stalled = _steps[_next].what;
            ADD_FAILURE() << "the dialog script stalled at: " << _stalled;
            Stop();
            for (auto it = _open.rbegin(); it != _open.rend(); ++it) {
                if ((*it)->IsModal()) {
                    (*it)->EndModal(wxID_ABORT);
                }
            }
            return;
        }
        if (_next >= _steps.size() || !_steps[_next].ready()) {
            return;
        }
        _posted = true;
        const size_t index = _next++;
        wxTheApp->CallAfter([this, index] {
            _posted = false;
            _steps[index].act();
        });
    }

private:
    std::deque<Answer> _answers;
    std::vector<Step> _steps;
    size_t _next = 0;
    bool _posted = false;
    wxLongLong _deadline;
    std::string _stalled;
    std::vector<wxDialog*> _open;
    int _shown = 0;
};

// The dialog is shown on the screen and usable: a task dialog no longer
// waits for the service-version check (its busy state).
inline bool shownAndReady(wxDialog* dialog) {
    auto* task = dynamic_cast<ContentTaskHelper*>(dialog);
    return dialog->IsShownOnScreen() && (task == nullptr || !task->VersionCheckPending());
}

// Presses a button as its click does (the handlers of the dialog run).
inline void press(wxButton* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

// The descendants of the window of that class, in the order of creation.
template <class T> std::vector<T*> findAll(wxWindow* root) {
    std::vector<T*> found;
    for (wxWindow* child : root->GetChildren()) {
        if (T* t = dynamic_cast<T*>(child)) {
            found.push_back(t);
        }
        for (T* t : findAll<T>(child)) {
            found.push_back(t);
        }
    }
    return found;
}

inline wxButton* buttonWithId(wxWindow* dialog, int id) {
    for (wxButton* b : findAll<wxButton>(dialog)) {
        if (b->GetId() == id) {
            return b;
        }
    }
    return nullptr;
}

} // namespace QeraTest

// Answers the modal dialogs of the file actions from a queue (wxID_CANCEL
// when it runs out) and records what each showed: caption, message, style
// and the relabelled buttons; a step may run before an answer returns
// (to fill a file dialog's path, say).
#pragma once

#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace QeraTest {

class ExportDialogHook : public wxModalDialogHook {
public:
    struct Shown {
        std::string caption;
        std::string message;
        long style = 0;
        std::string yesLabel;
        std::string noLabel;
    };
    struct Answer {
        int id;
        std::function<void(wxDialog*)> before;
    };

    ExportDialogHook() { Register(); }
    ~ExportDialogHook() override { Unregister(); }

    void answer(int id, std::function<void(wxDialog*)> before = {}) { answers.push_back(Answer{id, std::move(before)}); }

    std::deque<Answer> answers;
    std::vector<Shown> shown;

protected:
    int Enter(wxDialog* dialog) override {
        Shown record;
        record.caption = dialog->GetTitle().utf8_string();
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            record.message = box->GetMessage().utf8_string();
            record.style = box->GetMessageDialogStyle();
            record.yesLabel = box->GetYesLabel().utf8_string();
            record.noLabel = box->GetNoLabel().utf8_string();
        }
        shown.push_back(record);
        if (answers.empty()) {
            return wxID_CANCEL;
        }
        Answer a = answers.front();
        answers.pop_front();
        if (a.before) {
            a.before(dialog);
        }
        return a.id;
    }
    void Exit(wxDialog*) override {}
};

} // namespace QeraTest

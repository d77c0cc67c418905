// The harness of the account-dialog tests: a library on the fake
// distribution service, the resources of the build, a script that drives
// the dialogs and answers their message boxes, and the clean-up of windows
// left open.
#pragma once

#include "DialogScript.h"

#include "support/ServiceLibrary.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

namespace QeraTest {

class DialogFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        wxStandardPaths::Get().SetInstallPrefix(QERA_BUILD_DIR);
        wxTheApp->SetAppName("QERA Player");
    }

    void TearDown() override {
        // Windows still open when a test ends early go before the manager.
        while (!wxTopLevelWindows.empty()) {
            delete wxTopLevelWindows.GetFirst()->GetData();
        }
    }

    // The script's step: the dialog of that class is the innermost one open,
    // shown on the screen and usable.
    template <class T> std::function<bool()> shown() {
        return [this] {
            T* dialog = script.top<T>();
            return dialog != nullptr && shownAndReady(dialog);
        };
    }

    static std::vector<wxTextCtrl*> textFields(wxWindow* dialog) { return findAll<wxTextCtrl>(dialog); }

    ServiceLibrary lib;
    DialogScript script;
};

} // namespace QeraTest

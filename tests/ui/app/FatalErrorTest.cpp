/*
 * Checks what the user sees and what stays on disk after a fatal error. The first tests take the
 * box's texts and the exception descriptions as pure functions. The record tests follow a file
 * that the signal handler writes and a later call takes, removing it or moving it into a folder of
 * logs; its path is process-wide and has to be set before either step. The last tests run the
 * whole path, from the box through the support dialog to a fake service, with a script answering
 * the windows while the call blocks.
 */
#include "ui/app/FatalErrorBox.h"
#include "ui/app/FatalErrorRecord.h"

#include "ui/dialogs/VPSupportRequestDialog.h"

#include "../dialogs/DialogScript.h"
#include "support/ServiceLibrary.h"
#include "support/TestSupport.h"

#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <stdexcept>

TEST(FatalErrorBox, TheDetailStandsBetweenTheParagraphsOnlyWhenThereIsOne) {
    EXPECT_EQ("A fatal error has occured.\n\nSorry for the inconvenience.\nDo you wish to contact support?",
              FatalErrorBox::Message(""));
    // Percent signs in the detail must come through unchanged, which fails if the text is ever
    // used as a format string.
    EXPECT_EQ("A fatal error has occured.\n\n100% broken %s %d\n\nSorry for the inconvenience.\n"
              "Do you wish to contact support?",
              FatalErrorBox::Message("100% broken %s %d"));
    EXPECT_EQ("Application stopped because of an unexpected error", FatalErrorBox::SupportText(""));
    EXPECT_EQ("Application stopped because of an unexpected error:\nboom", FatalErrorBox::SupportText("boom"));
}

TEST(FatalErrorBox, ExceptionsAreDescribedByTheirKind) {
    EXPECT_EQ("File not found: 50% of /x",
              FatalErrorBox::Describe(std::make_exception_ptr(Poco::FileNotFoundException("50% of /x"))));
    const wxString standard = FatalErrorBox::Describe(std::make_exception_ptr(std::runtime_error("boom")));
    EXPECT_TRUE(standard.StartsWith("std::exception of type \"")) << standard;
    // The type name's exact spelling depends on the compiler, so only the part that is certain to
    // occur in it is checked.
    EXPECT_TRUE(standard.Contains("runtime_error")) << standard;
    EXPECT_TRUE(standard.EndsWith("\", what() = \"boom\"")) << standard;
    // A thrown int is no std::exception and carries no text, so it ends in the last, general case.
    EXPECT_EQ("unknown exception", FatalErrorBox::Describe(std::make_exception_ptr(42)));
}

TEST(FatalErrorRecord, ARecordIsTakenOnce) {
    QeraTest::TempDir dir;
    FatalErrorRecord::setPath(dir.file(".CrashRecord"));
    EXPECT_FALSE(FatalErrorRecord::takeRecord());
    FatalErrorRecord::writeFromSignalHandler();
    EXPECT_EQ("fatal signal\n", QeraTest::readFile(dir.file(".CrashRecord")));
    EXPECT_TRUE(FatalErrorRecord::takeRecord());
    EXPECT_FALSE(FatalErrorRecord::takeRecord());
    // A path too long for the handler's buffer disables the record.
    FatalErrorRecord::setPath(std::string(5000, 'x'));
    // The path is emptied, not cut short, so the write below also leaves the earlier record's path
    // alone.
    EXPECT_STREQ("", FatalErrorRecord::path());
    FatalErrorRecord::writeFromSignalHandler();
    EXPECT_FALSE(FatalErrorRecord::takeRecord());
}

TEST(FatalErrorRecord, ATakenRecordIsKeptAsACrashLogOfItsTimeNeverReplacingAnother) {
    QeraTest::TempDir dir;
    const std::string logs = dir.file("CrashLogs");
    FatalErrorRecord::setPath(dir.file(".CrashRecord"));
    for (int i = 0; i < 2; ++i) {
        FatalErrorRecord::writeFromSignalHandler();
        // Both records of the same second.
        ASSERT_EQ(0, QeraTest::runShell("touch -d '2026-12-16 10:15:00Z' " + QeraTest::shellQuote(dir.file(".CrashRecord")))
                         .exitCode);
        EXPECT_TRUE(FatalErrorRecord::takeRecord(logs));
    }
    EXPECT_FALSE(FatalErrorRecord::takeRecord(logs));
    // Modes 700 and 600 keep the logs to their owner. The "-2" file is listed first because "-"
    // sorts before ".".
    const QeraTest::CommandResult listing =
        QeraTest::runShell("cd " + QeraTest::shellQuote(logs) + " && stat -c '%a %n' . * && cat *");
    EXPECT_EQ("700 .\n600 VellPlayer_2026-12-16-101500-2.crash\n600 VellPlayer_2026-12-16-101500.crash\n"
              "fatal signal\nfatal signal\n",
              listing.output);
}

namespace {

// The box after a fatal error, answered "Contact Support", leads to the
// support request dialog pre-filled with the error; sent to the fake
// service, the report carries a fresh debug report.
class FatalErrorSupportTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Deleting a window takes it off this list, so the loop ends. Destroy() would only queue
        // the deletion, and the windows have to be gone before the fixture's library is.
        while (!wxTopLevelWindows.empty()) {
            delete wxTopLevelWindows.GetFirst()->GetData();
        }
    }
    QeraTest::ServiceLibrary lib;
    QeraTest::DialogScript script;
};

} // namespace

TEST_F(FatalErrorSupportTest, ContactSupportSendsTheErrorWithADebugReportThroughTheDialog) {
    // The condition is tried until the dialog is ready, then the action runs once. The script must
    // be started before Show(), which does not return until the dialogs are closed.
    script.then("the support dialog shows",
                [&] { return script.top<VPSupportRequestDialog>() != nullptr && QeraTest::shownAndReady(script.top()); },
                [&] {
                    wxDialog* dialog = script.top();
                    // The controls are found by their order in the dialog, so adding a checkbox or
                    // text field ahead of these breaks the indexes.
                    QeraTest::findAll<wxCheckBox>(dialog).at(0)->SetValue(true);
                    QeraTest::findAll<wxTextCtrl>(dialog).at(1)->SetValue("me@example.org");
                    QeraTest::press(QeraTest::buttonWithId(dialog, wxID_OK));
                });
    script.start();
    FatalErrorBox::Show(lib.manager, true, "boom");
    EXPECT_TRUE(script.finished()) << script.stalledAt();
    // The first box is the question after the error, the second the notice that follows the
    // sending.
    ASSERT_EQ(2u, script.boxes.size());
    EXPECT_EQ("Contact Support", script.boxes[0].okLabel);
    EXPECT_EQ("Information", script.boxes[1].caption);
    std::vector<QeraFake::SoapNode> requests;
    lib.service.withState([&](QeraFake::ServiceState& s) { requests = s.supportRequests; });
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("Application stopped because of an unexpected error:\nboom", requests[0].value("sMessage"));
    QeraTest::TempDir dir;
    // The attachment is a zip archive; it is written to a file so that unzip can list the names in
    // it. "_dbgrpt-" is part of the name the toolkit gives a debug report.
    QeraTest::writeFile(dir.file("sent.zip"), requests[0].value("DecodedAttachment"));
    const QeraTest::CommandResult listing = QeraTest::runShell("unzip -Z1 " + QeraTest::shellQuote(dir.file("sent.zip")));
    EXPECT_NE(std::string::npos, listing.output.find("_dbgrpt-")) << listing.output;
}

TEST_F(FatalErrorSupportTest, ExitSendsNothing) {
    script.answer(wxID_CANCEL);
    FatalErrorBox::Show(lib.manager, false, "");
    EXPECT_EQ(1u, script.boxes.size());
    EXPECT_EQ(0, script.shownDialogs());
    EXPECT_TRUE(lib.service.callsTo("SendSupportRequest").empty());
}

// The system report against the tools it is read with: Info-ZIP's unzip
// lists and tests the archive, od shows the line ends, xmllint reads the
// system profile; planted links, FIFOs and folders never reach a report.
#include "ui/common/SysInfoReportGenerator.h"

#include "library/SupportReportCreator.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

using namespace QeraTest;

namespace {

std::string str(const wxString& text) { return text.utf8_string(); }

// Splits at LF only, so the CR of a CR LF line stays as its last character; the line-end checks
// below depend on that. A final LF adds no empty line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        out.push_back(line);
    }
    return out;
}

// The entry names of the archive as unzip lists them.
std::vector<std::string> entries(const std::string& zip) {
    // This mode prints bare names, one to a line, in the order of the archive, so callers can
    // check the order of the entries as well.
    const CommandResult r = runShell("unzip -Z1 " + shellQuote(zip));
    EXPECT_EQ(0, r.exitCode) << r.output;
    return lines(r.output);
}

std::string entry(const std::string& zip, const std::string& name) {
    // With -p the entry's content goes to the output without any heading, so it can be compared as
    // it is.
    const CommandResult r = runShell("unzip -p " + shellQuote(zip) + " " + shellQuote(name));
    EXPECT_EQ(0, r.exitCode) << r.output;
    return r.output;
}

class SysInfoReportGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folders are asked of the generator itself, so files planted by a test lie where it
        // will look. Only the crash-log folder is made here; the debug-report folder is left
        // alone, which lets a test put a link in its place.
        crashLogs = str(SysInfoReportGenerator::CrashLogFolder());
        debugReports = str(SysInfoReportGenerator::DebugReportFolder());
        ASSERT_TRUE(SysInfoReportGenerator::MakePrivateFolder(crashLogs));
    }

    // Each report made through this function is also tested as an archive, so the callers need to
    // check only its entries. The fixed name report.zip is used again in a shell command below.
    std::string writeReport() {
        const std::string path = out.file("report.zip");
        SysInfoReportGenerator().WriteReport(wxString::FromUTF8(path));
        const CommandResult test = runShell("unzip -t " + shellQuote(path));
        EXPECT_EQ(0, test.exitCode) << test.output;
        return path;
    }

    TempDir out;
    std::string crashLogs;
    std::string debugReports;
};

} // namespace

TEST_F(SysInfoReportGeneratorTest, AReportHoldsTheFactsTheProfileTheNewestFiveCrashLogsAndTheDebugReport) {
    // Two logs more than a report takes: days 7 down to 3 are expected, days 1 and 2 must be left
    // out.
    for (int day = 1; day <= 7; ++day) {
        writeFile(crashLogs + "/VellPlayer_2026-12-0" + std::to_string(day) + "-101500.crash",
                  "crash of day " + std::to_string(day) + "\n");
    }
    // Not crash logs of this application, or not plain visible files.
    writeFile(crashLogs + "/Other_2026-12-09-101500.crash", "other\n");
    writeFile(crashLogs + "/.VellPlayer_2026-12-09-101500.crash", "hidden\n");
    // A folder whose name fits the pattern and sorts above all the logs, so a choice by name alone
    // would take it.
    ASSERT_EQ(0, ::mkdir((crashLogs + "/VellPlayer_2026-12-09-999999.crash").c_str(), 0700));
    // Writes the debug report that the archive is expected to end with.
    SysInfoReportGenerator().CreateCrashReport();

    const std::string zip = writeReport();
    const std::vector<std::string> names = entries(zip);
    // One file of facts, five crash logs, the profile and the debug report make eight. The indexes
    // below rely on this count, hence the assertion.
    ASSERT_EQ(8u, names.size()) << runShell("unzip -Z1 " + shellQuote(zip)).output;
    EXPECT_EQ("VellInfo.txt", names[0]);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ("VellPlayer_2026-12-0" + std::to_string(7 - i) + "-101500.crash", names[1 + i]);
    }
    EXPECT_EQ("crash of day 7\n", entry(zip, names[1]));
    EXPECT_EQ("SysInfo.spx", names[6]);
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
    // name is not fixed.
    EXPECT_EQ(0u, names[7].rfind(str(wxTheApp->GetAppName()) + "_dbgrpt-", 0)) << names[7];

    // Seven lines, each ended by CR LF, in their order.
    const std::string facts = entry(zip, "VellInfo.txt");
    const std::vector<std::string> factLines = lines(facts);
    const std::vector<std::string> labels = {"Operating System: ", "OS Version: ", "Architecture: ", "Hostname: ",
                                             "Executable Version: ", "Setup Version: ",
                                             "WebView supports epub display: "};
    ASSERT_EQ(labels.size(), factLines.size()) << facts;
    for (size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(0u, factLines[i].rfind(labels[i], 0)) << factLines[i];
        ASSERT_FALSE(factLines[i].empty());
        EXPECT_EQ('\r', factLines[i].back()) << i;
    }
    EXPECT_EQ("WebView supports epub display: 1\r", factLines.back());
    EXPECT_EQ("Hostname: " + str(wxGetHostName()) + "\r", factLines[3]);
    // od spells the control characters out, and tr squeezes its padding to single spaces so that
    // the pair can be searched for as text.
    const CommandResult od = runShell("unzip -p " + shellQuote(zip) + " VellInfo.txt | od -An -c | tr -s ' ' | tail -2");
    EXPECT_NE(std::string::npos, od.output.find("\\r \\n")) << od.output;

    // The profile: well-formed XML in CR LF lines, with the machine's memory.
    const std::string profile = entry(zip, "SysInfo.spx");
    for (const std::string& line : lines(profile)) {
        ASSERT_FALSE(line.empty());
        EXPECT_EQ('\r', line.back()) << line;
    }
    const CommandResult xml =
        runShell("unzip -p " + shellQuote(zip) + " SysInfo.spx | xmllint --xpath "
                 "'string(/SystemProfile/Memory/Entry[@name=\"MemTotal\"])' -");
    EXPECT_EQ(0, xml.exitCode) << xml.output;
    // Prints the number and its unit, so the profile has to carry both, just as /proc/meminfo
    // gives them.
    const CommandResult memTotal = runShell("awk '/^MemTotal:/ {print $2, $3}' /proc/meminfo");
    EXPECT_EQ(memTotal.output, xml.output);
    // The profile's release and that of the running kernel come out as two lines to compare. If
    // xmllint fails, uname is not run and the count of two is missed.
    const CommandResult kernel = runShell("unzip -p " + shellQuote(zip) +
                                          " SysInfo.spx | xmllint --xpath "
                                          "'string(/SystemProfile/Kernel/Entry[@name=\"release\"])' - && uname -r");
    ASSERT_EQ(2u, lines(kernel.output).size()) << kernel.output;
    EXPECT_EQ(lines(kernel.output)[0], lines(kernel.output)[1]);

    // The toolkit's debug report is itself a ZIP.
    const CommandResult inner = runShell("cd " + shellQuote(out.path()) + " && unzip -p report.zip " +
                                         shellQuote(names[7]) + " > inner.zip && file -b inner.zip && unzip -t inner.zip");
    // The commands are joined by &&, so a zero exit code covers the extraction as well as the test
    // of the inner archive.
    EXPECT_EQ(0, inner.exitCode) << inner.output;
    EXPECT_NE(std::string::npos, inner.output.find("Zip archive")) << inner.output;
}

TEST_F(SysInfoReportGeneratorTest, PlantedLinksFifosAndFilesOfOthersNeverReachAReport) {
    TempDir elsewhere;
    writeFile(elsewhere.file("secret"), "SECRET-OF-SOMEONE\n");
    writeFile(crashLogs + "/VellPlayer_2026-12-01-000000.crash", "own crash\n");
    // Names that sort above the own log, so that each would be taken first.
    ASSERT_EQ(0, ::symlink(elsewhere.file("secret").c_str(), (crashLogs + "/VellPlayer_2026-12-09-000000.crash").c_str()));
    // Opening a FIFO for reading normally blocks until a writer comes, so a generator that simply
    // opened it would hang here.
    ASSERT_EQ(0, ::mkfifo((crashLogs + "/VellPlayer_2026-12-08-000000.crash").c_str(), 0600));
    const std::string foreign = crashLogs + "/VellPlayer_2026-12-07-000000.crash";
    writeFile(foreign, "SECRET-OF-SOMEONE\n");
    // Giving a file away needs privileges. Where that fails, the file still belongs to the user
    // and would rightly enter the report, so it is removed and the remaining cases are still
    // tested.
    const bool chowned = ::chown(foreign.c_str(), 65534, 65534) == 0;
    if (!chowned) {
        ::unlink(foreign.c_str()); // no second user in this session
    }
    // The debug-report folder is a link to another folder holding a report.
    writeFile(elsewhere.file(str(wxTheApp->GetAppName()) + "_dbgrpt-1-2.zip"), "SECRET-OF-SOMEONE\n");
    // The link can be made only while nothing has that name, so it must come before any call that
    // could create the folder.
    ASSERT_EQ(0, ::symlink(elsewhere.path().c_str(), debugReports.c_str()));

    const std::string zip = writeReport();
    EXPECT_EQ(entries(zip), (std::vector<std::string>{"VellInfo.txt", "VellPlayer_2026-12-01-000000.crash",
                                                      "SysInfo.spx"}));
    // Without a name, unzip -p prints the content of all entries, so the search covers the whole
    // archive. The flag in the message tells whether the file of another user took part.
    EXPECT_EQ(std::string::npos, runShell("unzip -p " + shellQuote(zip)).output.find("SECRET")) << chowned;

    // A crash report is not written through the planted link either.
    SysInfoReportGenerator().CreateCrashReport();
    EXPECT_EQ("SECRET-OF-SOMEONE\n", readFile(elsewhere.file("secret")));
    // The one match is the planted ZIP; a second would be a debug report written through the link.
    EXPECT_EQ("1\n", runShell("ls " + shellQuote(elsewhere.path()) + " | grep -c dbgrpt").output);
}

TEST_F(SysInfoReportGeneratorTest, APrivateFolderIsTheUsersOwnWithMode0700) {
    TempDir dir;
    // The data folder above it is made too.
    EXPECT_TRUE(SysInfoReportGenerator::MakePrivateFolder(wxString::FromUTF8(dir.file("a/b"))));
    const std::string folder = dir.file("private");
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0777));
    // The umask takes bits away from the mode given to mkdir, so only chmod makes the folder truly
    // open to everyone.
    ASSERT_EQ(0, ::chmod(folder.c_str(), 0777));
    EXPECT_TRUE(SysInfoReportGenerator::MakePrivateFolder(wxString::FromUTF8(folder)));
    struct stat st;
    ASSERT_EQ(0, ::stat(folder.c_str(), &st));
    // The mask drops the file type but keeps the set-id and sticky bits, so none of these may be
    // set either.
    EXPECT_EQ(0700u, st.st_mode & 07777);
    writeFile(dir.file("file"), "");
    EXPECT_FALSE(SysInfoReportGenerator::MakePrivateFolder(wxString::FromUTF8(dir.file("file"))));
    // The link leads to the folder just accepted, so the refusal can only come from its being a
    // link.
    ASSERT_EQ(0, ::symlink(folder.c_str(), dir.file("link").c_str()));
    EXPECT_FALSE(SysInfoReportGenerator::MakePrivateFolder(wxString::FromUTF8(dir.file("link"))));
}

TEST_F(SysInfoReportGeneratorTest, WithShiftHeldOnlyTheFactsAreAdded) {
    writeFile(crashLogs + "/VellPlayer_2026-12-01-000000.crash", "own crash\n");
    ASSERT_EQ(0, runShell("xdotool keydown Shift_L").exitCode);
    // The key event travels through the X server, so the report must wait until the toolkit sees
    // the key as held.
    ASSERT_TRUE(waitUntil([] { return wxGetKeyState(WXK_SHIFT); }));
    const std::string zip = writeReport();
    // Released before the entries are checked, so that the key is not still down for whatever runs
    // next.
    runShell("xdotool keyup Shift_L");
    EXPECT_EQ(entries(zip), std::vector<std::string>{"VellInfo.txt"});
}

namespace {

// Answers the report's file dialog with a path and records message boxes.
class ReportDialogs : public wxModalDialogHook {
public:
    // The hook acts from construction to destruction, so the object must live around the call that
    // opens the dialogs.
    explicit ReportDialogs(std::string path) : _path(std::move(path)) { Register(); }
    ~ReportDialogs() override { Unregister(); }

    struct Box {
        std::string caption, message, okLabel;
        long style;
    };
    std::vector<Box> boxes;
    long fileStyle = 0;
    std::string fileName;
    // Answers the first message box only; any later one is cancelled.
    int offerAnswer = wxID_OK;
    // Runs when the file dialog is about to open, letting a test look at the state of that moment.
    std::function<void()> atFileDialog;

protected:
    // Any result but wxID_NONE keeps the dialog from being shown and becomes the result of
    // ShowModal. So no dialog waits for a user, and each is answered at once.
    int Enter(wxDialog* dialog) override {
        if (auto* file = dynamic_cast<wxFileDialog*>(dialog)) {
            fileStyle = file->GetWindowStyle();
            // Read before SetPath below replaces the name proposed by the generator.
            fileName = str(file->GetFilename());
            if (atFileDialog) {
                atFileDialog();
            }
            // An empty path stands for a user who cancels the file dialog.
            if (_path.empty()) {
                return wxID_CANCEL;
            }
            file->SetPath(wxString::FromUTF8(_path));
            return wxID_OK;
        }
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            boxes.push_back(Box{str(box->GetTitle()), str(box->GetMessage()), str(box->GetOKLabel()),
                                box->GetMessageDialogStyle()});
            // The box has already been added, so a count of one means that this is the first.
            return boxes.size() == 1 ? offerAnswer : wxID_CANCEL;
        }
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}

private:
    std::string _path;
};

} // namespace

TEST_F(SysInfoReportGeneratorTest, ASavedReportReplacesTheChosenFileAndItsPathIsOnTheClipboard) {
    const std::string path = out.file("SupportReport_here.zip");
    // The old content is no archive, so listing the entries below works only if it was really
    // replaced.
    writeFile(path, "an older file");
    ReportDialogs dialogs(path);
    dialogs.offerAnswer = wxID_CANCEL; // "Close"
    SysInfoReportGenerator().GenerateReport(nullptr);
    EXPECT_EQ("SupportReport_" + str(wxGetHostName()) + ".zip", dialogs.fileName);
    EXPECT_TRUE(dialogs.fileStyle & wxFD_OVERWRITE_PROMPT);
    EXPECT_EQ(entries(path), (std::vector<std::string>{"VellInfo.txt", "SysInfo.spx"}));
    ASSERT_EQ(1u, dialogs.boxes.size());
    EXPECT_EQ("Information", dialogs.boxes[0].caption);
    EXPECT_EQ("Open Folder", dialogs.boxes[0].okLabel);
    EXPECT_EQ("The support report is now available in:\n" + out.path() +
                  "\n\nName: SupportReport_here.zip\n\nPlease visit the support page and upload the report to help "
                  "solve your problem.\n\nThe path to the file has been copied to the clipboard.",
              dialogs.boxes[0].message);
    // The clipboard must be open while data is read, and closed afterwards so that others can use
    // it.
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTextDataObject text;
    EXPECT_TRUE(wxTheClipboard->GetData(text));
    wxTheClipboard->Close();
    EXPECT_EQ(path, str(text.GetText()));
}

TEST_F(SysInfoReportGeneratorTest, TheFatalErrorOfferWritesADebugReportBeforeAskingWhereToSave) {
    {
        // The block ends the first hook before the second is made. The braces matter too: with
        // parentheses the line would declare a function.
        ReportDialogs dialogs{std::string()};
        dialogs.offerAnswer = wxID_CANCEL;
        SysInfoReportGenerator().GenerateCrashReport(nullptr);
        ASSERT_EQ(1u, dialogs.boxes.size());
        EXPECT_EQ("Generate Report", dialogs.boxes[0].okLabel);
        EXPECT_TRUE(dialogs.boxes[0].style & wxICON_ERROR);
        // Declining the offer must leave no debug report behind.
        EXPECT_TRUE(SysInfoReportGenerator::CollectFiles(debugReports, "*.zip", 0).empty());
    }
    const std::string path = out.file("crash.zip");
    // The default answer is kept here, so the offer is accepted and the file dialog follows.
    ReportDialogs dialogs(path);
    size_t reportsAtTheFileDialog = 0;
    dialogs.atFileDialog = [&] {
        reportsAtTheFileDialog = SysInfoReportGenerator::CollectFiles(debugReports, "*_dbgrpt*.zip", 0).size();
    };
    SysInfoReportGenerator().GenerateCrashReport(nullptr);
    // Counted inside the dialog hook: the debug report existed before a path had been chosen.
    EXPECT_EQ(1u, reportsAtTheFileDialog);
    const std::vector<std::string> names = entries(path);
    // The facts, the profile and the debug report; this test writes no crash logs.
    ASSERT_EQ(3u, names.size());
    EXPECT_NE(std::string::npos, names[2].find("_dbgrpt-")) << names[2];
}

// Document JavaScript through the bridge: what a script asks of the viewer
// reaches the host in order with the alert answers, app.openDoc and
// this.pageNum exist before the document's own scripts run, field scripts
// run when a field changes (read back with qpdf), and the calls that would
// reach files, the network or programs do nothing.
#include "pdfview/PdfFixtures.h"
#include "pdfview/engine/PdfDocument.h"
#include "pdfview/engine/PdfFormFocus.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

using namespace QeraPdf;
using namespace QeraTest;

namespace {

class RecordingHost : public PdfScriptHost {
public:
    std::vector<std::string> calls;
    int answer = PDF_ALERT_ANSWER_OK;
    int page = 0;

    int alert(const PdfAlert& a) override
    {
        calls.push_back("alert:" + a.message + "|" + a.title + "|" + std::to_string(a.buttons) + "|" +
                        std::to_string(a.icon));
        return answer;
    }
    void print() override { calls.push_back("print"); }
    int currentPage() override { return page; }
    void goToPage(int p) override
    {
        calls.push_back("goto:" + std::to_string(p));
        page = p;
    }
    void executeMenuItem(const std::string& name) override { calls.push_back("menu:" + name); }
    void openDocument(const std::string& path) override { calls.push_back("open:" + path); }
};

// One page; docScript runs at the start, openScript as the open action,
// and the page's open and close actions alert "page open" / "page close".
std::string scriptDocument(const std::string& docScript, const std::string& openScript = std::string())
{
    PdfWriter w;
    const int init = addScript(w, docScript);
    const int pageOpen = addScript(w, "app.alert('page open');");
    const int pageClose = addScript(w, "app.alert('page close');");
    std::string extra = "/Names << /JavaScript << /Names [(init) " + PdfWriter::ref(init) + "] >> >>";
    if (!openScript.empty())
        extra += " /OpenAction " + PdfWriter::ref(addScript(w, openScript));
    const int root = addPages(w, {"0 0 300 300"}, {""}, nullptr,
                              {"/AA << /O " + PdfWriter::ref(pageOpen) + " /C " + PdfWriter::ref(pageClose) + " >>"},
                              extra);
    return w.write(root);
}

std::unique_ptr<PdfDocument> load(const std::string& bytes)
{
    auto r = PdfDocument::load(std::make_shared<std::istringstream>(bytes));
    EXPECT_TRUE(r.document) << r.detail;
    return std::move(r.document);
}

} // namespace

TEST(PdfScripts, ScriptCallsReachTheHostInOrderWithTheAlertAnswers)
{
    const std::string script = R"(
        var r = app.alert({cMsg: 'Save?', cTitle: 'Question', nIcon: 2, nType: 3});
        app.alert('answer ' + r);
        app.execMenuItem('NextPage');
        this.pageNum = 2;
        app.alert('page ' + this.pageNum);
        app.openDoc('other.pdf');
        app.openDoc(42);
        try { app.openDoc({cPath: 'x.pdf'}); app.alert('object taken'); } catch (e) { app.alert('object refused'); }
        try { app.openDoc(); app.alert('nothing taken'); } catch (e) { app.alert('nothing refused'); }
        this.print();
    )";
    const std::string bytes = scriptDocument(script, "app.alert('opened');");
    // The fixture holds the scripts where a reader looks for them.
    TempDir dir;
    {
        std::ofstream(dir.file("scripts.pdf"), std::ios::binary) << bytes;
    }
    EXPECT_NE(peer("mutool show " + shellQuote(dir.file("scripts.pdf")) + " trailer/Root/Names/JavaScript").find("init"),
              std::string::npos);

    // Each answer the user can give reaches the script as its code.
    const std::vector<std::pair<int, std::string>> answers = {
        {PDF_ALERT_ANSWER_YES, "4"}, {PDF_ALERT_ANSWER_NO, "3"}, {PDF_ALERT_ANSWER_CANCEL, "2"}};
    for (const auto& a : answers) {
        auto doc = load(bytes);
        ASSERT_TRUE(doc);
        RecordingHost host;
        host.answer = a.first;
        ASSERT_TRUE(doc->startScripts(&host));
        const std::vector<std::string> expected = {
            "alert:Save?|Question|3|2",   "alert:answer " + a.second + "|PDF alert|0|0",
            "menu:NextPage",              "goto:2",
            "alert:page 2|PDF alert|0|0", "open:other.pdf",
            "open:42",                    "alert:object refused|PDF alert|0|0",
            "alert:nothing refused|PDF alert|0|0", "print",
        };
        EXPECT_EQ(host.calls, expected);
        EXPECT_FALSE(doc->scriptRunning());
        // The document-level scripts, held back while the engine started,
        // are in the document again: a saved copy keeps them.
        {
            std::ofstream out(dir.file("saved.pdf"), std::ios::binary);
            ASSERT_TRUE(doc->save(out));
        }
        EXPECT_NE(peer("mutool show " + shellQuote(dir.file("saved.pdf")) + " trailer/Root/Names/JavaScript").find("init"),
                  std::string::npos);

        // The open action and the page's actions run when asked, not before.
        host.calls.clear();
        doc->runOpenAction();
        auto page = doc->loadPage(0);
        page->runPageAction(true);
        page->runPageAction(false);
        EXPECT_EQ(host.calls, (std::vector<std::string>{"alert:opened|PDF alert|0|0", "alert:page open|PDF alert|0|0",
                                                        "alert:page close|PDF alert|0|0"}));
    }
}

TEST(PdfScripts, ADocumentWithoutScriptsStartsAndCallsNothing)
{
    auto doc = load(formDocument());
    ASSERT_TRUE(doc);
    RecordingHost host;
    EXPECT_TRUE(doc->startScripts(&host));
    doc->runOpenAction();
    doc->loadPage(0)->runPageAction(true);
    EXPECT_TRUE(host.calls.empty());
}

TEST(PdfScripts, FieldScriptsValidateCalculateAndFormatWhenAFieldChanges)
{
    const std::string bytes = calculateFormDocument();
    TempDir dir;
    {
        std::ofstream(dir.file("form.pdf"), std::ios::binary) << bytes;
    }
    // The calculation order names the sum field, which holds the scripts.
    EXPECT_NE(peer("qpdf --json --json-key=acroform " + shellQuote(dir.file("form.pdf"))).find("\"sum\""),
              std::string::npos);
    EXPECT_NE(peer("mutool show " + shellQuote(dir.file("form.pdf")) + " trailer/Root/AcroForm/CO").find("R"),
              std::string::npos);

    auto doc = load(bytes);
    ASSERT_TRUE(doc);
    RecordingHost host;
    ASSERT_TRUE(doc->startScripts(&host));
    auto page = doc->loadPage(0);
    ASSERT_EQ(page->widgets().size(), 3u);
    page->updateAppearances();

    ASSERT_TRUE(page->setWidgetText(0, "3"));
    ASSERT_TRUE(page->setWidgetText(1, "4"));
    EXPECT_EQ(page->widgets()[2].value, "7");
    // The sum's appearance changed with the calculation: its rectangle is
    // among those to repaint.
    const PdfRect sumRect = page->widgets()[2].rect;
    const std::vector<PdfRect> changed = page->updateAppearances();
    EXPECT_TRUE(std::any_of(changed.begin(), changed.end(), [&](const PdfRect& r) {
        return std::abs(r.left - sumRect.left) < 1 && std::abs(r.top - sumRect.top) < 1;
    }));
    EXPECT_TRUE(page->updateAppearances().empty());

    // The validate script refuses 500: the field keeps 3, the sum 7.
    EXPECT_FALSE(page->setWidgetText(0, "500"));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"alert:too large|PDF alert|0|0"}));
    EXPECT_EQ(page->widgets()[0].value, "3");

    // Typing without committing runs no script.
    host.calls.clear();
    ASSERT_TRUE(page->setWidgetTextUncommitted(1, "900"));
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(page->widgets()[2].value, "7");
    ASSERT_TRUE(page->setWidgetText(1, "90"));
    EXPECT_EQ(page->widgets()[2].value, "93");

    {
        std::ofstream out(dir.file("saved.pdf"), std::ios::binary);
        ASSERT_TRUE(doc->save(out));
    }
    const std::string json = peer("qpdf --json --json-key=acroform " + shellQuote(dir.file("saved.pdf")));
    EXPECT_NE(json.find("\"value\": \"u:93\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"value\": \"u:90\""), std::string::npos) << json;
    // The format script's text is what the saved appearance shows.
    EXPECT_NE(peer("pdftotext " + shellQuote(dir.file("saved.pdf")) + " -").find("Total: 93"), std::string::npos);
}

TEST(PdfScripts, AScriptReachesNoFileNetworkOrProgram)
{
    TempDir dir;
    const std::string secret = dir.file("secret.txt");
    {
        std::ofstream(secret) << "the secret text";
    }
    const std::string written = dir.file("written.pdf");
    // A loopback listener that a script's network call would reach.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";

    const std::string script = "var doc = this; var seen = [];\n"
                               "function attempt(f) { try { var r = f(); if (r) seen.push(String(r)); } catch (e) {} }\n"
                               "attempt(function() { app.launchURL('" + url + "launch', true); });\n"
                               "attempt(function() { return util.readFileIntoStream('" + secret + "'); });\n"
                               "attempt(function() { doc.submitForm('" + url + "submit'); });\n"
                               "attempt(function() { doc.importDataObject('x', '" + secret + "'); });\n"
                               "attempt(function() { doc.mailDoc(false, 'someone@example.org'); });\n"
                               "attempt(function() { doc.saveAs('" + written + "'); });\n"
                               "attempt(function() { app.launch('/bin/touch " + written + "'); });\n"
                               "attempt(function() { return doc.getURL('" + url + "get'); });\n"
                               "app.alert('done ' + seen.join(','));\n";
    auto doc = load(scriptDocument(script));
    ASSERT_TRUE(doc);
    RecordingHost host;
    ASSERT_TRUE(doc->startScripts(&host));
    // The script ran to its end and learnt nothing; the host heard only its alert.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"alert:done |PDF alert|0|0"}));
    // No connection waits at the listener, no file was written.
    ::fcntl(listener, F_SETFL, O_NONBLOCK);
    const int accepted = ::accept(listener, nullptr, nullptr);
    EXPECT_LT(accepted, 0);
    if (accepted >= 0)
        ::close(accepted);
    ::close(listener);
    EXPECT_FALSE(std::ifstream(written).good());
}

TEST(PdfScripts, TheFocusedFieldShowsTypingAndCommitsItToItsScripts)
{
    auto doc = load(calculateFormDocument());
    ASSERT_TRUE(doc);
    RecordingHost host;
    ASSERT_TRUE(doc->startScripts(&host));
    auto page = doc->loadPage(0);
    auto value = [&](int i) { return page->widgets()[size_t(i)].value; };

    PdfFormFocus focus;
    ASSERT_TRUE(focus.focus(*page, 0));
    EXPECT_EQ(focus.page(), 0);
    EXPECT_EQ(focus.widget(), 0);
    for (char32_t c : std::u32string(U"1\u00e92"))
        ASSERT_TRUE(focus.type(*page, c));
    EXPECT_EQ(focus.text(), "1\xc3\xa9" "2");
    ASSERT_TRUE(focus.backspace(*page));
    ASSERT_TRUE(focus.backspace(*page)); // the two bytes of é at once
    EXPECT_EQ(focus.text(), "1");
    EXPECT_EQ(value(0), "1"); // shown while typed
    EXPECT_EQ(value(2), "");  // not calculated before the commit
    EXPECT_TRUE(focus.commit(*page));
    EXPECT_FALSE(focus.hasFocus());
    EXPECT_EQ(value(2), "1");

    // A refused value leaves the field's value before the typing.
    ASSERT_TRUE(focus.focus(*page, 0));
    for (char32_t c : std::u32string(U"00"))
        ASSERT_TRUE(focus.type(*page, c));
    EXPECT_EQ(value(0), "100");
    ASSERT_TRUE(focus.type(*page, U'0'));
    EXPECT_FALSE(focus.commit(*page));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"alert:too large|PDF alert|0|0"}));
    EXPECT_EQ(value(0), "1");
    EXPECT_EQ(value(2), "1");

    // Only text fields take the focus.
    auto form = load(formDocument());
    ASSERT_TRUE(form);
    auto formPage = form->loadPage(0);
    EXPECT_FALSE(focus.focus(*formPage, 1));
    EXPECT_FALSE(focus.hasFocus());
    EXPECT_FALSE(focus.type(*formPage, U'x'));
}

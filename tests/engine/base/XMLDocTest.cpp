/*
 * Checks reading, querying, enumerating and saving XML by comparing results with literal values. A
 * document is built from text (second argument false), from a file path (second argument true) or
 * from an input stream, and is then queried by path for strings, numbers, booleans and timestamps.
 * An XMLEnum walks the nodes that an XPath selects, starting from a document or from the current
 * node of another enumerator. Parse and read errors go through one helper that compares Poco
 * exception texts, whereas malformed XPaths must surface as pugixml's own exception. Saved files
 * are judged by xmllint as well as by reading them back.
 */
#include "base/XMLDoc.h"

#include "support/TestSupport.h"

#include <Poco/DateTime.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <streambuf>
#include <vector>

using QeraTest::TempDir;
using YEX::XMLDoc;
using YEX::XMLEnum;

namespace {

// Shared by the two getter tests; an element typically isolates one reading rule. In the v
// attribute the first gap holds a literal tab and the second a character reference: XML attribute
// normalisation turns the literal tab into a space, but the reference stays a tab. An editor that
// replaces tabs with spaces would silently weaken that case.
const char* kValues = R"(<Root a="1,024" flag="true">
  <Int>1,024</Int><Trail>12 </Trail><Lead> 12</Lead><Neg>-5</Neg><Big>99999999999</Big><Hex>0x10</Hex>
  <Dbl>1,024.5</Dbl><Exp>1e3</Exp><Word>abc</Word>
  <T>true</T><Cap>True</Cap><Spaced> true</Spaced>
  <Mixed>first<b>inner</b>second</Mixed><OnlyChildren><c>x</c></OnlyChildren>
  <Data><![CDATA[a<b&c]]></Data><Ent>&lt;&amp;&#233;&#x20AC;</Ent><Empty/>
  <Attr v="  a	b&#9;c  "/>
</Root>)";

// %F prints the fraction as six digits, so a comparison of these strings is exact to the
// microsecond, the resolution of Poco::Timestamp.
std::string utc(const Poco::Timestamp& t) { return Poco::DateTimeFormatter::format(t, "%Y-%m-%dT%H:%M:%S.%F"); }

// The display text is the exception's class name followed by its message, so the second comparison
// also pins the type to plain Poco::Exception: a derived class with its own name would give
// another prefix. Exceptions from outside Poco are not caught and fail the calling test.
void expectXMLError(const std::function<void()>& parse, const std::string& description) {
    try {
        parse();
        FAIL() << "no exception, expected " << description;
    } catch (const Poco::Exception& e) {
        // Poco joins the message and its argument.
        EXPECT_EQ(e.message(), "XML Error: " + description);
        EXPECT_EQ(e.displayText(), "Exception: XML Error: " + description);
    }
}

// A stream buffer that delivers some bytes and then fails like a broken disk.
class FailingBuf : public std::streambuf {
public:
    // The get area points straight into _head, so the object must not be copied or moved once
    // built. The bytes are served without any call to underflow.
    explicit FailingBuf(std::string head) : _head(std::move(head)) { setg(&_head[0], &_head[0], &_head[0] + _head.size()); }

protected:
    // Called once the head is used up. The input functions of std::istream catch the exception and
    // set badbit, so a reader sees a bad stream and not a plain end of file.
    int_type underflow() override { throw std::ios_base::failure("read error"); }

private:
    std::string _head;
};

// Walks a copy, so the caller's enumerator keeps its place, and resets it first, so the result
// does not depend on where start stood. A selected attribute would add an empty string, because
// node() is null for it.
std::vector<std::string> names(const XMLEnum& start) {
    std::vector<std::string> result;
    XMLEnum e = start;
    for (e.reset(); !e.done(); e.next())
        result.push_back(e.current().node().name());
    return result;
}

} // namespace

TEST(XMLDoc, GetReturnsAttributeElementAndTextValues) {
    XMLDoc doc(kValues, false);
    // The last row names b before Int in the union, yet expects Int's text, because document order
    // decides and Int comes earlier. In the Ent row, &#233; becomes the two UTF-8 bytes C3 A9 and
    // &#x20AC; the three bytes E2 82 AC.
    struct Case {
        const char* path;
        std::string expected;
    } cases[] = {
        {"/Root/@a", "1,024"},
        {"/Root/Int", "1,024"},
        {"/Root/Mixed", "first"},         // the first text child only
        {"/Root/Mixed/text()[2]", ""},   // a text node has no text child
        {"/Root/Mixed/b", "inner"},
        {"/Root/OnlyChildren", ""},       // child elements only
        {"/Root/Data", "a<b&c"},          // CDATA
        {"/Root/Ent", "<&\xC3\xA9\xE2\x82\xAC"},
        {"/Root/Attr/@v", "  a b\tc  "}, // white space converted, references kept
        {"/Root/Empty", ""},
        {"/Root/Missing", ""},
        {"/Root/@missing", ""},
        {"(//b | //Int)", "1,024"},       // first in document order
    };
    for (const Case& c : cases)
        EXPECT_EQ(doc.get(c.path), c.expected) << c.path;
}

TEST(XMLDoc, TypedGettersAndTheirDefaults) {
    XMLDoc doc(kValues, false);
    // The default is -1, a value that no row holds, so a fallback cannot be mistaken for a parsed
    // number. Commas are dropped (1,024 gives 1024) and leading blanks are skipped, but a trailing
    // blank rejects the whole value. 99999999999 exceeds the int maximum of 2147483647 and falls
    // back too, and 0x10 is not taken as hexadecimal.
    struct IntCase {
        const char* path;
        int expected;
    } ints[] = {
        {"/Root/Int", 1024}, {"/Root/@a", 1024}, {"/Root/Lead", 12}, {"/Root/Neg", -5},
        {"/Root/Trail", -1}, {"/Root/Big", -1},  {"/Root/Hex", -1},  {"/Root/Word", -1},
        {"/Root/Empty", -1}, {"/Root/Missing", -1},
    };
    for (const IntCase& c : ints)
        EXPECT_EQ(doc.getInt(c.path, -1), c.expected) << c.path;

    // No default is passed here, so unreadable text and a missing node both give 0.0, which a
    // caller cannot tell from a real zero. Group commas and exponents are accepted.
    EXPECT_DOUBLE_EQ(doc.getDouble("/Root/Dbl"), 1024.5);
    EXPECT_DOUBLE_EQ(doc.getDouble("/Root/Exp"), 1000.0);
    EXPECT_DOUBLE_EQ(doc.getDouble("/Root/Word"), 0.0);
    EXPECT_DOUBLE_EQ(doc.getDouble("/Root/Missing"), 0.0);

    // Only the exact lower-case text true counts: a capital letter, a leading blank, another word
    // or a missing node gives false.
    EXPECT_TRUE(doc.getBool("/Root/T"));
    EXPECT_TRUE(doc.getBool("/Root/@flag"));
    EXPECT_FALSE(doc.getBool("/Root/Cap"));
    EXPECT_FALSE(doc.getBool("/Root/Spaced"));
    EXPECT_FALSE(doc.getBool("/Root/Int"));
    EXPECT_FALSE(doc.getBool("/Root/Missing"));
}

TEST(XMLDoc, TimestampsAreReadAsISO8601InUTC) {
    // An offset is subtracted to reach UTC: 10:20:30.5+02:00 gives 08:20:30.5, and 10:20:30-05:30
    // gives 15:50:30. The date may change with it, as 00:30+01:00 falls on the day before. Digits
    // beyond the microsecond are cut and not rounded, so .123456789 becomes .123456 and not
    // .123457.
    struct Case {
        const char* text;
        const char* expected; // UTC, or nullptr for "the current time"
    } cases[] = {
        {"2016-05-04T10:20:30.5+02:00", "2016-05-04T08:20:30.500000"},
        {"2016-05-04T10:20:30.123456789-05:30", "2016-05-04T15:50:30.123456"},
        {"2016-05-04T10:20:30Z", "2016-05-04T10:20:30.000000"},
        {"2016-05-04T10:20:30", "2016-05-04T10:20:30.000000"},
        {"2016-05-04T10:20:30+0200", "2016-05-04T08:20:30.000000"},
        {"2016-05-04T10:20:30+02", "2016-05-04T08:20:30.000000"},
        {"2016-05-04T00:30:00+01:00", "2016-05-03T23:30:00.000000"},
        {"2016-05-04T10:20", "2016-05-04T10:20:00.000000"},
        {"2016-05-04", "2016-05-04T00:00:00.000000"},
        {"\n  2016-05-04T10:20:30Z  ", "2016-05-04T10:20:30.000000"},
        {"1969-12-31T23:59:59Z", "1969-12-31T23:59:59.000000"},
        // Not dates: the current time (Poco alone would read most of them
        // as some date, "g" as the year 0).
        {"", nullptr},
        {"g", nullptr},
        {"garbage", nullptr},
        {"2016", nullptr},
        {"2016-05", nullptr},
        {"05/04/2016", nullptr},
        {"20160504T102030Z", nullptr},
        {"2016-05-04Tgarbage", nullptr},
        {"2016-05-04T10:20:30Zjunk", nullptr},
        {"99999-05-04T10:20:30Z", nullptr},
        {"2016-13-04T10:20:30Z", nullptr},
        {"2016-02-30T00:00:00Z", nullptr},
        {"2016-05-04T25:00:00Z", nullptr},
    };
    for (const Case& c : cases) {
        XMLDoc doc(std::string("<r><t>") + c.text + "</t></r>", false);
        // A default-constructed Timestamp holds the current time, so the two around the call
        // bracket it. Their order of declaration matters: a fallback to the current time must lie
        // between them, whereas a wrongly parsed date would fall outside.
        Poco::Timestamp before;
        Poco::Timestamp t = doc.getTimestamp("/r/t");
        Poco::Timestamp after;
        if (c.expected) {
            EXPECT_EQ(utc(t), c.expected) << c.text;
        } else {
            EXPECT_GE(t, before) << c.text;
            EXPECT_LE(t, after) << c.text;
        }
    }
    // A missing node takes the same fallback as text that is no date.
    XMLDoc doc("<r/>", false);
    Poco::Timestamp before;
    Poco::Timestamp t = doc.getTimestamp("/r/missing");
    EXPECT_GE(t, before);
    EXPECT_LE(t, Poco::Timestamp());
}

TEST(XMLDoc, StringIsParsedUpToItsFirstZeroByteAsUTF8) {
    // The explicit length is needed because a std::string made from a bare literal would itself
    // end at the zero byte. The 18 bytes are 8 of document, the zero and 9 of junk that would not
    // parse if it were reached.
    XMLDoc cut(std::string("<a>x</a>\0<<garbage", 18), false);
    EXPECT_EQ(cut.get("/a"), "x");
    // Here the zero falls inside the element, so the parser sees only <a>x and reports the missing
    // end tag.
    expectXMLError([] { XMLDoc doc(std::string("<a>x\0</a>", 9), false); }, "Start-end tags mismatch");
    // No encoding detection for text: the declared Latin-1 byte stays as it is.
    XMLDoc latin(std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9</a>"), false);
    EXPECT_EQ(latin.get("/a"), "caf\xE9");
}

TEST(XMLDoc, MalformedDocumentsGiveXMLErrorWithTheParsersDescription) {
    struct Case {
        const char* text;
        const char* description;
    } cases[] = {
        {"", "No document element found"},
        {"just text", "No document element found"},
        {"<a>", "Start-end tags mismatch"},
        {"<a></b>", "Start-end tags mismatch"},
        {"<a b=1/>", "Error parsing element attribute"},
        {"<a><!-- x</a>", "Error parsing comment"},
    };
    // Text and stream input must fail with identical descriptions, so a caller can handle both
    // alike.
    for (const Case& c : cases) {
        expectXMLError([&] { XMLDoc doc(c.text, false); }, c.description);
        std::istringstream in(c.text);
        expectXMLError([&] { XMLDoc doc(in); }, c.description);
    }
    // A default-constructed result carries an internal-error status, so it must be set to ok
    // before it can stand for success.
    pugi::xml_parse_result ok;
    ok.status = pugi::status_ok;
    EXPECT_NO_THROW(XMLDoc::checkParseResult(ok));
}

TEST(XMLDoc, UnreadableStreamsAndFiles) {
    // The head is also unclosed XML. A reader that parsed what it had received would report
    // mismatched tags, so the expected text proves that the read error wins over the parse error.
    FailingBuf buf("<root><a>1</a>");
    std::istream broken(&buf);
    expectXMLError([&] { XMLDoc doc(broken); }, "Error reading from file/stream");

    std::istringstream bad("<a/>");
    // The content is well formed, but a stream that is already bad on arrival must be refused and
    // not parsed.
    bad.setstate(std::ios::badbit);
    expectXMLError([&] { XMLDoc doc(bad); }, "Error reading from file/stream");

    TempDir dir;
    // Problems with opening a file keep their specific Poco types: a path that does not exist and
    // a folder given as a file are told apart. Only a file that was read but could not be parsed
    // gives the XML Error text below.
    EXPECT_THROW(XMLDoc(dir.file("missing.xml"), true), Poco::FileNotFoundException);
    EXPECT_THROW(XMLDoc(dir.path(), true), Poco::OpenFileException);
    QeraTest::writeFile(dir.file("bad.xml"), "<a><b></a>");
    expectXMLError([&] { XMLDoc doc(dir.file("bad.xml"), true); }, "Start-end tags mismatch");
}

TEST(XMLDoc, FilesAndStreamsDetectTheirEncoding) {
    TempDir dir;
    // Written by python3, not by us: UTF-16 with a byte-order mark, Latin-1
    // by declaration, UTF-8 with a byte-order mark.
    auto r = QeraTest::runPython(dir.path(), R"(
import sys, os
d = sys.argv[1]
text = '<?xml version="1.0" encoding="{}"?>\n<r a="\u00e9">caf\u00e9 \u20ac</r>'
open(os.path.join(d, 'u16.xml'), 'wb').write(text.format('UTF-16').encode('utf-16'))
open(os.path.join(d, 'latin1.xml'), 'wb').write(text.replace(' \u20ac', '').format('ISO-8859-1').encode('latin-1'))
open(os.path.join(d, 'bom8.xml'), 'wb').write(b'\xef\xbb\xbf' + '<r a="\u00e9">caf\u00e9 \u20ac</r>'.encode('utf-8'))
)",
                                  {dir.path()});
    // Stops here if the script failed, since the checks below would otherwise report missing files
    // in place of the real cause.
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const char* name : {"u16.xml", "bom8.xml"}) {
        XMLDoc doc(dir.file(name), true);
        EXPECT_EQ(doc.get("/r"), "caf\xC3\xA9 \xE2\x82\xAC") << name;
        EXPECT_EQ(doc.get("/r/@a"), "\xC3\xA9") << name;
    }
    // The Latin-1 file leaves out the euro sign, which that encoding cannot hold. The single byte
    // E9 must arrive as C3 A9, in contrast to text input, where the declaration is ignored.
    XMLDoc latin(dir.file("latin1.xml"), true);
    EXPECT_EQ(latin.get("/r"), "caf\xC3\xA9");

    // UTF-16 stores ASCII letters with a zero byte each, so this also shows that stream input does
    // not stop at a zero as text input does.
    std::istringstream in(QeraTest::readFile(dir.file("u16.xml")));
    XMLDoc fromStream(in);
    EXPECT_EQ(fromStream.get("/r"), "caf\xC3\xA9 \xE2\x82\xAC");
}

TEST(XMLDoc, SavedFilesAreWellFormedIndentedUTF8) {
    TempDir dir;
    XMLDoc doc(R"(<Package id="a&amp;b &quot;q&quot; &lt;x&gt;"><Title>caf&#233; &lt;&amp;&gt; &#x20AC;</Title>)"
               R"(<Data><![CDATA[raw <data> & ]]></Data><List><Item n="1"/><Item n="2">two</Item></List></Package>)",
               false);
    // The change is made directly in the pugixml tree that document() exposes, and the save below
    // must include it.
    doc.document().child("Package").append_child("Added").text() = "new \xE2\x82\xAC";
    const std::string path = dir.file("out.xml");
    ASSERT_TRUE(doc.saveToFile(path));

    // An independent parser judges the file, so a mistake shared by our writer and reader cannot
    // hide. --noout checks only that it is well formed; the queries below then compare decoded
    // text, so any valid way of escaping passes.
    auto lint = QeraTest::runShell("xmllint --noout " + QeraTest::shellQuote(path));
    EXPECT_EQ(lint.exitCode, 0) << lint.output;
    auto title = QeraTest::runShell("xmllint --xpath 'string(/Package/Title)' " + QeraTest::shellQuote(path));
    EXPECT_EQ(title.output, "caf\xC3\xA9 <&> \xE2\x82\xAC\n");
    auto id = QeraTest::runShell("xmllint --xpath 'string(/Package/@id)' " + QeraTest::shellQuote(path));
    EXPECT_EQ(id.output, "a&b \"q\" <x>\n");

    std::string text = QeraTest::readFile(path);
    // rfind with position 0 can match only at the start, so this is a prefix test. The declaration
    // names no encoding, which in XML leaves UTF-8 as the default.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>\n<Package", 0), 0u) << text;
    // Indentation is one tab for each level: Title sits one level below the root and Item two.
    EXPECT_NE(text.find("\n\t<Title>"), std::string::npos) << text;
    EXPECT_NE(text.find("\n\t\t<Item n=\"1\" />"), std::string::npos) << text;

    XMLDoc again(path, true);
    EXPECT_EQ(again.get("/Package/Data"), "raw <data> & ");
    EXPECT_EQ(again.get("/Package/Added"), "new \xE2\x82\xAC");
    EXPECT_EQ(again.get("/Package/List/Item[2]"), "two");
}

TEST(XMLDoc, SaveReportsFailure) {
    XMLDoc doc("<a>x</a>", false);
    TempDir dir;
    EXPECT_FALSE(doc.saveToFile(dir.file("no/such/folder/out.xml")));
    // /dev/full can be opened but refuses writes for lack of space, so the result must reflect the
    // writing and not just the opening.
    EXPECT_FALSE(doc.saveToFile("/dev/full"));
    EXPECT_FALSE(doc.saveToFile(dir.path()));
}

TEST(XMLDoc, SelectNodesIsInDocumentOrderAndBadXPathThrows) {
    XMLDoc doc("<a><b><c>1</c></b><d/></a>", false);
    // The union lists the names in reverse and ancestor is a reverse axis, but both results must
    // come out in document order.
    XMLEnum unionSet(doc, "//d | //c | //b | //a");
    EXPECT_EQ(names(unionSet), (std::vector<std::string>{"a", "b", "c", "d"}));
    XMLEnum ancestors(doc, "/a/b/c/ancestor::*");
    EXPECT_EQ(names(ancestors), (std::vector<std::string>{"a", "b"}));

    // count(/a) is a valid expression, but it yields a number and not a set of nodes, so it is
    // rejected like the three with broken syntax.
    for (const char* bad : {"/a[", "//", "count(/a)", "/a/@"}) {
        EXPECT_THROW(doc.get(bad), pugi::xpath_exception) << bad;
        EXPECT_THROW(XMLEnum(doc, bad), pugi::xpath_exception) << bad;
    }
}

TEST(XMLEnum, ReadingLoopWithRelativeValues) {
    XMLDoc doc(R"(<Audio><Chapters>
        <Chapter identifier="c1"><Title>One</Title><PlayLength>61</PlayLength></Chapter>
        <Chapter identifier="c2"><Title>Two</Title></Chapter>
        <Chapter><Title>Three</Title><PlayLength>x</PlayLength>
          <Tracks><Track>t1</Track><Track>t2</Track></Tracks></Chapter>
      </Chapters></Audio>)",
               false);
    std::vector<std::string> seen;
    for (XMLEnum e(doc, "/Audio/Chapters/Chapter"); !e.done(); e.next()) {
        std::string tracks;
        // The inner enumerator takes the outer one as its context, so Tracks/Track is resolved
        // from the current Chapter. Chapters without Tracks give an enumerator that is done at
        // once, and the loop body is skipped.
        for (XMLEnum t(e, "Tracks/Track"); !t.done(); t.next())
            tracks += t.getNodeValue() + ";";
        // The second chapter has no PlayLength and the third has x, and both show the default 0; a
        // missing identifier shows as an empty string.
        seen.push_back(e.get("Title") + "|" + std::to_string(e.getInt("PlayLength", 0)) + "|" + e.get("@identifier") +
                       "|" + tracks);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"One|61|c1|", "Two|0|c2|", "Three|0||t1;t2;"}));
}

TEST(XMLEnum, DoneNextAndReset) {
    XMLDoc doc("<r><i>1</i><i>2</i><i>3</i></r>", false);
    XMLEnum e(doc, "/r/i");
    EXPECT_FALSE(e.done());
    EXPECT_EQ(e.getNodeValue(), "1");
    // next tells whether there is a current node after the move, so with three nodes the third
    // call gives false. Past the end the getters return empty strings and do not throw, and reset
    // makes the first node current again.
    EXPECT_TRUE(e.next());
    EXPECT_EQ(e.getNodeValue(), "2");
    EXPECT_TRUE(e.next());
    EXPECT_FALSE(e.next()); // past the last
    EXPECT_TRUE(e.done());
    EXPECT_FALSE(e.next()); // stays done
    EXPECT_TRUE(e.done());
    EXPECT_EQ(e.getNodeValue(), "");
    EXPECT_EQ(e.get("."), "");
    e.reset();
    EXPECT_FALSE(e.done());
    EXPECT_EQ(e.getNodeValue(), "1");

    // An empty selection is done from the start, and reset cannot change that. Relative queries on
    // it give nothing, for plain names and XPaths alike.
    XMLEnum empty(doc, "/r/missing");
    EXPECT_TRUE(empty.done());
    EXPECT_FALSE(empty.next());
    EXPECT_EQ(empty.getNodeValue(), "");
    EXPECT_EQ(empty.get("i"), "");
    EXPECT_EQ(empty.get("./i"), "");
    EXPECT_EQ(empty.selectNodes("*").size(), 0u);
    empty.reset();
    EXPECT_TRUE(empty.done());
}

TEST(XMLEnum, PlainNamesAndXPaths) {
    XMLDoc doc(R"(<List><Item ID="attr">own<ID>child</ID><ID>second</ID><Sub><ID>deep</ID></Sub>)"
               R"(<dc:title>prefixed</dc:title><a.b-c>dotted</a.b-c></Item><Item ID="other"><ID>next</ID></Item></List>)",
               false);
    XMLEnum e(doc, "/List/Item");
    // The same word can reach different nodes: ID is the direct child, @ID the attribute and
    // Sub/ID the deeper element. Forms such as ID[2] or * hold no slash, so they are looked up
    // literally as element names and find nothing, while ./ID[2] is evaluated and gives second.
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        // Without a "/" and without a leading "@": the child element of exactly that name.
        {"ID", "child"},
        {"ID[2]", ""},
        {".", ""},
        {"..", ""},
        {"text()", ""},
        {"*", ""},
        {"self::node()", ""},
        {"dc:title", "prefixed"},
        {"a.b-c", "dotted"},
        {"id", ""},
        {"Missing", ""},
        {"", ""},
        // Anything else: XPath from the current node.
        {"./ID", "child"},
        {"./ID[2]", "second"},
        {"./*", "child"},
        {"./text()", ""},        // a text node gives no value
        {"@ID", "attr"},
        {"@id", ""},             // names are case-sensitive
        {"Sub/ID", "deep"},
        {"//ID", "child"},       // absolute XPath from the document
    };
    for (const Case& c : cases)
        EXPECT_EQ(e.get(c.path), c.expected) << c.path;
    ASSERT_TRUE(e.next());
    EXPECT_EQ(e.get("ID"), "next");
    EXPECT_EQ(e.get("@ID"), "other");
    // Two ID children of the first Item and one of the second make three. The ID inside Sub is not
    // a direct child and does not count.
    EXPECT_EQ(e.selectNodes("../Item/ID").size(), 3u);
    // Without a "/" a path names a child, so what XPath cannot read is a
    // missing node; with one it is a malformed XPath.
    EXPECT_EQ(e.get("123"), "");
    EXPECT_EQ(e.getInt("123", 7), 7);
    EXPECT_EQ(e.get("ID["), "");
    EXPECT_THROW(e.get("Sub/ID["), pugi::xpath_exception);
}

TEST(XMLEnum, AttributesGiveTheirValueAndTextNodesNothing) {
    XMLDoc doc(R"(<r><a href="x"/><a href="y">t1</a><b>t2<![CDATA[c]]></b></r>)", false);
    std::string values;
    // The third getter takes .. as an element name and finds nothing, while ./.. climbs to the
    // owning element and gives its text. That is empty for the first a and t1 for the second,
    // hence x|||; and y|||t1;.
    for (XMLEnum e(doc, "//@href"); !e.done(); e.next())
        values += e.getNodeValue() + "|" + e.get("ID") + "|" + e.get("..") + "|" + e.get("./..") + ";";
    EXPECT_EQ(values, "x|||;y|||t1;");
    int texts = 0;
    for (XMLEnum e(doc, "//text()"); !e.done(); e.next(), ++texts) {
        EXPECT_EQ(e.getNodeValue(), "") << texts;
        // The parent's value is its first text child, so the CDATA section, which is the third
        // node, also reports t2.
        EXPECT_EQ(e.get("./.."), texts == 0 ? "t1" : "t2") << texts;
    }
    EXPECT_EQ(texts, 3); // two text nodes and the CDATA section
    EXPECT_EQ(doc.get("/r/b/text()[1]"), "");
    EXPECT_EQ(doc.get("/r/b"), "t2");
}

TEST(XMLDoc, HostileDocumentsAreReadSafely) {
    TempDir dir;
    // If the external entity were resolved, this word would appear in place of &x; in the text
    // read below.
    QeraTest::writeFile(dir.file("secret.txt"), "SECRET");
    const std::string external = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file://" +
                                 dir.file("secret.txt") + "\"><!ENTITY y \"inner\">]><r>&x;&y;</r>";
    QeraTest::writeFile(dir.file("external.xml"), external);
    XMLDoc doc(dir.file("external.xml"), true);
    EXPECT_EQ(doc.get("/r"), "&x;&y;"); // entities of the document type are not expanded

    // Deep nesting: the parser, XPath and the writer do not recurse per level.
    const int depth = 200000;
    // The text has 200000 start tags of 3 bytes, the x and 200000 end tags of 4 bytes, 1400001
    // bytes in all. Code that recursed for each level would need a stack frame for each one.
    std::string deep;
    for (int i = 0; i < depth; ++i)
        deep += "<a>";
    deep += "x";
    for (int i = 0; i < depth; ++i)
        deep += "</a>";
    XMLDoc nested(deep, false);
    EXPECT_EQ(nested.selectNodes("//a").size(), static_cast<std::size_t>(depth));
    // Only the innermost element has no child a, so this reaches the very bottom of the tree.
    EXPECT_EQ(nested.get("//a[not(a)]"), "x");
    std::ostringstream out;
    // format_raw adds no white space, so the output must be as long as the input plus the 21
    // characters of the declaration.
    nested.document().save(out, "", pugi::format_raw);
    EXPECT_EQ(out.str().size(), deep.size() + std::string("<?xml version=\"1.0\"?>").size());
}

/*
 * Parses XML from strings, streams and files into SimpleXMLDoc, edits the tree with the YEX node
 * functions and writes it out again. Results are checked by path lookups, by a compact rendering
 * of the tree, by parsing the output once more and by the xmllint program, which must be
 * installed. The cases also fix which exception each kind of bad input raises, and that a refused
 * save leaves nothing behind. Each test builds its own documents and files.
 */
#include "base/SimpleXMLDoc.h"

#include "support/TestSupport.h"

#include <Poco/DOM/Attr.h>
#include <Poco/DOM/NamedNodeMap.h>
#include <Poco/DOM/Text.h>
#include <Poco/Exception.h>
#include <Poco/SAX/SAXException.h>
#include <Poco/XML/XMLException.h>

#include <gtest/gtest.h>

#include <sstream>

using Poco::XML::AutoPtr;
using Poco::XML::Document;
using Poco::XML::Element;
using Poco::XML::Node;
using QeraTest::TempDir;
using YEX::SimpleXMLDoc;

namespace {

// The element belongs to the document's tree, so the pointer is good only while that document
// lives. A SimpleXMLDoc without a document must not be passed, because getDocument() is null
// there.
Element* root(const SimpleXMLDoc& doc) { return doc.getDocument()->documentElement(); }

// The document element written compactly, for comparing structures.
std::string compact(const Node* node) {
    // Renders the node and its following siblings, recursing into children, so passing a first
    // child gives the whole child list and null gives an empty string. Quotes make an empty text
    // node visible as ''. Closing tags carry no name and comments are left out: <r a="1">t<b/></r>
    // becomes <r a=1>'t'<b></></>.
    std::string out;
    for (const Node* n = node; n; n = n->nextSibling()) {
        if (n->nodeType() == Node::TEXT_NODE) {
            out += "'" + n->nodeValue() + "'";
        } else if (n->nodeType() == Node::ELEMENT_NODE) {
            out += "<" + n->nodeName();
            const Element* e = static_cast<const Element*>(n);
            // Poco hands over a new map that the caller must release; the AutoPtr does that on
            // each pass.
            AutoPtr<Poco::XML::NamedNodeMap> attributes = e->attributes();
            for (unsigned long i = 0; i < attributes->length(); ++i)
                out += " " + attributes->item(i)->nodeName() + "=" + attributes->item(i)->nodeValue();
            out += ">" + compact(n->firstChild()) + "</>";
        }
    }
    return out;
}

std::string compact(const SimpleXMLDoc& doc) { return compact(root(doc)); }

// Turns a missing node into text, so a failed lookup shows as a mismatch instead of a null
// dereference.
std::string nameOf(const Node* node) { return node ? node->nodeName() : "(null)"; }

// The depth counts elements, with the text inside the innermost: nested(2) is <a><a>x</a></a>.
std::string nested(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "<a>";
    s += "x";
    for (int i = 0; i < depth; ++i)
        s += "</a>";
    return s;
}

// Only the path is quoted for the shell. The arguments go in as written, so an XPath expression
// has to bring its own quotes.
QeraTest::CommandResult xmllint(const std::string& args, const std::string& path) {
    return QeraTest::runShell("xmllint " + args + " " + QeraTest::shellQuote(path));
}

} // namespace

TEST(SimpleXMLDoc, StringsWithoutEncodingDeclarationAreWindows1252) {
    const std::string eAcuteEuro = "caf\xC3\xA9 \xE2\x82\xAC";
    // Byte 0x80 tells the two Latin encodings apart: it is the euro sign in windows-1252 but a
    // control character in ISO-8859-1. Values come back as UTF-8 whatever the input encoding was.
    EXPECT_EQ(SimpleXMLDoc("<r>caf\xE9 \x80</r>").getValue("/r"), eAcuteEuro);
    EXPECT_EQ(SimpleXMLDoc("<?xml version=\"1.0\"?><r>caf\xE9 \x80</r>").getValue("/r"), eAcuteEuro);
    EXPECT_EQ(SimpleXMLDoc("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>caf\xE9</r>").getValue("/r"),
              "caf\xC3\xA9");
    // The declared encoding holds however the declaration is spaced, and a
    // byte-order mark declares UTF-8.
    EXPECT_EQ(SimpleXMLDoc("<?xml version=\"1.0\" encoding = 'UTF-8'?><r>caf\xC3\xA9</r>").getValue("/r"),
              "caf\xC3\xA9");
    EXPECT_EQ(SimpleXMLDoc("\xEF\xBB\xBF<r>caf\xC3\xA9</r>").getValue("/r"), "caf\xC3\xA9");
    // The same windows-1252 bytes under a UTF-8 declaration do not parse.
    EXPECT_THROW(SimpleXMLDoc("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>caf\xE9</r>"),
                 Poco::XML::SAXParseException);
    // If the spaced declaration were overlooked, the text would fall back to windows-1252, where
    // 0xE9 is a valid letter, and parse. The exception therefore proves that the declaration was
    // found.
    EXPECT_THROW(SimpleXMLDoc("<?xml version=\"1.0\" encoding = \"UTF-8\"?><r>caf\xE9</r>"),
                 Poco::XML::SAXParseException);
}

TEST(SimpleXMLDoc, StreamsAndFilesDefaultToUTF8) {
    std::istringstream utf8("<r>caf\xC3\xA9</r>");
    EXPECT_EQ(SimpleXMLDoc(utf8).getValue("/r"), "caf\xC3\xA9");
    // The string constructor accepts these very bytes. Read as UTF-8, 0xE9 opens a three-byte
    // sequence that the following '<' cannot continue, so the parse fails.
    std::istringstream cp1252("<r>caf\xE9</r>");
    EXPECT_THROW(SimpleXMLDoc{cp1252}, Poco::XML::SAXParseException);
    std::istringstream declared("<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>caf\xE9</r>");
    EXPECT_EQ(SimpleXMLDoc(declared).getValue("/r"), "caf\xC3\xA9");

    TempDir dir;
    QeraTest::writeFile(dir.file("a.xml"), "<r><v>caf\xC3\xA9</v></r>");
    EXPECT_EQ(SimpleXMLDoc(dir.file("a.xml"), true).getValue("/r/v"), "caf\xC3\xA9");
    // A document made separately can be handed to the constructor. The path here has no leading
    // slash and still starts at the document element.
    EXPECT_EQ(SimpleXMLDoc(SimpleXMLDoc::createDocumentFromFile(dir.file("a.xml"))).getValue("r/v"), "caf\xC3\xA9");
    // Without the flag the text is the document.
    EXPECT_EQ(SimpleXMLDoc("<r><v>x</v></r>", false).getValue("/r/v"), "x");
}

TEST(SimpleXMLDoc, ParseAndFileErrors) {
    // One input for each kind of failure: no document element, an unclosed element, a mismatched
    // end tag, an undefined entity and a second document element.
    for (const char* bad : {"", "<a>", "<a></b>", "<a>&undefined;</a>", "<a/><b/>"}) {
        EXPECT_THROW(SimpleXMLDoc{std::string(bad)}, Poco::XML::SAXParseException) << bad;
    }
    // The length 13 is 8 for the first element, 1 for the zero byte and 4 for the rest. Text after
    // the zero byte must count, since a parser stopping there would see a well-formed document.
    EXPECT_THROW(SimpleXMLDoc(std::string("<a>x</a>\0<b/>", 13)), Poco::XML::SAXParseException);
    TempDir dir;
    EXPECT_THROW(SimpleXMLDoc(dir.file("missing.xml"), true), Poco::FileNotFoundException);
    // A directory exists but cannot be read as a file, so it gives a different exception from a
    // missing path.
    EXPECT_THROW(SimpleXMLDoc(dir.path(), true), Poco::OpenFileException);
    QeraTest::writeFile(dir.file("bad.xml"), "<a><b></a>");
    EXPECT_THROW(SimpleXMLDoc(dir.file("bad.xml"), true), Poco::XML::SAXParseException);
}

TEST(SimpleXMLDoc, HostileDocumentsAreRefused) {
    TempDir dir;
    QeraTest::writeFile(dir.file("secret.txt"), "SECRET");
    // The entity points to a file that exists and can be read, so the refusal cannot come from a
    // failed open.
    const std::string external = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file://" +
                                 dir.file("secret.txt") + "\">]><r>&x;</r>";
    EXPECT_THROW(SimpleXMLDoc{external}, Poco::XML::SAXParseException);
    std::istringstream externalStream(external);
    EXPECT_THROW(SimpleXMLDoc{externalStream}, Poco::XML::SAXParseException);

    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a0 \"haha\">";
    // Each entity refers ten times to the one before it, so a12 stands for 10^12 copies of "haha"
    // although the text itself is under a kilobyte. It has to be refused before the expansion is
    // carried out.
    for (int i = 1; i <= 12; ++i) {
        std::string refs;
        for (int k = 0; k < 10; ++k)
            refs += "&a" + std::to_string(i - 1) + ";";
        laughs += "<!ENTITY a" + std::to_string(i) + " \"" + refs + "\">";
    }
    laughs += "]><l>&a12;</l>";
    EXPECT_THROW(SimpleXMLDoc{laughs}, Poco::XML::SAXParseException);

    // Nesting: the limit itself parses and writes; one level more, and far
    // more, are parse errors rather than a stack overflow.
    SimpleXMLDoc deepest(nested(SimpleXMLDoc::MAX_ELEMENT_DEPTH));
    QeraTest::writeFile(dir.file("deep.xml"), deepest.toString());
    EXPECT_EQ(xmllint("--huge --noout", dir.file("deep.xml")).exitCode, 0); // past libxml2's default of 256
    // No element has this attribute, so the search must go through the whole nest before giving
    // up. That shows lookups can handle the deepest tree that parses.
    EXPECT_EQ(deepest.getValue("//a[@missing]"), "");
    try {
        SimpleXMLDoc tooDeep(nested(SimpleXMLDoc::MAX_ELEMENT_DEPTH + 1));
        FAIL() << "parsed";
    } catch (const Poco::XML::SAXParseException& e) {
        EXPECT_NE(e.displayText().find("Elements nested too deeply"), std::string::npos) << e.displayText();
    }
    // The text is 1,400,001 characters long and takes the stream route, so the depth limit must
    // hold there as well as for strings.
    std::istringstream hugeStream(nested(200000));
    EXPECT_THROW(SimpleXMLDoc{hugeStream}, Poco::XML::SAXParseException);
}

TEST(SimpleXMLDoc, ValuesByPath) {
    SimpleXMLDoc doc(R"(<r a="1,024"><x>t</x><y><z>q</z></y><x k="v">u</x><n>1,024</n><w>12 </w><e/>)"
                     R"(<s:E xmlns:s="urn:s"><s:B>ns</s:B></s:E></r>)");
    // A lookup gives the matched attribute's value or the text of the matched element's first
    // child. For "/r/y" that child is the element z, so the result is empty and q is not searched
    // for further down. Nothing found also gives an empty string, so callers cannot tell the two
    // apart.
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/r/x", "t"},       {"r/x", "t"},     {"/r/x[1]", "u"}, // index from 0
        {"/r/x[@k='v']", "u"}, {"//z", "q"},    {"/r[@a]", "1,024"}, // attribute
        {"/r/y", ""},        // first child is an element
        {"/r/e", ""},        {"/r/missing", ""}, {"/r/x[5]", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(doc.getValue(c.path), c.expected) << c.path;

    // The comma is taken as a thousands separator, so "1,024" gives 1024. The trailing space in
    // "12 " makes the number invalid, and the default is returned as it is for a missing node.
    EXPECT_EQ(doc.getIntValue("/r/n", -1), 1024);
    EXPECT_EQ(doc.getIntValue("/r[@a]", -1), 1024);
    EXPECT_EQ(doc.getIntValue("/r/w", -1), -1);
    EXPECT_EQ(doc.getIntValue("/r/x", -1), -1);
    EXPECT_EQ(doc.getIntValue("/r/missing", -1), -1);

    // The prefix differs from the document's own "s" on purpose: elements match by namespace URI,
    // and the prefix only has to be declared in the map passed along.
    Poco::XML::NamespaceSupport ns;
    ns.declarePrefix("p", "urn:s");
    EXPECT_EQ(doc.getValueNS("/r/p:E/p:B", ns), "ns");
    EXPECT_EQ(doc.getValueNS("/r/p:E/p:Missing", ns), "");

    // A default-constructed object holds no document. Asking for the document gives null, while
    // lookups and writing throw.
    SimpleXMLDoc none;
    EXPECT_FALSE(none.getDocument());
    EXPECT_THROW(none.getValue("/r"), Poco::NullPointerException);
    EXPECT_THROW(none.getValueNS("/r", ns), Poco::NullPointerException);
    EXPECT_THROW(none.toString(), Poco::NullPointerException);
}

TEST(SimpleXMLDoc, SavedFilesAreWellFormedWithTheAskedLineEnds) {
    TempDir dir;
    SimpleXMLDoc doc("<Bookmarks/>");
    // The value mixes markup characters, quotes and letters of two and three UTF-8 bytes, so both
    // escaping and encoding must be right for xmllint to return it unchanged.
    YEX::setNodeValue(root(doc), "Info/Title", "caf\xC3\xA9 <&> \"q\" \xE2\x82\xAC");
    YEX::setNodeValue(root(doc), "Info/Count", 3);
    YEX::setNodeAttribute(root(doc), "owner", "a&b \"c\" <d> \xC3\xA9");

    for (bool crlf : {false, true}) {
        const std::string path = dir.file(crlf ? "crlf.xml" : "lf.xml");
        // The old content is far longer than the new document, so any part of it left at the end
        // would make the file ill-formed.
        QeraTest::writeFile(path, std::string(100000, 'x')); // truncated by the save
        doc.saveToFile(path, crlf);
        auto lint = xmllint("--noout", path);
        EXPECT_EQ(lint.exitCode, 0) << lint.output;
        // The final line feed in the expected text is added by xmllint when it prints and is not
        // part of the value.
        EXPECT_EQ(xmllint("--xpath 'string(/Bookmarks/Info/Title)'", path).output,
                  "caf\xC3\xA9 <&> \"q\" \xE2\x82\xAC\n");
        EXPECT_EQ(xmllint("--xpath 'string(/Bookmarks/@owner)'", path).output, "a&b \"c\" <d> \xC3\xA9\n");

        std::string text = QeraTest::readFile(path);
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the text begins with the declaration.
        EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << text;
        std::size_t lf = 0, crlfCount = 0;
        // Counts line feeds, and those with a carriage return directly before them. With crlf set
        // the two counts must be equal; otherwise the second must be zero, and the search below
        // also rules out carriage returns standing alone.
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n') {
                ++lf;
                if (i > 0 && text[i - 1] == '\r')
                    ++crlfCount;
            }
        }
        EXPECT_GE(lf, 5u) << text;
        EXPECT_EQ(crlfCount, crlf ? lf : 0u) << text;
        EXPECT_EQ(text.find('\r') == std::string::npos, !crlf);
        EXPECT_NE(text.find("\t<Info>"), std::string::npos) << text;

        SimpleXMLDoc again(path, true);
        EXPECT_EQ(again.getValue("/Bookmarks/Info/Count"), "3");
    }

    std::ostringstream out;
    // Without a line-end argument the stream gets the same bytes as toString() and as the file
    // saved with crlf false.
    doc.saveToStream(out);
    EXPECT_EQ(out.str(), doc.toString());
    EXPECT_EQ(out.str(), QeraTest::readFile(dir.file("lf.xml")));
}

TEST(SimpleXMLDoc, TextsThatXMLCannotHoldAreRefusedBeforeWriting) {
    TempDir dir;
    const std::string path = dir.file("keep.xml");
    SimpleXMLDoc doc("<r><t>old</t></r>");
    doc.saveToFile(path);
    const std::string before = QeraTest::readFile(path);

    // The values cover bytes that are not UTF-8, a control character, a sequence cut short, an
    // encoded surrogate, the noncharacter U+FFFE and an overlong form. The control character and
    // U+FFFE are properly encoded, so checking the encoding alone would let them through.
    for (const std::string& bad : {std::string("a\xFF\xFEz"), std::string("a\x01z"), std::string("cut \xC3"),
                                   std::string("\xED\xA0\x80"), std::string("\xEF\xBF\xBE"),
                                   std::string("\xC0\xAF")}) {
        SimpleXMLDoc edited(doc.toString());
        // Setting the value succeeds even though it cannot be written; the check comes when the
        // document is turned into text. Each round edits a fresh copy, so one bad value cannot
        // hide another.
        YEX::setNodeValue(root(edited), "t", bad);
        EXPECT_THROW(edited.saveToFile(path), Poco::XML::XMLException);
        std::ostringstream out;
        EXPECT_THROW(edited.saveToStream(out), Poco::XML::XMLException);
        // The stream must stay empty, which means the whole document is checked before the first
        // byte goes out. The comparison after the loop asks the same of the existing file.
        EXPECT_EQ(out.str(), "");
        SimpleXMLDoc attr(doc.toString());
        YEX::setNodeAttribute(root(attr), "v", bad);
        EXPECT_THROW(attr.toString(), Poco::XML::XMLException);
    }
    EXPECT_EQ(QeraTest::readFile(path), before);

    // On Linux /dev/full can be opened but refuses each write for lack of space, so this reaches
    // the write error. The next path fails earlier, because its folder does not exist.
    EXPECT_THROW(doc.saveToFile("/dev/full"), Poco::WriteFileException);
    EXPECT_THROW(doc.saveToFile(dir.file("no/such/dir.xml")), Poco::FileException);
}

TEST(SimpleXMLDoc, FindingAndReadingChildren) {
    // Text and a comment come before the first element, so searches must pass over other node
    // types. The p:Title ahead of the plain ones shows that child lookups compare the whole name,
    // prefix included.
    SimpleXMLDoc doc(R"(<r xmlns:p="urn:p">text<!--c--><p:Title>pre</p:Title><Title/><Title>second</Title>)"
                     R"(<Title>third</Title><Nest><b>x</b></Nest><N/><N>5</N><M>1,024</M><Bad>x</Bad></r>)");
    Element* r = root(doc);
    Node* title = YEX::getChildNode(r, "Title");
    ASSERT_TRUE(title);
    EXPECT_FALSE(title->firstChild()); // the first, empty Title
    EXPECT_EQ(YEX::getChildNode(r, "p:Title")->firstChild()->nodeValue(), "pre");
    EXPECT_FALSE(YEX::getChildNode(r, "Missing"));
    EXPECT_FALSE(YEX::getChildNode(nullptr, "Title"));

    // Unlike getChildNode, which returns the first match even if empty, the value lookup moves on
    // to the next Title when one has no children. A match that has a child ends the search, so
    // Nest gives an empty string and not the default.
    EXPECT_EQ(YEX::getChildNodeValue(r, "Title", "def"), "second"); // empty Title passed over
    EXPECT_EQ(YEX::getChildNodeValue(r, "Nest", "def"), "");        // first child is an element
    EXPECT_EQ(YEX::getChildNodeValue(r, "Missing", "def"), "def");
    EXPECT_EQ(YEX::getChildNodeValue(nullptr, "Title", "def"), "def");

    EXPECT_EQ(YEX::getChildNodeIntValue(r, "M", -1), 1024);
    // The integer lookup does not move on: the empty N comes first, so the 5 in the second is not
    // reached and the default is returned.
    EXPECT_EQ(YEX::getChildNodeIntValue(r, "N", -1), -1); // only the first N counts
    EXPECT_EQ(YEX::getChildNodeIntValue(r, "Bad", -1), -1);
    EXPECT_EQ(YEX::getChildNodeIntValue(r, "Missing", -1), -1);

    Node* m = YEX::getChildNode(r, "M");
    // The number may come from an element, through its first child, or directly from a text or
    // attribute node. A leading space is accepted, as " 42" shows below.
    EXPECT_EQ(YEX::getNodeNumberValue(m, -1), 1024);
    EXPECT_EQ(YEX::getNodeNumberValue(m->firstChild(), -1), 1024);
    SimpleXMLDoc attr(R"(<r n=" 42"/>)");
    EXPECT_EQ(YEX::getNodeNumberValue(root(attr)->getAttributeNode("n"), -1), 42);
    EXPECT_EQ(YEX::getNodeNumberValue(YEX::getChildNode(r, "Bad"), -1), -1);
    EXPECT_EQ(YEX::getNodeNumberValue(nullptr, -1), -1);
}

TEST(SimpleXMLDoc, NextSiblingElementByLocalName) {
    SimpleXMLDoc doc(R"(<r xmlns:p="urn:p"><a/>text<!--c--><p:b/><c/><b>2</b></r>)");
    Element* a = static_cast<Element*>(YEX::getChildNode(root(doc), "a"));
    ASSERT_TRUE(a);
    // The search starts after the given node, passes text and comments, and compares names without
    // their prefix. An empty name matches the next element, whatever it is called.
    EXPECT_EQ(nameOf(YEX::getNextSiblingElement(a, "b")), "p:b");
    EXPECT_EQ(nameOf(YEX::getNextSiblingElement(a, "")), "p:b");
    EXPECT_EQ(nameOf(YEX::getNextSiblingElement(a, "c")), "c");
    Element* pb = YEX::getNextSiblingElement(a, "b");
    ASSERT_TRUE(pb);
    // Passing the last match back in continues from there, which is how a caller steps through
    // siblings of the same name.
    Element* b = YEX::getNextSiblingElement(pb, "b");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->firstChild()->nodeValue(), "2");
    EXPECT_FALSE(YEX::getNextSiblingElement(a, "zz"));
    EXPECT_FALSE(YEX::getNextSiblingElement(a, "p:b")); // local names only
    EXPECT_FALSE(YEX::getNextSiblingElement(nullptr, ""));

    // Elements made in memory have no separate local name.
    SimpleXMLDoc built("<r/>");
    YEX::setChildNodeValue(root(built), "first", "1");
    YEX::setChildNodeValue(root(built), "x:second", "2");
    Element* first = static_cast<Element*>(YEX::getChildNode(root(built), "first"));
    // The match must therefore come from the part of the full name after the colon.
    EXPECT_EQ(nameOf(YEX::getNextSiblingElement(first, "second")), "x:second");
}

TEST(SimpleXMLDoc, SetChildNodeValue) {
    // An empty value has two meanings. With keepEmpty false it removes the existing child; with it
    // true an existing child keeps its old text, and a missing one is created with an empty text
    // node. Only the first child of that name is touched, and p:Title does not count as Title.
    struct Case {
        const char* xml;
        const char* value;
        bool keepEmpty;
        const char* expected;
    } cases[] = {
        {"<r/>", "x", false, "<Title>'x'</>"},                                     // created
        {"<r><Title>old</Title></r>", "x", false, "<Title>'x'</>"},                 // replaced
        {"<r><Title/></r>", "x", false, "<Title>'x'</>"},                           // filled
        {"<r><Title>a</Title><Title>b</Title></r>", "x", false, "<Title>'x'</><Title>'b'</>"},
        {"<r><Title>old</Title><Other/></r>", "", false, "<Other></>"},            // removed
        {"<r><Title>old</Title><Other/></r>", "", true, "<Title>'old'</><Other></>"}, // kept as it is
        {"<r/>", "", true, "<Title>''</>"},                                         // created empty
        {"<r/>", "", false, ""},
        {"<r><p:Title xmlns:p='urn:p'>o</p:Title></r>", "x", false, "<p:Title>'o'</><Title>'x'</>"},
    };
    for (const Case& c : cases) {
        SimpleXMLDoc doc(c.xml);
        YEX::setChildNodeValue(root(doc), "Title", c.value, c.keepEmpty);
        // Starting at the root's first child renders all its children without the root itself; a
        // root left empty gives an empty string.
        EXPECT_EQ(compact(root(doc)->firstChild()), c.expected) << c.xml << " / '" << c.value << "'";
    }
    SimpleXMLDoc doc("<r><Title>old</Title></r>");
    // Leaving out keepEmpty acts like false, so the child is removed.
    YEX::setChildNodeValue(root(doc), "Title", "");
    EXPECT_EQ(compact(doc), "<r></>");

    EXPECT_THROW(YEX::setChildNodeValue(nullptr, "Title", "x"), Poco::NullPointerException);
    EXPECT_THROW(YEX::setChildNodeValue(root(doc), "", "x"), Poco::InvalidArgumentException);
}

TEST(SimpleXMLDoc, SetNodeValueByPath) {
    SimpleXMLDoc doc("<r/>");
    Element* r = root(doc);
    YEX::setNodeValue(r, "Info/Title", "x");
    EXPECT_EQ(compact(doc), "<r><Info>''<Title>'x'</></></>"); // Info starts with an empty text node
    YEX::setNodeValue(r, "Info/Title", "y");
    // Existing steps of the path are reused and missing ones are created, so Sub is added to the
    // same Info.
    YEX::setNodeValue(r, "Info/Sub/Count", 42);
    YEX::setNodeValue(r, "Info/Neg", -7);
    EXPECT_EQ(compact(doc), "<r><Info>''<Title>'y'</><Sub>''<Count>'42'</></><Neg>'-7'</></></>");
    // An empty value removes only the last element of the path. Info stays, along with its other
    // children.
    YEX::setNodeValue(r, "Info/Title", "");
    EXPECT_EQ(compact(doc), "<r><Info>''<Sub>''<Count>'42'</></><Neg>'-7'</></></>");
    YEX::setNodeValue(r, "Top", "t");
    EXPECT_EQ(YEX::getChildNodeValue(r, "Top", ""), "t");

    // Paths with empty parts change nothing.
    const std::string before = doc.toString();
    for (const char* bad : {"Info//Title", "/Info", "Info/", "", "/"})
        EXPECT_THROW(YEX::setNodeValue(r, bad, "v"), Poco::InvalidArgumentException) << bad;
    EXPECT_EQ(doc.toString(), before);

    // A document built from nothing.
    SimpleXMLDoc fresh(AutoPtr<Document>(new Document));
    // Starting from the document itself makes the first part of the path the document element.
    YEX::setNodeValue(fresh.getDocument(), "Root/Item", "1");
    EXPECT_EQ(compact(fresh), "<Root>''<Item>'1'</></>");
    EXPECT_EQ(fresh.getValue("/Root/Item"), "1");
}

TEST(SimpleXMLDoc, SetNodeAttribute) {
    SimpleXMLDoc doc("<r a='1'><c/></r>");
    YEX::setNodeAttribute(root(doc), "a", "2");
    // An empty value is stored as an empty attribute; unlike a child's value, it does not cause
    // removal.
    YEX::setNodeAttribute(root(doc), "b", "");
    EXPECT_EQ(compact(doc), "<r a=2 b=><c></></>");
    EXPECT_EQ(doc.getValue("/r[@a]"), "2");
    // The c element has no children, so the node passed here is null.
    EXPECT_THROW(YEX::setNodeAttribute(root(doc)->firstChild()->firstChild(), "a", "x"),
                 Poco::NullPointerException);
    // A created node starts with a reference owned by the caller, and appending it adds the tree's
    // own. The AutoPtr gives up only the caller's.
    AutoPtr<Poco::XML::Text> text = doc.getDocument()->createTextNode("t");
    root(doc)->appendChild(text);
    EXPECT_THROW(YEX::setNodeAttribute(text, "a", "x"), Poco::InvalidArgumentException);
    EXPECT_THROW(YEX::setNodeAttribute(root(doc), "", "x"), Poco::InvalidArgumentException);
}

// The filter of the summary page, with the HTML parser of python3 as the
// reader that must see in the filtered text what the filter meant to keep.
#include "support/TestSupport.h"

#include "library/item/SummaryFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace QeraTest;
using YEX::SummaryFilter;

TEST(SummaryFilterTest, KeepsOnlySafeMarkup) {
    struct Case {
        std::string summary;
        std::string body;
    };
    const Case cases[] = {
        {"<P CLASS=\"lead\">Hello</P>", "<P CLASS=\"lead\">Hello</P>"},
        {"<div>text</div> and <span>more</span>", "text and more"},
        {"<b>bold</b><br/><br />x<i >y</i>", "<b>bold</b><br/><br />x<i >y</i>"},
        {"<ul><li>a</li></ul><table><tr><th>h</th><td>d</td></tr></table>",
         "<ul><li>a</li></ul><table><tr><th>h</th><td>d</td></tr></table>"},
        {"<a href=\"https://example.com/x?a=1&b=2\" title='t'>link</a>",
         "<a href=\"https://example.com/x?a=1&b=2\" title='t'>link</a>"},
        {"<a href=\"mailto:help@example.com\">mail</a>", "<a href=\"mailto:help@example.com\">mail</a>"},
        {"<a href=\"javascript:alert(1)\" title=\"t\">x</a>", "<a title=\"t\">x</a>"},
        {"<a HREF='  JavaScript:steal()'>x</a>", "<a>x</a>"},
        {"<a href=javascript:alert(1)>x</a>", "<a>x</a>"},
        {"<a href=\"&#106;avascript:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\"data:text/html,hi\">x</a>", "<a>x</a>"},
        {"<p onclick=\"evil()\" class=\"c\" ONMOUSEOVER=evil()>t</p>", "<p class=\"c\">t</p>"},
        {"<b/onclick=evil()>x</b>", "<b>x</b>"},
        {"<table background=\"javascript:x\" border=1><tr><td>1</td></tr></table>",
         "<table border=1><tr><td>1</td></tr></table>"},
        {"<script>alert(1)</script>", "alert(1)"},
        {"<img src=x onerror=alert(1)>picture", "picture"},
        {"<a title=\"a>\" onmouseover=\"alert(1)\">text</a>", "<a title=\"a>\">text</a>"},
        {"<p title='x>' onclick=alert(1) >t</p>", "<p title='x>' >t</p>"},
        {"<p title = \"x>y\"><b>z</b></p>", "<p title = \"x>y\"><b>z</b></p>"},
        {"x<b title=\"never closed>rest onclick=y>", "x"},
        {"a < b and <b", "a "},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SummaryFilter::filter(c.summary), c.body) << c.summary;
    }
}

// A browser ends a tag at the first ">" outside a quoted value; a quote
// inside an unquoted value, or after a "=" that begins an attribute name,
// opens nothing. Whatever follows that ">" must not come out as markup.
TEST(SummaryFilterTest, EndsTagsWhereABrowserDoes) {
    const std::string cases[] = {
        "<a href=http://x=\">\" title=\"<img src=x onerror=alert(1)>\">t</a>",
        "<a x=y =\">\" title=\"<img src=x onerror=alert(1)>\">t</a>",
        // A vertical tab is no white space to a browser: the value is
        // unquoted and ends at the blank, so the handler is an attribute.
        "<p title=\v\"<x onmouseover=alert(1)>\">t</p>",
    };
    for (const std::string& summary : cases) {
        const std::string filtered = SummaryFilter::filter(summary);
        EXPECT_EQ(filtered.find(" on"), std::string::npos) << summary << "\nbecame: " << filtered;
    }
}

// What the web view reads in the filtered summary, checked with python's
// HTML parser: each case gives the events it must see (start tags with
// their attributes, text, end tags). The expected attributes are those a
// browser reads in the original, less the ones the filter drops, so the
// output must parse to them whatever its quoting.
TEST(SummaryFilterTest, FilteredSummaryParsesToTheKeptAttributes) {
    struct Case {
        std::string summary;
        std::string events;
    };
    const Case cases[] = {
        // An unquoted value ends at ">": the rest is text, and the "<img"
        // in it a tag of its own.
        {"<a href=http://x=\">\" title=\"<img src=x onerror=alert(1)>\">t</a>",
         "a href=[http://x=\"]\ntext[\" title=\"\">t]\n/a"},
        // A "=" in first place starts an attribute name, so no quote opens.
        {"<a x=y =\">\" title=\"<img src=x onerror=alert(1)>\">t</a>", "a x=[y]\ntext[\" title=\"\">t]\n/a"},
        {"<p title=\v\"<x onmouseover=alert(1)>\">t</p>", "p title=[\\x0b\"<x]\ntext[\">t]\n/p"},
        {"<a href=http://e.com/?q=<b>>k</a>", "a href=[http://e.com/?q=<b]\ntext[>k]\n/a"},
        {"<b title==x>y</b>", "b title=[=x]\ntext[y]\n/b"},
        // Quoted values run together; the one kept after a dropped one
        // must not join its neighbour.
        {"<p class=\"c\"onclick=\"x\"title='t'>u</p>", "p class=[c] title=[t]\ntext[u]\n/p"},
        {"<p title=\"a><img src=x onerror=alert(1)>\">t</p>", "p title=[a><img src=x onerror=alert(1)>]\ntext[t]\n/p"},
        {"<a href=\"http://x/?a=1&amp;b=2\" title=\"&lt;b&gt;\">k</a>", "a href=[http://x/?a=1&b=2] title=[<b>]\ntext[k]\n/a"},
        // A name no parser reads alike is dropped with its value.
        {"<p a\"b=1 c=2>x</p>", "p c=[2]\ntext[x]\n/p"},
        {"<td title= >x</td>", "td title=[]\ntext[x]\n/td"},
        // A vertical tab belongs to the tag name: no allowed tag.
        {"<i\vonclick=x>y</i>", "text[y]\n/i"},
    };
    const std::string script = "import sys\n"
                               "from html.parser import HTMLParser\n"
                               "def esc(s): return s.encode('unicode_escape').decode('ascii')\n"
                               "class P(HTMLParser):\n"
                               "    def __init__(self):\n"
                               "        super().__init__(convert_charrefs=True)\n"
                               "        self.out = []\n"
                               "        self.text = ''\n"
                               "    def flush(self):\n"
                               "        if self.text: self.out.append('text[' + esc(self.text) + ']')\n"
                               "        self.text = ''\n"
                               "    def handle_starttag(self, tag, attrs):\n"
                               "        self.flush()\n"
                               "        self.out.append(' '.join([tag] + [k if v is None else k + '=[' + esc(v) + ']'"
                               " for k, v in attrs]))\n"
                               "    def handle_endtag(self, tag):\n"
                               "        self.flush()\n"
                               "        self.out.append('/' + tag)\n"
                               "    def handle_data(self, data): self.text += data\n"
                               "    def handle_comment(self, data): self.out.append('comment[' + esc(data) + ']')\n"
                               "    def handle_decl(self, data): self.out.append('decl[' + esc(data) + ']')\n"
                               "    def handle_pi(self, data): self.out.append('pi[' + esc(data) + ']')\n"
                               "    def unknown_decl(self, data): self.out.append('decl[' + esc(data) + ']')\n"
                               "for name in sys.argv[1:]:\n"
                               "    p = P()\n"
                               "    p.feed(open(name, encoding='utf-8').read())\n"
                               "    p.close()\n"
                               "    p.flush()\n"
                               "    print('\\n'.join(p.out))\n"
                               "    print('====')\n";
    TempDir dir;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        files.push_back(dir.file("body" + std::to_string(i) + ".html"));
        writeFile(files.back(), SummaryFilter::filter(cases[i].summary));
    }
    const CommandResult parsed = runPython(dir.path(), script, files);
    ASSERT_EQ(parsed.exitCode, 0) << parsed.output;
    std::vector<std::string> seen;
    std::string::size_type from = 0;
    for (std::string::size_type mark; (mark = parsed.output.find("====\n", from)) != std::string::npos;
         from = mark + 5) {
        std::string events = parsed.output.substr(from, mark - from);
        if (!events.empty() && events.back() == '\n') {
            events.pop_back();
        }
        seen.push_back(events);
    }
    ASSERT_EQ(seen.size(), files.size()) << parsed.output;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i], cases[i].events) << cases[i].summary << "\nbecame: " << readFile(files[i]);
    }
}

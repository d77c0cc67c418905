// The outline tree beside a view in a window of the headless X server:
// rows, levels and targets against the outline qpdf reads, the parents the
// toolkit's tree asks for, a cyclic outline, the tree following the view's
// documents and selecting a row moving the view.
#include "pdfview/PdfFixtures.h"
#include "pdfview/control/PDFView.h"
#include "pdfview/control/PDFViewBookmarks.h"
#include "pdfview/control/PDFViewBookmarksCtrl.h"
#include "support/desktop/WindowTestHelpers.h"

#include <gtest/gtest.h>

#include <wx/artprov.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <sstream>

using namespace QeraTest;

namespace {

// Answers the outline's two icons in sizes that tell them apart.
class IconSizes : public wxArtProvider {
protected:
    wxBitmap CreateBitmap(const wxArtID& id, const wxArtClient& client, const wxSize&) override
    {
        if (client != wxART_OTHER)
            return wxNullBitmap;
        if (id == wxART_HELP_FOLDER)
            return wxBitmap(11, 11);
        if (id == wxART_HELP_PAGE)
            return wxBitmap(13, 13);
        return wxNullBitmap;
    }
};

struct Row {
    int depth;
    std::string title;
    int page; // 0-based target, -1 for none
    bool operator==(const Row& o) const { return depth == o.depth && title == o.title && page == o.page; }
};

std::ostream& operator<<(std::ostream& os, const Row& r)
{
    return os << r.depth << "|" << r.title << "|" << r.page;
}

// The outline as qpdf reads it, depth first.
std::vector<Row> qpdfOutline(const std::string& file)
{
    const std::string script =
        "import json,sys\n"
        "def walk(items, depth):\n"
        "    for i in items:\n"
        "        p = i['destpageposfrom1']\n"
        "        print('%d|%s|%d' % (depth, i['title'], -1 if p is None else p - 1))\n"
        "        walk(i['kids'], depth + 1)\n"
        "walk(json.load(sys.stdin)['outlines'], 0)\n";
    TempDir dir;
    writeFile(dir.file("walk.py"), script);
    std::istringstream lines(
        peer("qpdf --json --json-key=outlines " + shellQuote(file) + " | python3 " + shellQuote(dir.file("walk.py"))));
    std::vector<Row> rows;
    for (std::string line; std::getline(lines, line);) {
        const size_t a = line.find('|'), b = line.rfind('|');
        rows.push_back({std::stoi(line.substr(0, a)), line.substr(a + 1, b - a - 1), std::stoi(line.substr(b + 1))});
    }
    return rows;
}

wxSharedPtr<std::istream> stream(const std::string& data)
{
    return wxSharedPtr<std::istream>(new std::istringstream(data));
}

class PDFViewBookmarksCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wxArtProvider::Push(icons);
        frame = new wxFrame(nullptr, wxID_ANY, "bookmarks", wxDefaultPosition, wxSize(900, 600));
        tree = new wxPDFViewBookmarksCtrl(frame);
        view = new wxPDFView(frame);
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        sizer->Add(tree, 0, wxEXPAND);
        sizer->Add(view, 1, wxEXPAND);
        frame->SetSizer(sizer);
        tree->SetMinSize(wxSize(250, -1));
        ASSERT_TRUE(showAndWait(frame));
        pumpUntil([&] { return view->GetClientSize().y > 300; });
        tree->SetPDFView(view);
    }
    void TearDown() override
    {
        frame->Destroy();
        pumpEvents();
        wxArtProvider::Delete(icons);
    }
    wxPDFViewBookmarksModel* model() const { return static_cast<wxPDFViewBookmarksModel*>(tree->GetModel()); }
    // Every item below `item`, depth first, with its depth.
    void walk(const wxDataViewItem& item, int depth, std::vector<std::pair<wxDataViewItem, int>>& out) const
    {
        wxDataViewItemArray children;
        model()->GetChildren(item, children);
        for (const wxDataViewItem& child : children) {
            out.push_back({child, depth});
            walk(child, depth + 1, out);
        }
    }
    std::vector<std::pair<wxDataViewItem, int>> items() const
    {
        std::vector<std::pair<wxDataViewItem, int>> out;
        if (model())
            walk(wxDataViewItem(), 0, out);
        return out;
    }
    wxString titleOf(const wxDataViewItem& item) const
    {
        wxVariant v;
        model()->GetValue(v, item, 0);
        wxDataViewIconText text;
        text << v;
        return text.GetText();
    }
    void select(const wxDataViewItem& item)
    {
        tree->Select(item);
        wxDataViewEvent event(wxEVT_DATAVIEW_SELECTION_CHANGED, tree, item);
        tree->ProcessWindowEvent(event);
    }

    IconSizes* icons = new IconSizes;
    wxFrame* frame = nullptr;
    wxPDFViewBookmarksCtrl* tree = nullptr;
    wxPDFView* view = nullptr;
};

} // namespace

TEST_F(PDFViewBookmarksCtrlTest, RowsLevelsAndTargetsAreThoseQpdfReads)
{
    TempDir dir;
    writeFile(dir.file("outline.pdf"), outlineDocument());
    const std::vector<Row> expected = qpdfOutline(dir.file("outline.pdf"));
    ASSERT_EQ(expected.size(), 5u);
    // The cyclic outline shows the same rows: the entry met again ends the walk
    // (qpdf follows the cycle one round further).
    for (bool cyclic : {false, true}) {
        const std::string bytes = outlineDocument(cyclic);
        ASSERT_TRUE(view->LoadStream(stream(bytes)));
        ASSERT_TRUE(model());
        std::vector<Row> shown;
        for (const auto& entry : items()) {
            view->GoToPage(0);
            select(entry.first);
            const int page = view->GetMostVisiblePage();
            shown.push_back({entry.second, titleOf(entry.first).utf8_string(), page == 0 ? -1 : page});
        }
        EXPECT_EQ(shown, expected) << "cyclic " << cyclic;
    }
}

TEST_F(PDFViewBookmarksCtrlTest, EveryItemAnswersItsOwnParentAndIcon)
{
    ASSERT_TRUE(view->LoadStream(stream(outlineDocument())));
    const auto all = items();
    ASSERT_EQ(all.size(), 5u);
    const wxDataViewItem first = all[0].first, second = all[1].first, childA = all[2].first, childB = all[3].first,
                         third = all[4].first;
    struct Case {
        wxDataViewItem item;
        wxDataViewItem parent;
        bool container;
        int iconSize; // 11 the folder, 13 the page
    };
    const Case cases[] = {{first, {}, false, 13}, {second, {}, true, 11}, {childA, second, false, 13},
                          {childB, second, false, 13}, {third, {}, false, 13}};
    for (const Case& c : cases) {
        const wxString title = titleOf(c.item);
        EXPECT_EQ(model()->GetParent(c.item), c.parent) << title;
        EXPECT_EQ(model()->IsContainer(c.item), c.container) << title;
        wxVariant v;
        model()->GetValue(v, c.item, 0);
        wxDataViewIconText text;
        text << v;
        EXPECT_EQ(text.GetIcon().GetWidth(), c.iconSize) << title;
    }
    EXPECT_TRUE(model()->IsContainer(wxDataViewItem()));
    // The top level is expanded, so the level below it shows.
    EXPECT_TRUE(tree->IsExpanded(second));
    // The toolkit finds a grandchild's row through its parent.
    tree->Select(childB);
    EXPECT_EQ(tree->GetSelection(), childB);
}

TEST_F(PDFViewBookmarksCtrlTest, TheTreeFollowsTheViewsDocuments)
{
    ASSERT_TRUE(view->LoadStream(stream(outlineDocument())));
    EXPECT_EQ(items().size(), 5u);

    // A document without an outline: closed (no model), then ready with an empty tree.
    PdfWriter w;
    ASSERT_TRUE(view->LoadStream(stream(w.write(addPages(w, {"0 0 612 792"}, {""})))));
    ASSERT_TRUE(model());
    EXPECT_TRUE(items().empty());
    EXPECT_FALSE(model()->IsContainer(wxDataViewItem()));

    view->CloseDocument();
    EXPECT_FALSE(model());

    ASSERT_TRUE(view->LoadStream(stream(outlineDocument())));
    EXPECT_EQ(items().size(), 5u);
}

/*
 * Checks how art ids map to resource names, then fetches the images through wxArtProvider as a
 * tool bar would. The second test needs the install prefix and the application name set first,
 * because the images are looked up below them.
 */
#include "ui/common/VPArtProvider.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/stdpaths.h>

TEST(VPArtProvider, ServesTheToolbarImagesOfItsTableOnly) {
    EXPECT_EQ("tb_zoomin", VPArtProvider::ResourceNameFor("wxART_PDFVIEW_ZOOM_IN", "wxART_TOOLBAR_C"));
    EXPECT_EQ("tb_page_dual_cover", VPArtProvider::ResourceNameFor("wxART_PDFVIEW_TWO_PAGES_COVER", "wxART_TOOLBAR_C"));
    EXPECT_EQ("tb_toc", VPArtProvider::ResourceNameFor(wxART_HELP_SIDE_PANEL, wxART_TOOLBAR));
    EXPECT_EQ("tb_left", VPArtProvider::ResourceNameFor(wxART_GO_BACK, wxART_TOOLBAR));
    // Both the id and the client must fit: a known id for a menu gives an empty name, as does an
    // unknown id for the tool bar.
    EXPECT_EQ("", VPArtProvider::ResourceNameFor(wxART_GO_BACK, wxART_MENU));
    EXPECT_EQ("", VPArtProvider::ResourceNameFor(wxART_FILE_OPEN, wxART_TOOLBAR));
}

TEST(VPArtProvider, GivesTheShippedImagesThroughTheToolkitsStack) {
    // The build tree is laid out as installed.
    wxStandardPaths::Get().SetInstallPrefix(QERA_BUILD_DIR);
    wxTheApp->SetAppName("QERA Player");
    // The toolkit takes ownership of the pushed provider, and Pop at the end deletes it.
    wxArtProvider::Push(new VPArtProvider);
    const char* const ids[] = {"wxART_PDFVIEW_ZOOM_IN",     "wxART_PDFVIEW_ZOOM_OUT",   "wxART_PDFVIEW_PAGE_FIT",
                               "wxART_PDFVIEW_PAGE_WIDTH",  "wxART_PDFVIEW_SINGLE_PAGE", "wxART_PDFVIEW_TWO_PAGES",
                               "wxART_PDFVIEW_TWO_PAGES_COVER", "wxART_PRINT",          "wxART_GO_UP",
                               "wxART_GO_DOWN",             "wxART_GO_BACK",             "wxART_GO_FORWARD",
                               "wxART_HELP_SIDE_PANEL"};
    for (const char* id : ids) {
        wxBitmap bitmap = wxArtProvider::GetBitmap(id, wxART_TOOLBAR);
        ASSERT_TRUE(bitmap.IsOk()) << id;
        EXPECT_EQ(2.0, bitmap.GetScaleFactor()) << id;
        // 24 logical units at scale 2 mean 48 x 48 pixels.
        EXPECT_EQ(wxSize(24, 24), bitmap.GetLogicalSize()) << id;
    }
    // Another id of the tool-bar client falls through to the toolkit's own art.
    EXPECT_TRUE(wxArtProvider::GetBitmap(wxART_FILE_OPEN, wxART_TOOLBAR).IsOk());
    wxArtProvider::Pop();
}

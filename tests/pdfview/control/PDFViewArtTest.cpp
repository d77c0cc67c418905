// The PDF view's tool images through the toolkit's art system, and the
// activity panel with its throbber.
#include "pdfview/control/PDFViewActivityPanel.h"
#include "pdfview/control/PDFViewArtProvider.h"
#include "support/desktop/WindowTestHelpers.h"

#include <gtest/gtest.h>

#include <wx/animate.h>
#include <wx/frame.h>
#include <wx/image.h>

using namespace QeraTest;

namespace {

// Answers the zoom-in image only, all red.
class FrontProvider : public wxArtProvider {
protected:
    wxBitmap CreateBitmap(const wxArtID& id, const wxArtClient&, const wxSize& size) override
    {
        if (id != wxART_PDFVIEW_ZOOM_IN)
            return wxNullBitmap;
        wxImage red(16, 16);
        red.SetRGB(wxRect(0, 0, 16, 16), 255, 0, 0);
        return wxBitmap(red);
    }
};

bool isRed(const wxBitmap& bitmap)
{
    const wxImage image = bitmap.ConvertToImage();
    return image.IsOk() && image.GetRed(8, 8) == 255 && image.GetGreen(8, 8) == 0;
}

// The provider's own answer, before the toolkit scales it to the size asked.
class Direct : public wxPDFViewArtProvider {
public:
    using wxPDFViewArtProvider::CreateBitmap;
};

const wxArtID IDS[] = {wxART_PDFVIEW_PAGE_FIT,    wxART_PDFVIEW_PAGE_WIDTH,       wxART_PDFVIEW_SINGLE_PAGE,
                       wxART_PDFVIEW_TWO_PAGES,   wxART_PDFVIEW_TWO_PAGES_COVER, wxART_PDFVIEW_ZOOM_IN,
                       wxART_PDFVIEW_ZOOM_OUT};

} // namespace

TEST(PDFViewArt, EveryToolImageAtEverySize)
{
    Direct provider;
    // The images decode in a program that installed no image handlers.
    wxImage::RemoveHandler("PNG file");
    struct Case {
        wxArtClient client;
        wxSize asked;
        wxSize answered; // wxDefaultSize: the client's native size, 16 or 24 without one
    };
    const Case cases[] = {
        {wxART_TOOLBAR, wxSize(16, 16), wxSize(16, 16)}, {wxART_TOOLBAR, wxSize(24, 24), wxSize(24, 24)},
        {wxART_OTHER, wxSize(20, 20), wxSize(24, 24)},   {wxART_OTHER, wxSize(32, 32), wxSize(24, 24)},
        {wxART_OTHER, wxSize(16, 24), wxSize(24, 24)},   {wxART_MENU, wxDefaultSize, wxDefaultSize},
        {wxART_BUTTON, wxDefaultSize, wxDefaultSize},    {wxART_TOOLBAR, wxDefaultSize, wxDefaultSize},
        {wxART_OTHER, wxDefaultSize, wxDefaultSize},     {"qera-client_C", wxDefaultSize, wxDefaultSize},
    };
    for (const wxArtID& id : IDS)
        for (const Case& c : cases) {
            wxSize expected = c.answered;
            if (expected == wxDefaultSize) {
                expected = wxArtProvider::GetNativeSizeHint(c.client);
                if (expected == wxDefaultSize)
                    expected = c.client == wxART_MENU || c.client == wxART_BUTTON ? wxSize(16, 16) : wxSize(24, 24);
            }
            const wxBitmap bitmap = provider.CreateBitmap(id, c.client, c.asked);
            ASSERT_TRUE(bitmap.IsOk()) << id << " " << c.client;
            EXPECT_EQ(bitmap.GetSize(), expected) << id << " " << c.client << " " << c.asked.x;
            // Drawn, not blank: some pixels are opaque and some are not.
            const wxImage image = bitmap.ConvertToImage();
            ASSERT_TRUE(image.HasAlpha()) << id;
            int opaque = 0;
            for (int y = 0; y < image.GetHeight(); ++y)
                for (int x = 0; x < image.GetWidth(); ++x)
                    opaque += image.GetAlpha(x, y) > 128;
            EXPECT_GT(opaque, 0) << id;
            EXPECT_LT(opaque, image.GetWidth() * image.GetHeight()) << id;
        }
    EXPECT_FALSE(provider.CreateBitmap("wxART_PDFVIEW_NOT_THERE", wxART_TOOLBAR, wxSize(16, 16)).IsOk());
}

TEST(PDFViewArt, ProvidersPushedLaterAreAskedFirst)
{
    EXPECT_FALSE(wxArtProvider::GetBitmap(wxART_PDFVIEW_ZOOM_OUT, wxART_TOOLBAR, wxSize(16, 16)).IsOk());
    wxPDFViewArtProvider::Initialize();
    wxPDFViewArtProvider::Initialize();
    auto* front = new FrontProvider;
    wxArtProvider::Push(front);
    EXPECT_TRUE(isRed(wxArtProvider::GetBitmap(wxART_PDFVIEW_ZOOM_IN, wxART_TOOLBAR, wxSize(16, 16))));
    const wxBitmap zoomOut = wxArtProvider::GetBitmap(wxART_PDFVIEW_ZOOM_OUT, wxART_TOOLBAR, wxSize(16, 16));
    EXPECT_TRUE(zoomOut.IsOk());
    EXPECT_FALSE(isRed(zoomOut));
    wxArtProvider::Delete(front);
    const wxBitmap zoomIn = wxArtProvider::GetBitmap(wxART_PDFVIEW_ZOOM_IN, wxART_TOOLBAR, wxSize(16, 16));
    EXPECT_TRUE(zoomIn.IsOk());
    EXPECT_FALSE(isRed(zoomIn));
}

TEST(PDFViewActivityPanel, AThrobberAndALiteralText)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "activity", wxDefaultPosition, wxSize(400, 300));
    auto* ground = new wxWindow(frame, wxID_ANY);
    auto* panel = new wxPDFViewActivityPanel(ground, wxID_ANY, wxPoint(10, 10));
    ASSERT_TRUE(showAndWait(frame));
    const wxAnimation animation = panel->GetAnimationCtrl()->GetAnimation();
    ASSERT_TRUE(animation.IsOk());
    EXPECT_EQ(animation.GetSize(), wxSize(31, 31));
    EXPECT_TRUE(panel->GetAnimationCtrl()->IsPlaying());
    EXPECT_EQ(panel->GetBackgroundColour(), wxColour(110, 110, 110));
    EXPECT_EQ(panel->GetText(), "Processing...");

    const int before = panel->GetSize().x;
    panel->SetText("Searching A & B and a longer text");
    EXPECT_EQ(panel->GetText(), "Searching A & B and a longer text");
    // The panel grows to fit the text.
    EXPECT_GT(panel->GetSize().x, before);
    frame->Destroy();
    pumpEvents();
}

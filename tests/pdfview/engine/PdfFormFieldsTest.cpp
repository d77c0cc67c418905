// Form fields through the bridge: typing into a text field and ticking a
// check box change the rendering and the values qpdf reads from the saved
// document.
#include "pdfview/PdfFixtures.h"
#include "pdfview/engine/PdfDocument.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace QeraPdf;
using namespace QeraTest;

namespace {

size_t inkPixels(const PdfBitmap& b, int x0, int y0, int x1, int y1)
{
    size_t n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += b.pixels[size_t(y) * size_t(b.stride) + size_t(x) * 3] < 128;
    return n;
}

} // namespace

TEST(PdfFormFields, TypedTextAndTicksReachTheRenderingAndTheSavedDocument)
{
    auto r = PdfDocument::load(std::make_shared<std::istringstream>(formDocument()));
    ASSERT_TRUE(r.document) << r.detail;
    auto page = r.document->loadPage(0);
    const auto widgets = page->widgets();
    ASSERT_EQ(widgets.size(), 2u);
    EXPECT_EQ(widgets[0].type, PdfWidget::WIDGET_TEXT);
    EXPECT_EQ(widgets[0].name, "name");
    EXPECT_EQ(widgets[1].type, PdfWidget::WIDGET_CHECKBOX);
    EXPECT_EQ(widgets[1].value, "Off");
    // Hit tests in page space (y downwards): the text field spans 40..80.
    EXPECT_EQ(page->widgetAt(PdfPoint{100, 60}), 0);
    EXPECT_EQ(page->widgetAt(PdfPoint{30, 150}), 1);
    EXPECT_EQ(page->widgetAt(PdfPoint{200, 190}), -1);

    const PdfBitmap before = page->render(300, 200);
    EXPECT_EQ(inkPixels(before, 20, 40, 280, 80), 0u);
    EXPECT_EQ(inkPixels(before, 20, 140, 40, 160), 0u);
    ASSERT_TRUE(page->setWidgetText(0, "Hello"));
    ASSERT_TRUE(page->toggleWidget(1));
    EXPECT_FALSE(page->setWidgetText(1, "no"));
    EXPECT_FALSE(page->toggleWidget(0));
    const PdfBitmap after = page->render(300, 200);
    EXPECT_GT(inkPixels(after, 20, 40, 280, 80), 50u);
    EXPECT_GT(inkPixels(after, 20, 140, 40, 160), 50u);
    EXPECT_EQ(page->widgets()[0].value, "Hello");

    TempDir dir;
    {
        std::ofstream out(dir.file("saved.pdf"), std::ios::binary);
        ASSERT_TRUE(r.document->save(out));
    }
    peer("qpdf --check " + shellQuote(dir.file("saved.pdf")));
    const std::string json = peer("qpdf --json --json-key=acroform " + shellQuote(dir.file("saved.pdf")));
    // JSON version 2 marks text strings with "u:".
    EXPECT_NE(json.find("\"value\": \"u:Hello\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"value\": \"/Yes\""), std::string::npos) << json;
    // pdftotext reads the typed text from the saved appearance.
    EXPECT_NE(peer("pdftotext " + shellQuote(dir.file("saved.pdf")) + " -").find("Hello"), std::string::npos);
}

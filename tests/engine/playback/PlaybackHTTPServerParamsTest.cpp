#include "playback/PlaybackHTTPServerParams.h"

#include "library/ContentManager.h"

#include <gtest/gtest.h>

using YEX::ContentItem;
using YEX::PlaybackHTTPServerParams;

TEST(PlaybackHTTPServerParamsTest, PlayURLFollowsTheContentType) {
    struct Case {
        ContentItem::ContentType type;
        YEX::ContentItemDataAccessType access;
        std::string suffix;
    };
    const Case cases[] = {
        {ContentItem::CT_AUDIO_COLLECTION, YEX::CIDAT_FILE, "/play.mp3"},
        {ContentItem::CT_PACKAGE, YEX::CIDAT_DEFAULT, "/"},
        {ContentItem::CT_EPUB, YEX::CIDAT_FILE, "/"},
        {ContentItem::CT_DVD, YEX::CIDAT_FILE, "/play.velldvd"},
        {ContentItem::CT_DVD, YEX::CIDAT_DEFAULT, "/play.velldvd"},
        {ContentItem::CT_DVD, YEX::CIDAT_REMUX, "/play.mov"},
        {ContentItem::CT_MOVIE, YEX::CIDAT_DEFAULT, "/play.mov"},
        {ContentItem::CT_VIDEO_FILE, YEX::CIDAT_FILE, "/play.mov"},
        {ContentItem::CT_UNKNOWN, YEX::CIDAT_DEFAULT, "/play.mov"},
    };
    YEX::ContentManager manager;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        ContentItem item(&manager, YEX::URI(), c.type, false);
        PlaybackHTTPServerParams params(&item, c.access);
        EXPECT_EQ(params.getItem(), &item);
        EXPECT_EQ(params.getContentType(), c.type);
        EXPECT_EQ(params.getAccessType(), c.access);
        const std::string id = params.getRequestId();
        EXPECT_EQ(id.size(), 36u);
        EXPECT_EQ(params.getBaseURL(), "http://127.0.0.1:5359/" + id);
        EXPECT_EQ(params.getPlayURL(), params.getBaseURL() + c.suffix);
        params.setRequestId("fixed");
        EXPECT_EQ(params.getPlayURL(), "http://127.0.0.1:5359/fixed" + c.suffix);
        EXPECT_TRUE(params.memoryFiles().empty());
        EXPECT_EQ(params.getPresetStream(), nullptr);
        EXPECT_EQ(params.getDownload(), nullptr);
        EXPECT_TRUE(params.getPackageFile().empty());
    }
    ContentItem item(&manager, YEX::URI(), ContentItem::CT_MOVIE, false);
    PlaybackHTTPServerParams a(&item, YEX::CIDAT_DEFAULT);
    PlaybackHTTPServerParams b(&item, YEX::CIDAT_DEFAULT);
    EXPECT_NE(a.getRequestId(), b.getRequestId());
    EXPECT_THROW(a.initFileInformation(), Poco::NotImplementedException);
}

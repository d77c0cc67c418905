// The remux stream over titles of the H.264/AAC twins of the disc corpus:
// its bytes against the remuxer's own reads, the header cache's bounds,
// the movie's properties, and a package that fails under the remuxer.
#include "support/DiscCorpus.h"
#include "support/DiscLibrary.h"
#include "support/TestSupport.h"

#include "playback/RemuxStream.h"
#include "playback/RemuxStreamCache.h"

#include "library/item/ContentItem.h"

#include "discmedia/CVellToMP4.h"
#include "discmedia/CZIPFile.h"

#include <Poco/Exception.h>
#include <Poco/Net/NameValueCollection.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace QeraTest;
using YEX::RemuxStream;
using YEX::RemuxStreamCache;

namespace {

// A title of a twin package, remuxed by a remuxer of the test's own.
struct Title {
    CZIPFile zip;
    CVellToMP4 remuxer;

    Title(const std::string& disc, int title) {
        EXPECT_TRUE(zip.OpenFile(h264Package(disc).c_str())) << disc;
        EXPECT_TRUE(remuxer.OpenVellFile(&zip));
        EXPECT_TRUE(remuxer.ConvertTitle(title, 0)) << remuxer.GetError();
        EXPECT_TRUE(remuxer.SetParameter(0, 0, 0)) << remuxer.GetError();
    }

    // The bytes at position as the remuxer itself reads them.
    std::string bytes(unsigned position, unsigned length) {
        std::string out(length, '\0');
        unsigned done = 0;
        while (done < length) {
            const int n = remuxer.Read(reinterpret_cast<unsigned char*>(&out[done]), position + done,
                                       static_cast<int>(length - done));
            if (n <= 0) {
                ADD_FAILURE() << "the remuxer read " << n << " at " << position + done;
                out.resize(done);
                break;
            }
            done += static_cast<unsigned>(n);
        }
        return out;
    }
};

std::string readAt(std::istream& in, std::streamoff position, std::streamsize length) {
    std::string out(static_cast<size_t>(length), '\0');
    in.clear();
    in.seekg(position);
    in.read(&out[0], length);
    out.resize(static_cast<size_t>(in.gcount()));
    return out;
}

} // namespace

TEST(RemuxStream, ReadsAndSeeksGiveTheRemuxersBytes) {
    // The stream built from the package, with a remuxer of its own, read
    // whole in odd pieces and at random windows (from before the padding
    // box to the end of the file), against a remuxer of the test's.
    struct Case {
        std::string disc;
        int title;
        int audio;
    };
    const Case cases[] = {{"commands", 1, 1}, {"chapters-ntsc", 3, 0}, {"firstplay-menu", -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disc + " title " + std::to_string(c.title));
        CZIPFile zip;
        ASSERT_TRUE(zip.OpenFile(h264Package(c.disc).c_str()));
        CVellToMP4 reference;
        ASSERT_TRUE(reference.OpenVellFile(&zip));
        ASSERT_TRUE(reference.ConvertTitle(c.title, 0));
        ASSERT_TRUE(reference.SetParameter(c.audio, 0, 0));
        const unsigned length = reference.GetFileLen();

        RemuxStream stream(new std::ifstream(h264Package(c.disc), std::ios::binary), true, c.title, c.audio, 0);
        ASSERT_TRUE(stream.rdbuf()->isPrepared());
        stream.seekg(0, std::ios::end);
        ASSERT_EQ(static_cast<unsigned>(stream.tellg()), length);
        stream.seekg(0);

        std::string whole;
        std::vector<char> piece(40009);
        while (stream.read(piece.data(), static_cast<std::streamsize>(piece.size())) || stream.gcount() > 0) {
            whole.append(piece.data(), static_cast<size_t>(stream.gcount()));
        }
        ASSERT_EQ(whole.size(), length);
        std::vector<unsigned char> expected(length);
        for (unsigned at = 0; at < length;) {
            const int n = reference.Read(expected.data() + at, at, static_cast<int>(std::min(length - at, 1u << 20)));
            ASSERT_GT(n, 0) << at;
            at += static_cast<unsigned>(n);
        }
        EXPECT_TRUE(std::equal(whole.begin(), whole.end(), expected.begin(), [](char a, unsigned char b) {
            return static_cast<unsigned char>(a) == b;
        }));

        std::mt19937 random(7);
        std::uniform_int_distribution<unsigned> start(16000000, length - 1);
        std::uniform_int_distribution<unsigned> size(1, 100000);
        for (int i = 0; i < 40; ++i) {
            const unsigned p = start(random);
            const unsigned n = std::min(size(random), length - p);
            EXPECT_EQ(readAt(stream, p, n), whole.substr(p, n)) << p << "+" << n;
        }
        // The end of the file reads nothing.
        EXPECT_EQ(readAt(stream, length, 10), "");
    }
}

TEST(RemuxStream, TheCacheHoldsTheFileStartOnlyWhenMoovIsLongEnough) {
    Title t("commands", 1);
    int beforeMoov = 0, moov = 0, endOfMoov = 0, free = 0;
    t.remuxer.GetHeaderSizes(beforeMoov, moov, endOfMoov, free);
    ASSERT_LT(moov, 32768) << "the corpus titles are short";
    // Below the least length nothing is cached; at it exactly that many
    // bytes from the file's start.
    EXPECT_EQ(RemuxStreamCache(&t.remuxer).cachedLength(), 0u);
    EXPECT_EQ(RemuxStreamCache(&t.remuxer, static_cast<Poco::UInt32>(moov) + 1).cachedLength(), 0u);
    const RemuxStreamCache cache(&t.remuxer, static_cast<Poco::UInt32>(moov));
    EXPECT_EQ(cache.cachedLength(), static_cast<Poco::UInt32>(moov));
    EXPECT_EQ(cache.paddingStart(), endOfMoov + 8);
    EXPECT_EQ(cache.paddingLength(), free - 8);
}

TEST(RemuxStream, TheCacheAnswersBeforeItsLengthAndStrictlyInsideThePadding) {
    Title t("commands", 1);
    int beforeMoov = 0, moov = 0, endOfMoov = 0, free = 0;
    t.remuxer.GetHeaderSizes(beforeMoov, moov, endOfMoov, free);
    const RemuxStreamCache cache(&t.remuxer, static_cast<Poco::UInt32>(moov));
    const unsigned cached = cache.cachedLength();
    const unsigned pad = static_cast<unsigned>(cache.paddingStart());
    const unsigned padLength = static_cast<unsigned>(cache.paddingLength());
    struct Case {
        const char* what;
        unsigned position;
        unsigned length;
        bool answered;
    };
    const Case cases[] = {
        {"the whole cache but its last byte", 0, cached - 1, true},
        {"ending one byte before the cached length", cached - 101, 100, true},
        {"ending at the cached length", cached - 100, 100, false},
        {"beginning at the cached length", cached, 100, false},
        {"at the first payload byte", pad, 100, false},
        {"one byte into the payload", pad + 1, 100, true},
        {"inside the payload up to its last byte but one", pad + 1, padLength - 2, true},
        {"up to the payload's end", pad + 1, padLength - 1, false},
        {"across the mdat head", pad + padLength - 50, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string got(c.length, '\x55');
        EXPECT_EQ(cache.read(&got[0], c.position, c.length), c.answered);
        if (c.answered) {
            EXPECT_TRUE(got == t.bytes(c.position, c.length));
        } else {
            EXPECT_EQ(got, std::string(c.length, '\x55')) << "nothing written";
        }
    }

    // The stream over the remuxer with the cache set reads the same bytes
    // as the remuxer on both sides of every bound.
    RemuxStream stream(&t.remuxer);
    stream.rdbuf()->setCache(const_cast<RemuxStreamCache*>(&cache));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const unsigned length = std::min(c.length, 200000u);
        EXPECT_TRUE(readAt(stream, c.position, length) == t.bytes(c.position, length));
    }
}

TEST(RemuxStream, VideoPropertiesOfAFourByThreeTitleWithTwoLanguages) {
    RemuxStream stream(new std::ifstream(h264Package("commands"), std::ios::binary), true, 2, 0, 0);
    Poco::Net::NameValueCollection properties;
    properties.set("title", "7");
    stream.rdbuf()->getVideoProperties(properties);
    EXPECT_FALSE(properties.has("VideoIsWidescreen"));
    EXPECT_EQ(properties.get("VideoTitleCount"), "2");
    EXPECT_EQ(properties.get("title"), "2");
    EXPECT_EQ(properties.get("AudioStreamCount"), "2");
    EXPECT_EQ(properties.get("Audio0Lang"), "en");
    EXPECT_EQ(properties.get("Audio1Lang"), "de");
    // A title without language codes gives empty values.
    RemuxStream plain(new std::ifstream(h264Package("angles"), std::ios::binary), true, 1, 0, 0);
    Poco::Net::NameValueCollection other;
    plain.rdbuf()->getVideoProperties(other);
    EXPECT_EQ(other.get("AudioStreamCount"), "1");
    EXPECT_TRUE(other.has("Audio0Lang"));
    EXPECT_EQ(other.get("Audio0Lang"), "");
}

TEST(RemuxStream, APackageThatCannotBeReadFailsTheReadInsteadOfGivingOtherBytes) {
    // The package's bytes disappear under the remuxer after it has built
    // the movie (a file cut, a download that failed): a read of the video
    // reaches the reader as an error, not as zeros or a short success.
    const std::string package = readFile(h264Package("commands"));
    auto* source = new std::stringstream(package);
    RemuxStream stream(source, true, 1, 0, 0);
    ASSERT_TRUE(stream.rdbuf()->isPrepared());
    const std::string header = readAt(stream, 0, 4096);
    ASSERT_EQ(header.size(), 4096u);
    source->str(std::string());
    stream.exceptions(std::ios::badbit);
    stream.clear();
    // The first bytes of the video, just past the header.
    stream.seekg(16777216 + 16);
    std::string buffer(1000, '\0');
    EXPECT_THROW(stream.read(&buffer[0], 1000), Poco::IOException);
}

TEST(RemuxStream, AMissingTitleOrPackageGivesAnEmptyStream) {
    RemuxStream missingTitle(new std::ifstream(h264Package("commands"), std::ios::binary), true, 9, 0, 0);
    EXPECT_FALSE(missingTitle.rdbuf()->isPrepared());
    RemuxStream notAPackage(new std::istringstream("no package"), true, 1, 0, 0);
    EXPECT_FALSE(notAPackage.rdbuf()->isPrepared());
    for (RemuxStream* s : {&missingTitle, &notAPackage}) {
        s->seekg(0, std::ios::end);
        EXPECT_EQ(s->tellg(), 0);
        s->seekg(0);
        char c = 0;
        EXPECT_FALSE(s->read(&c, 1));
    }
}

TEST(RemuxStream, TheItemsRemuxedAccessOpensTheTitleAndStreamsOfItsProperties) {
    RemuxStream::install();
    DiscLibrary lib({"commands"}, true);
    YEX::ContentItem* item = lib.item("commands");
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->getContentType(), YEX::ContentItem::CT_DVD);
    struct Case {
        const char* what;
        std::string title;
        std::string audio;
        int remuxedTitle;
        int remuxedAudio;
    };
    const Case cases[] = {
        {"title 2 with the second audio stream first", "2", "1", 2, 1},
        {"no values: the main title", "", "", 0, 0},
        {"values that are no numbers keep the defaults", "two", "x", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Poco::Net::NameValueCollection properties;
        if (!c.title.empty()) {
            properties.set(YEX::ContentItem::DP_TITLE, c.title);
            properties.set(YEX::ContentItem::DP_AUDIOSTREAM, c.audio);
        }
        std::unique_ptr<std::istream> stream(item->open(YEX::CIDAT_REMUX, &properties));
        ASSERT_NE(stream, nullptr);
        CVellToMP4 check;
        CZIPFile zip;
        ASSERT_TRUE(zip.OpenFile(h264Package("commands").c_str()));
        check.OpenVellFile(&zip);
        check.ConvertTitle(c.remuxedTitle, 0);
        check.SetParameter(c.remuxedAudio, 0, 0);
        EXPECT_EQ(properties.get("title"), std::to_string(check.GetCurrentTitle()));
        EXPECT_EQ(properties.get("AudioStreamCount"), "2");
        stream->seekg(0, std::ios::end);
        EXPECT_EQ(static_cast<unsigned>(stream->tellg()), check.GetFileLen());
        // The header names the first audio track's language, the video
        // follows it.
        const unsigned at = 16777216 - 5000;
        std::string bytes(10000, '\0');
        ASSERT_EQ(check.Read(reinterpret_cast<unsigned char*>(&bytes[0]), 0, 10000), 10000);
        EXPECT_TRUE(readAt(*stream, 0, 10000) == bytes);
        ASSERT_EQ(check.Read(reinterpret_cast<unsigned char*>(&bytes[0]), at, 10000), 10000);
        EXPECT_TRUE(readAt(*stream, at, 10000) == bytes);
    }
    // Without properties the main title; another type has no remuxed data.
    std::unique_ptr<std::istream> plain(item->open(YEX::CIDAT_REMUX));
    ASSERT_NE(plain, nullptr);
    plain->seekg(0, std::ios::end);
    EXPECT_GT(plain->tellg(), 16777216);
    YEX::ContentItem movie(&lib.manager, fileURI(h264Package("commands")), YEX::ContentItem::CT_MOVIE, false);
    EXPECT_EQ(movie.open(YEX::CIDAT_REMUX), nullptr);
}

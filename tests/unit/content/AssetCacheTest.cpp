/*
 * Runs the asset cache against real files in a temporary folder and a scripted HTTP client,
 * checking names, expiry, batches, retries, the index, sprites and deletion. A test scripts its
 * answers, enqueues a batch, runs frames until the finish callback arrives, and then looks at the
 * cache object, the folder and the recorded errors. The cache is a singleton that lives in the
 * engine world: once its scene object is destroyed or the world is reset, the next Instance() call
 * builds a new one from the index on disk. Time is the fixture's now, so entries age when a test
 * moves that value.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "ContentHostFixture.h"
#include "content/AssetCache.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutGroup.h"
#include "json/Json.h"

namespace Orvanta::Helpers {
namespace {

using namespace std::chrono_literals;
using Platform::Http::FakeAnswer;
using Platform::Http::TransportError;
using Testing::ContentHostFixture;

class AssetCacheTest : public ContentHostFixture {
protected:
    // Runs frames until the batch has finished; returns its flag.
    std::optional<bool> Download(std::map<std::string, Asset> files) {
        // Stays empty until the finish callback sets it. A batch that never finishes therefore
        // returns an empty optional, which compares unequal to both true and false, so the
        // caller's check fails.
        std::optional<bool> result;
        // A batch of fresh files calls back inside this call; otherwise the callback comes from
        // one of the frames run below.
        AssetCache::Instance().EnqueueResAndWait(files, [&](bool ok) { result = ok; });
        Engine::World::RunUntil([&] { return result.has_value(); }, 10);
        return result;
    }
    // The default "M" selects the digest of the address as file name, while an empty name selects
    // the last segment of the address.
    std::optional<bool> DownloadOne(const std::string& url, const std::string& forceName = "M",
                                    int expiry = EXPIRATION_DEFAULT) {
        // The address serves as the key too, so tests can look the entry up by the same string
        // they downloaded.
        return Download({{url, Asset::Create(url, expiry, MeshType::FullRect, forceName)}});
    }
    // Counts every attempt at exactly this address since the last ClearSent, retries included.
    size_t SentTo(const std::string& url) const {
        return static_cast<size_t>(std::count_if(http.Sent().begin(), http.Sent().end(),
                                                 [&](const auto& r) { return r.url == url; }));
    }
};

TEST_F(AssetCacheTest, LocalFileNamesAreDigestsOrPlainNames) {
    const std::string url = "http://cdn.example/stories/12/cover.png?v=3";
    const std::string digest = AssetCache::GenMD5(url);
    EXPECT_EQ(AssetCache::GenMD5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(digest.size(), 32U);
    struct Case {
        std::string url;
        // "M" asks for the digest, an empty string for the last path segment, and any other text
        // is itself the wanted name. For the empty one, "cover.png?v=3" loses its query and gives
        // "cover.png".
        std::string force;
        std::string expected;
    } cases[] = {
        {url, "M", digest},
        {url, "", "cover.png"},
        {url, "book.png", "book.png"},
        // Names that could leave the cache folder or clobber its index fall back to the digest.
        {url, "../x", digest},
        {url, "a/b", digest},
        {url, "..", digest},
        {url, ".", digest},
        {url, "a\\b", digest},
        {url, std::string("a\nb"), digest},
        {url, std::string(AssetCache::MAX_LOCAL_NAME_LENGTH + 1, 'a'), digest},
        {url, "cached_files", digest},
        {"http://cdn.example/stories/", "", AssetCache::GenMD5("http://cdn.example/stories/")},
        {"http://cdn.example/a/..", "", AssetCache::GenMD5("http://cdn.example/a/..")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AssetCache::GetLocalFileName(c.url, c.force), c.expected) << c.url << " / " << c.force;
    }
}

TEST_F(AssetCacheTest, CreateAppliesTheDefaultAndThumbnailExpiries) {
    // The default marker is already turned into 30 days when the asset is created, so the stored
    // entry holds a real number of days.
    EXPECT_EQ(Asset::Create("http://x/a.png").expirationDays, 30);
    EXPECT_EQ(Asset::Create("http://x/a.png", EXPIRATION_NEVER).expirationDays, EXPIRATION_NEVER);
    // An address containing "thumb", in upper or lower case, gets 7 days whatever expiry was asked
    // for, even never; the next line shows the same for no-cache.
    EXPECT_EQ(Asset::Create("HTTP://X/COVER_THUMB.PNG", EXPIRATION_NEVER).expirationDays, 7);
    EXPECT_EQ(Asset::Create("http://x/thumb.jpg", EXPIRATION_NO_CACHE).expirationDays, 7);
    EXPECT_EQ(Asset::Create("", EXPIRATION_DEFAULT).expirationDays, 30);
    // The creation time comes from the host's clock, which stands still here, so exact equality
    // holds.
    EXPECT_EQ(Asset::Create("http://x/a.png").timeCreated, now);
}

// An entry is fresh while its age is strictly below the limit. With the default of 30 days, or 720
// h, an age of 719 h passes and 720 h does not; with 2 days the edge lies between 47 h and 48 h.
// Never ignores age, and no-cache is stale even at age zero.
TEST_F(AssetCacheTest, ExpiryRules) {
    http.Answer([](const auto&) { return true; }, FakeAnswer{.body = "IMG 4 4"});
    AssetCache& cache = AssetCache::Instance();
    struct Case {
        std::chrono::hours age;
        int expiry;
        bool fresh;
    } cases[] = {
        {29 * 24h, EXPIRATION_DEFAULT, true},
        {719h, EXPIRATION_DEFAULT, true},
        {720h, EXPIRATION_DEFAULT, false},
        {24h * 3650, EXPIRATION_NEVER, true},
        {0h, EXPIRATION_NO_CACHE, false},
        {47h, 2, true},
        {48h, 2, false},
    };
    const auto start = now;
    for (const auto& c : cases) {
        // The previous row moved the clock forward, so it is set back before downloading;
        // otherwise this entry would be stamped with the wrong creation time.
        now = start;
        // Expiry and age together make the address unique. The two rows of 2 days become "2-47"
        // and "2-48", so no row finds the entry of another.
        std::string url =
            "http://cdn.example/" + std::to_string(c.expiry) + "-" + std::to_string(c.age.count());
        ASSERT_EQ(DownloadOne(url, "M", c.expiry), true);
        // Ages the entry without waiting: its stored time stays at start while the clock moves on.
        now = start + c.age;
        EXPECT_EQ(cache.HasUpdatedValue(url), c.fresh) << c.expiry << " days at " << c.age.count() << " h";
    }
    EXPECT_FALSE(cache.HasUpdatedValue("never downloaded"));
}

TEST_F(AssetCacheTest, FreshBatchReportsAndFinishesAtOnce) {
    http.Answer([](const auto&) { return true; }, FakeAnswer{.body = "IMG 4 4"});
    ASSERT_EQ(DownloadOne("http://cdn.example/a.png"), true);
    // Forgets the request of the preparing download, so that the check below sees just what the
    // second batch sends.
    http.ClearSent();

    std::vector<std::tuple<std::string, int, int>> progress;
    std::optional<bool> finished;
    std::map<std::string, Asset> files{
        {"http://cdn.example/a.png", Asset::Create("http://cdn.example/a.png")}};
    AssetCache::Instance().EnqueueResAndWait(
        files, [&](bool ok) { finished = ok; },
        [&](const std::string& url, int done, int all) { progress.emplace_back(url, done, all); });
    // No frame has run since the enqueue, so both callbacks were made inside that call. Callers
    // must be ready for that.
    EXPECT_EQ(finished, true);
    ASSERT_EQ(progress.size(), 1U);
    // The opening report has an empty address and counts the downloads needed, not the files asked
    // for: one fresh file gives 0 of 0.
    EXPECT_EQ(progress[0], std::make_tuple(std::string(), 0, 0));
    EXPECT_TRUE(http.Sent().empty());
    EXPECT_EQ(AssetCache::Instance().PendingBatches(), 0U);

    // The file gone, or emptied by a power loss: the fresh entry no longer counts, it is downloaded again.
    std::filesystem::remove(CachePath(AssetCache::GenMD5("http://cdn.example/a.png")));
    // The index still lists the file as fresh, so this download shows that freshness also depends
    // on the file on disk.
    EXPECT_EQ(DownloadOne("http://cdn.example/a.png"), true);
    EXPECT_EQ(http.Sent().size(), 1U);
    // An empty file is treated like a missing one. The request count is not cleared in between, so
    // it goes from 1 to 2.
    std::filesystem::resize_file(CachePath(AssetCache::GenMD5("http://cdn.example/a.png")), 0);
    EXPECT_EQ(DownloadOne("http://cdn.example/a.png"), true);
    EXPECT_EQ(http.Sent().size(), 2U);
    // No temporary file is left beside the cached ones.
    for (const auto& entry : std::filesystem::directory_iterator(root / "data" / "res2")) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    }
}

TEST_F(AssetCacheTest, BatchWithOneFailureEndsFalseAfterAllDownloads) {
    // The general answer takes three polls and the missing file's answer one, so the failure
    // arrives while both good downloads are still under way.
    http.Answer([](const auto&) { return true; }, FakeAnswer{.body = "IMG 4 4", .pollsBeforeAnswer = 3});
    http.Answer("http://cdn.example/missing.png",
                FakeAnswer{.status = 404, .body = "no", .pollsBeforeAnswer = 1});
    std::map<std::string, Asset> files;
    for (const char* name : {"a.png", "missing.png", "b.png"}) {
        std::string url = std::string("http://cdn.example/") + name;
        files.emplace(url, Asset::Create(url));
    }
    std::vector<std::tuple<std::string, int, int>> progress;
    std::optional<bool> finished;
    // Counted apart from the flag, since a second call with the same value would otherwise go
    // unnoticed.
    int finishCalls = 0;
    AssetCache::Instance().EnqueueResAndWait(
        files,
        [&](bool ok) {
            finished = ok;
            ++finishCalls;
        },
        [&](const std::string& url, int done, int all) { progress.emplace_back(url, done, all); });
    ASSERT_EQ(progress.size(), 1U);
    // Made during the enqueue, before any frame: nothing done yet, three downloads to go.
    EXPECT_EQ(progress[0], std::make_tuple(std::string(), 0, 3));
    // Two frames are enough for the failure, which needs one poll, but not for the others, which
    // need three.
    Engine::World::RunFrames(2);
    EXPECT_FALSE(finished.has_value()) << "the failure must not end the batch early";
    Engine::World::RunUntil([&] { return finished.has_value(); }, 5);
    EXPECT_EQ(finished, false);
    EXPECT_EQ(finishCalls, 1);
    // Failures are not reported as progress; the two successes are.
    ASSERT_EQ(progress.size(), 3U);
    // The failed file counts as done although it gets no report of its own. The last success
    // therefore says 3 of 3, not 2 of 3.
    EXPECT_EQ(std::get<1>(progress.back()), 3);
    ASSERT_EQ(assetErrors.size(), 1U);
    // The fixture joins the two arguments of the error callback with " | "; the status line is the
    // second one.
    EXPECT_EQ(assetErrors[0], "Error loading asset: http://cdn.example/missing.png | HTTP/1.1 404");
    EXPECT_TRUE(AssetCache::Instance().HasFile("http://cdn.example/a.png"));
    // A failed download leaves no entry, so a later batch asks for the file again.
    EXPECT_FALSE(AssetCache::Instance().GetValue("http://cdn.example/missing.png").has_value());
}

// The two kinds of retry add up. A plain time-out makes 1 + 3 = 4 attempts, a TLS failure on https
// 1 + 1 = 2, and a time-out on https 1 + 1 + 3 = 5. A refused plain connection is not retried.
TEST_F(AssetCacheTest, RetriesHttpsOnceAndTimeoutsThreeTimes) {
    struct Case {
        std::string url;
        TransportError error;
        // The text matters as well as the error kind: "Connection timeout" with the kind Other is
        // still retried as a time-out.
        std::string text;
        size_t attempts;
    } cases[] = {
        {"https://cdn.example/tls.png", TransportError::Tls, "SSL connect error", 2},
        {"http://cdn.example/slow.png", TransportError::TimedOut, "Operation timed out after 60000 ms", 4},
        {"http://cdn.example/slow2.png", TransportError::Other, "Connection timeout", 4},
        {"https://cdn.example/slow.png", TransportError::TimedOut, "Operation timed out", 5},
        {"http://cdn.example/refused.png", TransportError::ConnectFailed, "Connection refused", 1},
    };
    for (const auto& c : cases) {
        // Scripted without a count, so each attempt at this address fails in the same way.
        http.Answer(c.url, FakeAnswer{.status = 0, .error = c.error, .errorText = c.text});
        EXPECT_EQ(DownloadOne(c.url), false) << c.url;
        EXPECT_EQ(SentTo(c.url), c.attempts) << c.url;
    }
    // A time-out that clears up on the third attempt ends well.
    const std::string url = "http://cdn.example/late.png";
    http.Answer(url, FakeAnswer{.body = "IMG 2 2"});
    // The answer added last is used first, for two attempts; after that the good answer above
    // applies. The third attempt succeeds, within the four allowed.
    http.Answer(url, FakeAnswer{.status = 0, .error = TransportError::TimedOut, .errorText = "timed out"}, 2);
    EXPECT_EQ(DownloadOne(url), true);
    EXPECT_EQ(SentTo(url), 3U);
}

TEST_F(AssetCacheTest, IndexIsOneJsonLineAndSurvivesARestart) {
    http.Answer([](const auto&) { return true; }, FakeAnswer{.body = "IMG 4 4"});
    ASSERT_EQ(
        Download({{"k1", Asset::Create("http://cdn.example/1.png")},
                  {"k2", Asset::Create("http://cdn.example/2.png", EXPIRATION_NEVER, MeshType::Tight)}}),
        true);
    std::string text = Testing::ReadFile(CachePath("cached_files"));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    // Together with the check above, this pins the format to a single line closed by its newline.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    // The ordered type keeps members as they stand in the file, which the comparison of member
    // names below relies on.
    auto index = Json::Parse<Json::Ordered>(text);
    ASSERT_TRUE(index && index->is_object());
    EXPECT_EQ(index->size(), 2U);
    const auto& k2 = (*index)["k2"];
    std::vector<std::string> members;
    for (auto it = k2.begin(); it != k2.end(); ++it) {
        members.push_back(it.key());
    }
    EXPECT_EQ(members, (std::vector<std::string>{"fileName", "timeCreated", "expirationDays",
                                                 "isAsStreamingAsset", "meshType"}));
    // The name on disk derives from the address, not from the key "k2".
    EXPECT_EQ(k2["fileName"], AssetCache::GenMD5("http://cdn.example/2.png"));
    // Never is stored as -1 and the tight mesh as 1. Index files on disk hold these numbers, so
    // changing the enum values would change the meaning of existing indexes.
    EXPECT_EQ(k2["expirationDays"], -1);
    EXPECT_EQ(k2["meshType"], 1);
    EXPECT_EQ(AssetCache::ParseTime(k2["timeCreated"].get<std::string>()), now);

    // A new cache object reads the same index.
    Engine::World::DestroyImmediate(&AssetCache::Instance().GetSceneObject());
    // Both entries must come from disk, because the object that held them in memory is gone.
    EXPECT_EQ(AssetCache::Instance().Items().size(), 2U);
    EXPECT_TRUE(AssetCache::Instance().HasUpdatedValue("k1"));
}

TEST_F(AssetCacheTest, UnreadableIndexReadsAsEmpty) {
    // Covers text that is no JSON, JSON that is no object, an empty file, and an object whose
    // entry is not itself an object.
    for (const char* text : {"not json", "[1,2]", "", "{\"k\":\"x\"}\n"}) {
        Testing::WriteFile(CachePath("cached_files"), text);
        // Drops the existing cache object, so that the next Instance() call has to read the file
        // just written.
        Engine::World::Reset();
        EXPECT_TRUE(AssetCache::Instance().Items().empty()) << text;
    }
}

TEST_F(AssetCacheTest, TimesRoundTripWithTheirOffset) {
    auto t = AssetCache::ParseTime("2019-08-25T23:20:00.5000000+02:00");
    ASSERT_TRUE(t);
    // 23:20:00.5 at an offset of +02:00 is 21:20:00.5 in UTC. The seven digits of the fraction are
    // read as a fraction of a second, so .5000000 equals .5.
    EXPECT_EQ(*t, std::chrono::sys_days{std::chrono::year{2019} / 8 / 25} + 21h + 20min + 500ms);
    EXPECT_EQ(AssetCache::ParseTime("2019-08-25T21:20:00.5Z"), t);
    EXPECT_EQ(AssetCache::ParseTime(AssetCache::FormatTime(*t)), t);
    // Text that is no time gives an empty optional instead of throwing.
    EXPECT_FALSE(AssetCache::ParseTime("yesterday"));
}

TEST_F(AssetCacheTest, HostileNamesStayInsideTheCacheFolder) {
    http.Answer([](const auto&) { return true; }, FakeAnswer{.body = "payload"});
    for (const std::string force : {"../x", "a/b", "..", "../../escape"}) {
        const std::string url = "http://cdn.example/" + force;
        // The download itself succeeds; the unsuitable name is replaced by the digest, not
        // refused.
        ASSERT_EQ(DownloadOne(url, force), true) << force;
        EXPECT_EQ(AssetCache::Instance().GetValue(url)->fileName, AssetCache::GenMD5(url));
        EXPECT_TRUE(std::filesystem::exists(CachePath(AssetCache::GenMD5(url))));
    }
    // From data/res2, "../x" would have landed in data/x and "../../escape" in the test's root,
    // while "a/b" would have made a folder "a" inside the cache.
    EXPECT_FALSE(std::filesystem::exists(root / "data" / "x"));
    EXPECT_FALSE(std::filesystem::exists(root / "escape"));
    EXPECT_FALSE(std::filesystem::exists(CachePath("a")));
    // The last segment of an address is used only when it is a plain name.
    ASSERT_EQ(DownloadOne("http://cdn.example/dir/plain.png", ""), true);
    EXPECT_TRUE(std::filesystem::exists(CachePath("plain.png")));
}

TEST_F(AssetCacheTest, PictureOfEightByEightIsRejectedReportedAndDeleted) {
    http.Answer("http://cdn.example/bad.png", FakeAnswer{.body = "IMG 8 8"});
    http.Answer("http://cdn.example/junk.png", FakeAnswer{.body = "<html>"});
    http.Answer("http://cdn.example/good.png", FakeAnswer{.body = "IMG 8 9"});
    AssetCache& cache = AssetCache::Instance();
    for (const char* url :
         {"http://cdn.example/bad.png", "http://cdn.example/junk.png", "http://cdn.example/good.png"}) {
        // Downloading does not look at the content. All three succeed here, and the bad ones show
        // up when they are loaded as pictures.
        ASSERT_EQ(DownloadOne(url), true);
    }
    EXPECT_EQ(cache.LoadImage("http://cdn.example/bad.png"), nullptr);
    ASSERT_EQ(softErrors.size(), 1U);
    EXPECT_EQ(softErrors[0],
              "AssetCache:LoadImage(III) | error loading texture from file, key: http://cdn.example/bad.png");
    // The failed load removes both the index entry and the file, so the next batch with this key
    // downloads it again.
    EXPECT_FALSE(cache.GetValue("http://cdn.example/bad.png"));
    EXPECT_FALSE(std::filesystem::exists(CachePath(AssetCache::GenMD5("http://cdn.example/bad.png"))));

    EXPECT_EQ(cache.LoadImage("http://cdn.example/junk.png"), nullptr);
    ASSERT_EQ(softErrors.size(), 2U);
    // The text after "Exception:" is the message set by the fixture's decoder. This path differs
    // from the 8 by 8 one, where decoding succeeds and the size is refused.
    EXPECT_TRUE(softErrors[1].starts_with("AssetCache:LoadImage(II) | Exception: not a picture"));
    EXPECT_FALSE(cache.GetValue("http://cdn.example/junk.png"));

    // One row more than 8 by 8 is accepted, so a single side of 8 is no reason to reject a
    // picture.
    auto good = cache.LoadImage("http://cdn.example/good.png");
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->Width(), 8);
    EXPECT_EQ(good->Height(), 9);
    // The index on disk no longer lists the deleted ones.
    auto index = Json::Parse(Testing::ReadFile(CachePath("cached_files")));
    // Of the three downloads just the good one is still listed, so each deletion was also written
    // to disk.
    ASSERT_TRUE(index);
    EXPECT_EQ(index->size(), 1U);
}

TEST_F(AssetCacheTest, PicturesLargerThanTheSharedBufferAreReadWhole) {
    std::string big = "IMG 3 5";
    // Pads with spaces past the buffer size. The test decoder reads just the leading "IMG 3 5", so
    // the picture stays 3 by 5 however long the file is.
    big.resize(AssetCache::BYTEBUFFER_SIZE + 1000, ' ');
    http.Answer("http://cdn.example/big.png", FakeAnswer{.body = big});
    ASSERT_EQ(DownloadOne("http://cdn.example/big.png"), true);
    auto picture = AssetCache::Instance().LoadImage("http://cdn.example/big.png");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Height(), 5);
}

TEST_F(AssetCacheTest, SpritesAreSharedByKeyWithReferenceCounts) {
    http.Answer([](const auto&) { return true; }, FakeAnswer{.body = "IMG 200 100"});
    ASSERT_EQ(DownloadOne("http://cdn.example/s.png"), true);
    AssetCache& cache = AssetCache::Instance();
    // Each load adds a reference to one shared sprite. The count runs 2 after both loads, 3 after
    // the explicit increment, 1 after two removals, and the last removal drops the entry.
    auto first = cache.LoadSprite("http://cdn.example/s.png");
    auto second = cache.LoadSprite("http://cdn.example/s.png");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->Pivot(), (Engine::Vec2{0.5f, 0.5f}));
    EXPECT_EQ(first->PixelsPerUnit(), 100.0f);
    EXPECT_EQ(first->Width(), 200);
    EXPECT_EQ(cache.Sprites().at("http://cdn.example/s.png").refCnt, 2);
    cache.IncRefCntSprite(first);
    cache.RemoveFromMemory(first);
    // A reference can be given back by key as well as by sprite; both lower the same count.
    cache.RemoveFromMemory("http://cdn.example/s.png");
    EXPECT_EQ(cache.Sprites().at("http://cdn.example/s.png").refCnt, 1);
    cache.RemoveFromMemory("http://cdn.example/s.png");
    EXPECT_TRUE(cache.Sprites().empty());

    Engine::SceneObject* object = Engine::World::CreateObject("Cover");
    auto* image = object->AddComponent<Engine::Image>();
    auto* keeper = object->AddComponent<Engine::AspectRatioFitter>();
    // Loading into an image also takes a reference, which must be given back by key when the image
    // is done with it.
    EXPECT_EQ(cache.LoadSpriteIntoImage(image, "http://cdn.example/s.png", nullptr, true), image->sprite);
    // The fitter on the same object receives width over height, here 200 / 100 = 2.
    EXPECT_FLOAT_EQ(keeper->AspectRatio(), 2.0f);
    EXPECT_EQ(cache.Sprites().at("http://cdn.example/s.png").refCnt, 1);
    cache.RemoveFromMemory("http://cdn.example/s.png");

    auto placeholder =
        std::make_shared<Engine::Sprite>(Engine::SpriteDef{.texture = Engine::Texture::Solid(2, 2, {})});
    // A key without an entry returns the placeholder itself, and without a placeholder a blank
    // sprite one pixel wide, so the caller need not handle null. Neither is counted in Sprites().
    EXPECT_EQ(cache.LoadSprite("unknown", placeholder), placeholder);
    auto blank = cache.LoadSprite("unknown");
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->Width(), 1);
    EXPECT_TRUE(cache.Sprites().empty());
}

TEST_F(AssetCacheTest, ReadsTextSizesAndPackagedEntries) {
    http.Answer("http://cdn.example/doc.json", FakeAnswer{.body = "{\"a\":1}"});
    http.Answer("http://cdn.example/error.json", FakeAnswer{.body = "<html>oops</html>"});
    ASSERT_EQ(DownloadOne("http://cdn.example/doc.json"), true);
    ASSERT_EQ(DownloadOne("http://cdn.example/error.json"), true);
    Testing::WriteFile(root / "packaged" / "GameAssets" / "intro.json", "packaged!");
    AssetCache& cache = AssetCache::Instance();
    // Packaged files are registered by key and found under GameAssets in the packaged root, with
    // no download and no index entry needed.
    cache.AddPackagedAsset("intro", "intro.json");

    EXPECT_EQ(cache.GetTextAsset("http://cdn.example/doc.json"), "{\"a\":1}");
    // The size is in bytes: {"a":1} has 7, and "packaged!" below has 9.
    EXPECT_EQ(cache.GetAssetSize("http://cdn.example/doc.json"), 7);
    // An HTML error page sent with a good status is cached and returned like any text, so the
    // reader has to run this check before parsing.
    EXPECT_TRUE(AssetCache::CheckIfNotValidJSON(*cache.GetTextAsset("http://cdn.example/error.json")));
    EXPECT_EQ(cache.GetTextAsset("intro"), "packaged!");
    EXPECT_EQ(cache.GetAssetSize("intro"), 9);
    EXPECT_TRUE(cache.HasFile("intro"));
    EXPECT_FALSE(cache.HasFile("none"));
    EXPECT_EQ(cache.GetAssetSize("none"), 0);
    EXPECT_FALSE(cache.GetTextAsset("none"));

    // Removes the file behind the cache's back. The three checks that follow must look at the
    // disk, since the entry alone would still claim the file exists.
    std::filesystem::remove(CachePath(AssetCache::GenMD5("http://cdn.example/doc.json")));
    EXPECT_FALSE(cache.HasFile("http://cdn.example/doc.json"));
    EXPECT_EQ(cache.GetAssetSize("http://cdn.example/doc.json"), 0);
    EXPECT_FALSE(cache.GetTextAsset("http://cdn.example/doc.json"));
}

TEST_F(AssetCacheTest, DeletionAndTotalDestruction) {
    http.Answer([](const auto&) { return true; }, FakeAnswer{.body = "IMG 4 4"});
    ASSERT_EQ(Download({{"a", Asset::Create("http://cdn.example/a.png")},
                        {"b", Asset::Create("http://cdn.example/b.png")},
                        {"c", Asset::Create("http://cdn.example/c.png")}}),
              true);
    AssetCache& cache = AssetCache::Instance();
    cache.LoadSprite("a");
    // The second argument also drops the sprite, although the load above still holds a reference
    // to it.
    cache.DeleteAsset("a", true);
    EXPECT_FALSE(std::filesystem::exists(CachePath(AssetCache::GenMD5("http://cdn.example/a.png"))));
    EXPECT_TRUE(cache.Sprites().empty());
    // The index is rewritten by the deletion itself, without waiting for a later save.
    EXPECT_EQ(Json::Parse(Testing::ReadFile(CachePath("cached_files")))->size(), 2U);

    // Two references are held on purpose: the total deletion clears sprites whatever their count.
    cache.LoadSprite("b");
    cache.LoadSprite("b");
    cache.TotalDestruction();
    EXPECT_TRUE(cache.Items().empty());
    EXPECT_TRUE(cache.Sprites().empty());
    // The index is written out empty, not removed, and keeps its closing newline.
    EXPECT_EQ(Testing::ReadFile(CachePath("cached_files")), "{}\n");
    EXPECT_FALSE(std::filesystem::exists(CachePath(AssetCache::GenMD5("http://cdn.example/c.png"))));
}

TEST_F(AssetCacheTest, RemoveAllFilesDeletesLinksWithoutFollowingThem) {
    // The answer needs 100 polls, so the request is still open when the files are removed.
    http.Answer([](const auto&) { return true; }, FakeAnswer{.body = "IMG 4 4", .pollsBeforeAnswer = 100});
    // Lies beside the data folder and is the target of both links. Following either link while
    // deleting would destroy keep.txt.
    const auto outside = root / "outside";
    Testing::WriteFile(outside / "keep.txt", "precious");
    Testing::WriteFile(root / "data" / "gameDataLocal.dat", "list");
    Testing::WriteFile(root / "data" / "res2" / "fr-FR.json", "{}");
    std::filesystem::create_directory_symlink(outside, root / "data" / "link-to-folder");
    std::filesystem::create_symlink(outside / "keep.txt", root / "data" / "res2" / "link-to-file");

    bool finished = false;
    AssetCache& cache = AssetCache::Instance();
    cache.EnqueueOneResAndWait("pending", "http://cdn.example/p.png", [&](bool) { finished = true; });
    cache.RemoveAllFiles();
    // Runs past the 100 polls, so a request that had survived would have answered by now.
    Engine::World::RunFrames(120);

    EXPECT_FALSE(finished) << "a download ended by RemoveAllFiles calls nobody back";

    // Account deletion from inside a batch's own progress callback.
    int calls = 0;
    std::map<std::string, Asset> files{{"x", Asset::Create("http://cdn.example/x.png")}};
    cache.EnqueueResAndWait(
        files, [&](bool) { finished = true; },
        [&](const std::string&, int, int) {
            ++calls;
            // Runs inside the opening report, while the enqueue call is still on the stack. The
            // batch disappears under it, and no further report or finish may follow.
            cache.RemoveAllFiles();
        });
    Engine::World::RunFrames(120);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(finished);

    // The data folder itself stays, emptied even of files the cache never wrote, such as
    // gameDataLocal.dat and fr-FR.json.
    EXPECT_TRUE(std::filesystem::is_empty(root / "data"));
    EXPECT_EQ(Testing::ReadFile(outside / "keep.txt"), "precious");
    EXPECT_TRUE(cache.Items().empty());
    EXPECT_EQ(http.Pending(), 0U);

    // The cache folder is made again for the next download.
    ASSERT_EQ(DownloadOne("http://cdn.example/after.png"), true);
    EXPECT_TRUE(std::filesystem::exists(CachePath(AssetCache::GenMD5("http://cdn.example/after.png"))));
}

TEST_F(AssetCacheTest, AFolderOfItsOwnHoldsTheCacheAndAccountDeletionEmptiesBoth) {
    Platform::DataFolder own(root / "cache");
    // Once set, this folder takes the place of the data folder for downloads and index alike.
    Host().cacheFolder = &own;
    struct Unset {  // the cache object goes while its folder is still there
        ~Unset() {
            Engine::World::Reset();
            Host().cacheFolder = nullptr;
        }
    } unset;
    // A file the cache does not own, placed in the data folder to show that account deletion
    // reaches there too.
    Testing::WriteFile(root / "data" / "res2" / "local_save.json", "{}");
    http.Answer([](const auto&) { return true; }, FakeAnswer{.body = "IMG 4 4"});
    ASSERT_EQ(DownloadOne("http://cdn.example/own.png"), true);

    const std::string name = AssetCache::GenMD5("http://cdn.example/own.png");
    EXPECT_TRUE(std::filesystem::is_regular_file(root / "cache" / "res2" / name));
    EXPECT_TRUE(std::filesystem::is_regular_file(root / "cache" / "res2" / "cached_files"));
    // Nothing may be written to the old place, neither the download nor the index.
    EXPECT_FALSE(std::filesystem::exists(CachePath(name)));
    EXPECT_FALSE(std::filesystem::exists(CachePath("cached_files")));
    EXPECT_NE(AssetCache::Instance().LoadImage("http://cdn.example/own.png"), nullptr);
    // A new cache object finds its index in its own folder.
    Engine::World::DestroyImmediate(&AssetCache::Instance().GetSceneObject());
    EXPECT_TRUE(AssetCache::Instance().HasUpdatedValue("http://cdn.example/own.png"));

    AssetCache::Instance().RemoveAllFiles();
    EXPECT_TRUE(std::filesystem::is_empty(root / "cache"));
    EXPECT_TRUE(std::filesystem::is_empty(root / "data"));
}

}  // namespace
}  // namespace Orvanta::Helpers

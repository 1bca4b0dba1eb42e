// The asset cache against the reference server over loopback: real HTTP, real files, on the fixed-step
// clock.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <thread>

#include "content/AssetCache.h"
#include "content/ContentHost.h"
#include "devserver/DevServer.h"
#include "engine/World.h"
#include "engine/backend_sdl/SdlBackend.h"
#include "json/Json.h"
#include "platform/DataFolder.h"
#include "platform/Settings.h"
#include "platform/http/CurlClient.h"

namespace Orvanta::Helpers {
namespace {

namespace fs = std::filesystem;

// --- a PNG writer (stored deflate blocks), enough for test pictures ---

uint32_t Crc(const std::string& bytes) {
    // CRC-32 as PNG uses it: the register starts with all bits set and is inverted on return, and
    // bits are taken lowest first, which is why the polynomial appears in its reversed form.
    uint32_t c = 0xFFFFFFFFU;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k) {
            // The subtraction turns the low bit into a mask: 1 gives all ones, 0 gives zero. The
            // polynomial is therefore mixed in just when the bit shifted out was set, with no
            // branch.
            c = (c >> 1) ^ (0xEDB88320U & (0U - (c & 1U)));
        }
    }
    return ~c;
}

// Appends the highest byte first, the order PNG wants for lengths, sizes and checksums: 16 becomes
// 00 00 00 10.
void Put32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((v >> shift) & 0xFF);
    }
}

// Builds a complete RGBA picture whose colours tell the position: red is x * 16, green is y * 16,
// blue is 0x80 and alpha is full. A decoded pixel can thus be checked by arithmetic. The values
// wrap at 16 pixels, so in a 32 pixel wide picture red starts again from 0 at x = 16.
std::string Png(int width, int height) {
    std::string raw;
    for (int y = 0; y < height; ++y) {
        // Each row of PNG data begins with a filter byte; 0 means the pixels follow unchanged.
        raw += '\0';
        for (int x = 0; x < width; ++x) {
            raw += std::string{static_cast<char>(x * 16), static_cast<char>(y * 16), '\x80', '\xff'};
        }
    }
    // The two-byte zlib header; stored blocks and the checksum of the raw bytes have to follow it.
    std::string z = "\x78\x01";
    // Adler-32 over the uncompressed rows: a is one plus the sum of the bytes, b is the sum of the
    // successive values of a, both modulo 65521. They are joined below with b in the upper half.
    uint32_t a = 1;
    uint32_t b = 0;
    for (unsigned char ch : raw) {
        a = (a + ch) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block has a 16-bit length, so longer data is cut into pieces of 65535 bytes. The
    // test for i == 0 gives even empty data one block, since a deflate stream needs a final one.
    for (size_t i = 0; i < raw.size() || i == 0; i += 65535) {
        size_t n = std::min<size_t>(65535, raw.size() - i);
        // Bit 0 marks the last block, and the zero type bits above it mean "stored". The rest of
        // the byte is padding, because the length has to start on a byte boundary.
        z += static_cast<char>(i + n >= raw.size() ? 1 : 0);
        // The length goes low byte first, unlike PNG's own numbers, followed by its complement. A
        // 16 by 16 picture has 16 * (1 + 64) = 1040 raw bytes, 0x0410, written as 10 04 EF FB.
        z += static_cast<char>(n & 0xFF);
        z += static_cast<char>(n >> 8);
        z += static_cast<char>(~n & 0xFF);
        z += static_cast<char>((~n >> 8) & 0xFF);
        z += raw.substr(i, n);
    }
    Put32(z, (b << 16) | a);
    // The length field counts the data alone, while the checksum covers the type and the data; a
    // decoder rejects the chunk if the two are mixed up.
    auto chunk = [](std::string& out, const std::string& type, const std::string& data) {
        Put32(out, static_cast<uint32_t>(data.size()));
        out += type + data;
        Put32(out, Crc(type + data));
    };
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    Put32(header, static_cast<uint32_t>(width));
    Put32(header, static_cast<uint32_t>(height));
    // Eight bits per channel, colour type 6 (RGBA), then the standard compression and filter
    // methods and no interlacing. The braces build the string from single characters, so the zero
    // bytes are kept.
    header += std::string{8, 6, 0, 0, 0};
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", "");
    return png;
}

// Makes the parent folders first and replaces a file already there. The stream is a temporary, so
// it is flushed and closed before the function returns and a reader started afterwards sees all
// the bytes.
void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Accepts and closes connections on a loopback port, counting them: an https address to it always fails.
class ClosingListener {
public:
    ClosingListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0, which lets the system choose a free one; getsockname then reads back
        // which it was. Test runs side by side do not compete for a fixed number.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        ::listen(fd_, 16);
        // The thread starts after listen, when the descriptor and port are set and no longer
        // change. What both threads touch later, the stop flag and the counter, is atomic.
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                // A wait of at most 20 ms, so that the loop looks at stop_ again even when nobody
                // connects; a plain accept would block and the destructor's join would hang.
                if (::poll(&p, 1, 20) > 0) {
                    int client = ::accept(fd_, nullptr, nullptr);
                    if (client >= 0) {
                        // Counted before the close, so a client that has seen its connection end
                        // finds it already in Accepted().
                        ++accepted_;
                        ::close(client);
                    }
                }
            }
        });
    }
    // The order matters: the thread is told to stop and joined before the descriptor is closed, so
    // it never polls a closed one.
    ~ClosingListener() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    int Port() const { return port_; }
    int Accepted() const { return accepted_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

// Gives each test its own folder tree, a server in the same process and a client polled from the
// world's frames. Host() is global and holds raw pointers to the members here, so SetUp fills it
// anew and TearDown empties it before the members go.
class AssetCacheServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::World::Reset();
        // The process id and the test name keep runs at the same time out of each other's folders.
        // What an earlier run left under the same name is removed next.
        root = fs::temp_directory_path() / ("orvanta-content-it-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        // The sizes matter to the tests: a.png is large enough to load as a sprite, while
        // eight.png has the 8 by 8 size that the cache refuses to load.
        WriteFile(root / "content" / "pics" / "a.png", Png(16, 16));
        WriteFile(root / "content" / "pics" / "b.png", Png(32, 8));
        WriteFile(root / "content" / "pics" / "c.png", Png(4, 4));
        WriteFile(root / "content" / "pics" / "eight.png", Png(8, 8));
        // The server wants at least one story beside the pictures.
        fs::copy(fs::path(ORVANTA_TEST_STORIES_DIR) / "01-signal-at-midnight", root / "content" / "story",
                 fs::copy_options::recursive);

        DevServer::Options options;
        options.admin = true;
        options.content = root / "content";
        server = std::make_unique<DevServer::Server>(options);
        std::string error;
        // A fatal failure here leaves SetUp, and GoogleTest then skips the test body but still
        // runs TearDown.
        ASSERT_TRUE(server->Start(&error)) << error;
        admin = std::make_unique<httplib::Client>("127.0.0.1", server->Port());

        data = std::make_unique<Platform::DataFolder>(root / "data");
        settings = std::make_unique<Platform::Settings>(root / "settings");
        // Starts from the defaults, so a setting changed by one test, such as the shorter download
        // time-out, does not reach the next.
        Host() = ContentHost{};
        Host().dataFolder = data.get();
        Host().settings = settings.get();
        Host().http = http.get();
        // Both kinds of report end in the same list, by their first argument alone. Tests compare
        // the whole list, which also catches reports that should not have been made.
        Host().sendAssetCacheError = [this](std::string_view type, std::optional<std::string_view>) {
            reports.emplace_back(type);
        };
        Host().sendSoftErrorInfo = [this](std::string_view kind, std::string_view) {
            reports.emplace_back(kind);
        };
        // Completions of the client run inside Poll, so this hook is what delivers finished
        // downloads during a frame. It captures the fixture, and TearDown resets the world before
        // it destroys the client.
        Engine::World::AddPhaseHook(Engine::Phase::HttpCompletions, [this] { http->Poll(); });
        // Pictures go through the real SDL decoder, so a test that loads one checks the downloaded
        // bytes and not just the presence of a file.
        Engine::SetImageDecoder(
            [](std::span<const uint8_t> bytes, Engine::DecodedImage& out, std::string& why) {
                return Engine::SdlBackend::Decode(bytes.data(), bytes.size(), out.width, out.height,
                                                  out.pixels, why);
            });
    }
    // Takes things down from the user to the used: the world with its hook, the host's pointers
    // and callbacks, the client, the server, and last the files they worked on.
    void TearDown() override {
        Engine::World::Reset();
        Host() = ContentHost{};
        http.reset();
        server.reset();
        fs::remove_all(root);
    }

    std::string Url(const std::string& name) const { return server->RootUrl() + "content/pics/" + name; }

    // Runs frames until the batch ends (the HTTP client works in real time meanwhile).
    std::optional<bool> Download(const std::map<std::string, Asset>& files, int* progressCalls = nullptr) {
        // Empty until the finish callback runs. A batch that never ends returns an empty value,
        // which equals neither true nor false, so a caller expecting either one fails.
        std::optional<bool> result;
        int finishCalls = 0;
        AssetCache::Instance().EnqueueResAndWait(
            files,
            [&](bool ok) {
                result = ok;
                ++finishCalls;
            },
            [&](const std::string&, int, int) {
                if (progressCalls != nullptr) {
                    ++*progressCalls;
                }
            });
        // A batch answered from the cache finishes inside the call above, and then the condition
        // already holds here.
        Engine::World::RunUntil([&] { return result.has_value(); }, 1e6);
        // Catches a batch reported twice as well as one that never ended.
        EXPECT_EQ(finishCalls, 1);
        return result;
    }
    // A batch of one, keyed by its own address. The last argument is handed on as the asset's
    // fourth value, which lets a test put path-like text there.
    std::optional<bool> DownloadOne(const std::string& url, const std::string& force = "M") {
        return Download({{url, Asset::Create(url, EXPIRATION_DEFAULT, MeshType::FullRect, force)}});
    }

    // The index file as it is on disk (empty when there is none).
    std::string IndexText() const {
        // With no file the stream fails to open, both iterators are equal and the result is an
        // empty string.
        std::ifstream in(root / "data" / "res2" / "cached_files", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // GET requests the server received for `path`.
    int Received(const std::string& path) {
        // Asks the server's own log, so it counts what really arrived and not what the cache
        // believes it sent. The comparison is by path without a query: a signed address counts
        // under its plain path. An answer that fails or does not parse counts as 0.
        auto answer = admin->Get("/admin/requests");
        auto json = answer ? Json::Parse(answer->body) : std::nullopt;
        int n = 0;
        if (json) {
            for (const auto& r : (*json)["requests"]) {
                n += r["path"] == path ? 1 : 0;
            }
        }
        return n;
    }
    // Registers a fault for the next "times" matching requests; later ones are answered normally.
    // An ASSERT in a helper leaves only the helper, so the test goes on after a failure here.
    void Fault(const std::string& json) {
        auto answer = admin->Post("/admin/faults", json, "application/json");
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, 200) << answer->body;
    }

    fs::path root;
    std::unique_ptr<DevServer::Server> server;
    std::unique_ptr<httplib::Client> admin;
    std::unique_ptr<Platform::DataFolder> data;
    std::unique_ptr<Platform::Settings> settings;
    // Closed before the server stops, so that it does not wait for kept-alive connections.
    std::unique_ptr<Platform::Http::CurlClient> http = std::make_unique<Platform::Http::CurlClient>();
    // First arguments of the host's error callbacks, in the order they came.
    std::vector<std::string> reports;
};

TEST_F(AssetCacheServerTest, BatchWithOneFailingAddressEndsFalseAfterAllThree) {
    std::map<std::string, Asset> files;
    for (const char* name : {"a.png", "missing.png", "b.png"}) {
        files.emplace(Url(name), Asset::Create(Url(name)));
    }
    int progress = 0;
    EXPECT_EQ(Download(files, &progress), false);
    // The first call announces the batch, and then each file that arrives adds one; the missing
    // file adds none.
    EXPECT_EQ(progress, 3) << "the start and the two successes";
    EXPECT_EQ(AssetCache::Instance().PendingBatches(), 0U);
    EXPECT_TRUE(AssetCache::Instance().HasFile(Url("a.png")));
    EXPECT_TRUE(AssetCache::Instance().HasFile(Url("b.png")));
    EXPECT_EQ(reports, std::vector<std::string>{"Error loading asset: " + Url("missing.png")});
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(root / "data" / "res2")) {
        kept.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order, and neither do the hashes, so both lists are sorted
    // before the comparison.
    std::sort(kept.begin(), kept.end());
    std::vector<std::string> expected{"cached_files", AssetCache::GenMD5(Url("a.png")),
                                      AssetCache::GenMD5(Url("b.png"))};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept, expected) << "the error page's download is not left behind";
}

// Downloads are written straight into the cache folder. One removed while a download is on its way is made
// again and the file fetched once more; a place that cannot be written fails the download, reported, and
// indexes nothing.
TEST_F(AssetCacheServerTest, AFolderGoneMeanwhileIsMadeAgainAndAnUnwritablePlaceFailsTheDownload) {
    const fs::path folder = root / "data" / "res2";
    // The delay keeps the answer back for 300 ms, long enough for the folder to be deleted before
    // the first byte arrives. It applies once, so the second fetch is answered at once.
    Fault(R"({"method":"GET","path":"/content/pics/a.png","times":1,"kind":"delay","delay_ms":300})");
    std::optional<bool> result;
    AssetCache::Instance().EnqueueResAndWait({{Url("a.png"), Asset::Create(Url("a.png"))}},
                                             [&](bool ok) { result = ok; });
    fs::remove_all(folder);
    Engine::World::RunUntil([&] { return result.has_value(); }, 1e6);
    EXPECT_EQ(result, true);
    EXPECT_EQ(Received("/content/pics/a.png"), 2);
    // Loading the picture shows that the second fetch left a whole file in the new folder and not
    // just an index entry.
    EXPECT_TRUE(AssetCache::Instance().LoadImage(Url("a.png")));

    fs::remove_all(folder);
    // An ordinary file under the folder's name: the folder cannot be created, nor anything written
    // inside it.
    WriteFile(folder, "not a folder");
    EXPECT_EQ(DownloadOne(Url("b.png")), false);
    EXPECT_FALSE(AssetCache::Instance().GetValue(Url("b.png")));
    // The single entry also shows that the recovery of a.png above was not reported as an error.
    EXPECT_EQ(reports, std::vector<std::string>{"Error loading asset: " + Url("b.png")});
    EXPECT_EQ(Received("/content/pics/b.png"), 2) << "fetched again once after making the folder failed";
}

TEST_F(AssetCacheServerTest, FreshBatchFinishesAtOnceAndExpiresAfterThirtyDays) {
    ASSERT_EQ(DownloadOne(Url("a.png")), true);
    std::vector<std::tuple<std::string, int, int>> progress;
    std::optional<bool> finished;
    std::map<std::string, Asset> files{{Url("a.png"), Asset::Create(Url("a.png"))}};
    // Clears both records first, so each use shows what that one call did.
    auto enqueue = [&] {
        progress.clear();
        finished.reset();
        AssetCache::Instance().EnqueueResAndWait(
            files, [&](bool ok) { finished = ok; },
            [&](const std::string& url, int done, int all) { progress.emplace_back(url, done, all); });
    };
    // Moves the simulated clock and runs no frames, so the month costs no real time.
    Engine::World::GetClock().AdvanceBy(29.0 * 86400);
    EXPECT_TRUE(AssetCache::Instance().HasUpdatedValue(Url("a.png")));
    enqueue();
    EXPECT_EQ(finished, true) << "finished inside the call";
    // The opening call alone, with no address and 0 of 0: nothing had to be fetched.
    EXPECT_EQ(progress, (std::vector<std::tuple<std::string, int, int>>{{"", 0, 0}}));
    EXPECT_EQ(Received("/content/pics/a.png"), 1);

    // 29 + 1 days brings the entry to the limit, where it already counts as old and the same batch
    // goes back to the server.
    Engine::World::GetClock().AdvanceBy(1.0 * 86400);  // 720 h
    EXPECT_FALSE(AssetCache::Instance().HasUpdatedValue(Url("a.png")));
    enqueue();
    EXPECT_FALSE(finished.has_value());
    Engine::World::RunUntil([&] { return finished.has_value(); }, 1e6);
    EXPECT_EQ(finished, true);
    EXPECT_EQ(Received("/content/pics/a.png"), 2);
}

TEST_F(AssetCacheServerTest, TimeoutsAreTriedThreeMoreTimesAndHttpsOnceMore) {
    // Far below the 800 ms delay used here, so each delayed attempt runs into the limit.
    Host().downloadTotalTimeout = std::chrono::milliseconds(250);
    Fault(R"({"method":"GET","path":"/content/pics/a.png","times":2,"kind":"delay","delay_ms":800})");
    EXPECT_EQ(DownloadOne(Url("a.png")), true);
    // Two delayed attempts time out and the third is answered normally, which makes 3 requests.
    EXPECT_EQ(Received("/content/pics/a.png"), 3);

    // Ten faults are more than the cache will use up, so the count below is set by its own limit
    // on attempts.
    Fault(R"({"method":"GET","path":"/content/pics/b.png","times":10,"kind":"delay","delay_ms":800})");
    EXPECT_EQ(DownloadOne(Url("b.png")), false);
    EXPECT_EQ(Received("/content/pics/b.png"), 4) << "one attempt and three more for time-outs";

    Fault(R"({"method":"GET","path":"/content/pics/c.png","times":10,"kind":"drop"})");
    EXPECT_EQ(DownloadOne(Url("c.png")), false);
    EXPECT_EQ(Received("/content/pics/c.png"), 1) << "no retry for other failures over http";

    // The listener closes without a TLS handshake, so the https attempt fails with something other
    // than a time-out. Two connections mean the first attempt and one retry.
    ClosingListener listener;
    const std::string https = "https://127.0.0.1:" + std::to_string(listener.Port()) + "/pics/a.png";
    EXPECT_EQ(DownloadOne(https), false);
    EXPECT_EQ(listener.Accepted(), 2);
}

TEST_F(AssetCacheServerTest, EightByEightPictureIsRejectedReportedAndDeleted) {
    // The download itself succeeds, since the size is judged when the picture is loaded.
    ASSERT_EQ(DownloadOne(Url("eight.png")), true);
    ASSERT_EQ(DownloadOne(Url("a.png")), true);
    const fs::path file = root / "data" / "res2" / AssetCache::GenMD5(Url("eight.png"));
    ASSERT_TRUE(fs::exists(file));
    AssetCache& cache = AssetCache::Instance();
    // The refusal also cleans up: the file and its index entry are both gone afterwards, as the
    // checks below show.
    EXPECT_EQ(cache.LoadImage(Url("eight.png")), nullptr);
    EXPECT_EQ(reports, std::vector<std::string>{"AssetCache:LoadImage(III)"});
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(cache.GetValue(Url("eight.png")));

    auto sprite = cache.LoadSprite(Url("a.png"));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->Width(), 16);
    // At x = 1, y = 2 red is 1 * 16 = 16 and green would be 32, so swapped axes or channels would
    // show here.
    EXPECT_EQ(sprite->GetTexture()->At(1, 2).r, 16);
}

TEST_F(AssetCacheServerTest, IndexAfterTwoDownloadsIsOneLineWithTwoMembers) {
    ASSERT_EQ(
        Download({{Url("a.png"), Asset::Create(Url("a.png"))}, {Url("b.png"), Asset::Create(Url("b.png"))}}),
        true);
    const std::string text = IndexText();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    EXPECT_TRUE(text.ends_with("}\n"));
    auto index = Json::Parse(text);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->size(), 2U);
    EXPECT_EQ((*index)[Url("b.png")]["fileName"], AssetCache::GenMD5(Url("b.png")));
}

// The game's frame loop hands the client the rest of each frame, so a whole batch can finish between two
// frames: its completions then all run in the next one, each reported in turn, and the batch still ends
// once, with its index on disk.
TEST_F(AssetCacheServerTest, ABatchFinishedBetweenFramesIsReportedFileByFileInOneFrame) {
    constexpr int FILES = 12;
    std::map<std::string, Asset> files;
    for (int i = 0; i < FILES; ++i) {
        const std::string name = "many" + std::to_string(i) + ".png";
        WriteFile(root / "content" / "pics" / name, Png(16 + i, 16));
        files.emplace(Url(name), Asset::Create(Url(name)));
    }
    std::vector<int> reported;
    std::optional<bool> result;
    size_t indexedAtEnd = 0;
    AssetCache::Instance().EnqueueResAndWait(
        files,
        [&](bool ok) {
            result = ok;
            // Read inside the finish callback: the index must be on disk with all twelve entries
            // before the batch is reported as ended.
            auto index = Json::Parse(IndexText());
            indexedAtEnd = index ? index->size() : 0;
        },
        [&](const std::string& url, int finished, int started) {
            EXPECT_EQ(started, FILES);
            // The opening call has an empty address and is left out, so the list holds one number
            // per file.
            if (!url.empty()) {
                reported.push_back(finished);
            }
        });
    int frames = 0;
    while (!result && frames < 100) {
        Engine::World::Tick();
        ++frames;
        if (!result) {
            // Lets the transfers run in real time for up to 100 ms between frames. Their
            // completions wait for the Poll in the next Tick.
            http->DriveUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
        }
    }

    EXPECT_EQ(result, true);
    std::vector<int> expected(FILES);
    // Fills in 1 to 12: the finished count must rise by one with each report, even when several
    // come in the same frame.
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(reported, expected);
    EXPECT_EQ(indexedAtEnd, static_cast<size_t>(FILES));
    // At one completion per frame twelve files would take at least twelve frames, so fewer shows
    // that a frame delivers several.
    EXPECT_LT(frames, FILES) << "a batch needs no frame per download";
    EXPECT_TRUE(reports.empty());
}

// The frame loop's wait ends once everything sent has arrived, so the frame that delivers it runs at once;
// while anything is still on its way, or nothing was asked for, it lasts the whole frame. Completions
// still run only in the next poll, in the order the transfers finished, and can be cancelled until then.
TEST_F(AssetCacheServerTest, TheFrameWaitEndsOnceEverythingSentHasArrived) {
    using Clock = std::chrono::steady_clock;
    using namespace std::chrono_literals;
    Platform::Http::CurlClient& client = *http;
    auto wait = [&client](Clock::duration budget) {
        const auto due = Clock::now() + budget;
        client.DriveFrameWait(due);
        return Clock::now() < due;  // true: ended before the frame was due
    };
    auto get = [this](const std::string& name) {
        Platform::Http::Request request;
        request.url = Url(name);
        return request;
    };
    EXPECT_FALSE(wait(30ms)) << "an idle game waits the whole frame";

    Fault(R"({"method":"GET","path":"/content/pics/b.png","times":1,"kind":"delay","delay_ms":300})");
    std::vector<std::string> completed;
    // The handle is kept because this request is cancelled after its answer has arrived.
    const auto a = client.Send(get("a.png"), [&](auto&&) { completed.emplace_back("a"); });
    client.Send(get("b.png"), [&](auto&&) {
        completed.emplace_back("b");
        // Sent from a completion: it waits for a frame wait and a poll of its own.
        client.Send(get("c.png"), [&](auto&&) { completed.emplace_back("c"); });
    });
    ASSERT_TRUE(wait(10s)) << "both arrived long before the frame was due";
    EXPECT_TRUE(completed.empty()) << "no completion runs inside the wait";
    EXPECT_TRUE(client.Cancel(a)) << "an arrived request can be cancelled until its completion runs";
    client.Poll();
    // Cancelling "a" leaves "b" alone in this poll. Had the wait ended when the quick first answer
    // came, the one delayed by 300 ms would not be here yet.
    EXPECT_EQ(completed, std::vector<std::string>{"b"}) << "the wait did not end with the first answer alone";

    // The request for c.png, sent from the completion of "b" during the poll.
    ASSERT_EQ(client.Pending(), 1U);
    ASSERT_TRUE(wait(10s));
    EXPECT_EQ(completed, std::vector<std::string>{"b"});
    client.Poll();
    EXPECT_EQ(completed, (std::vector<std::string>{"b", "c"}));

    // A request refused before it reached the network has finished as soon as it was sent.
    auto refused = get("a.png");
    // The line break in the header value makes the client refuse the request, yet its completion
    // still waits for the poll like the others.
    refused.headers.push_back({"X-Bad", "a\nb"});
    client.Send(refused, [&](auto&&) { completed.emplace_back("refused"); });
    EXPECT_TRUE(wait(10s));
    client.Poll();
    EXPECT_EQ(completed.back(), "refused");
    // One still on its way holds the wait to the end of the frame.
    Fault(R"({"method":"GET","path":"/content/pics/c.png","times":1,"kind":"delay","delay_ms":2000})");
    client.Send(get("a.png"), [](auto&&) {});
    client.Send(get("c.png"), [](auto&&) {});
    // The first answer comes quickly, but the second is held for 2000 ms, well past the 300 ms
    // budget, so the wait runs its full length.
    EXPECT_FALSE(wait(300ms));
    // Brings in the delayed answer so that no request is left open when the test ends.
    EXPECT_TRUE(client.WaitAll(10s));
}

// In the game's loop a batch that arrives within one frame wait ends in the frame right after it, however
// long the frames are.
TEST_F(AssetCacheServerTest, ABatchEndsInTheFrameAfterItsLastFileArrived) {
    std::map<std::string, Asset> files;
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        files.emplace(Url(name), Asset::Create(Url(name)));
    }
    std::optional<bool> result;
    AssetCache::Instance().EnqueueResAndWait(files, [&](bool ok) { result = ok; });
    int frames = 0;
    const auto started = std::chrono::steady_clock::now();
    while (!result && frames < 10) {
        // The first Tick comes before any waiting. If the wait then brings in all three files, the
        // second Tick ends the batch, which gives the limit of 2 frames below.
        Engine::World::Tick();
        ++frames;
        if (!result) {
            http->DriveFrameWait(std::chrono::steady_clock::now() + std::chrono::seconds(30));
        }
    }
    EXPECT_EQ(result, true);
    EXPECT_LE(frames, 2) << "the frame after the wait delivers the whole batch";
    // Less time than one whole wait, so the wait stopped on arrival and did not use up its budget.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_EQ(AssetCache::Instance().Items().size(), 3U);
}

TEST_F(AssetCacheServerTest, HostileNamesNeverLeaveTheCacheFolder) {
    // The same address each time, with a path in place of the usual fourth value; the stored file
    // name must still be the hash of the address.
    for (const std::string name : {"../x", "a/b", "..", "../../../tmp-escape"}) {
        ASSERT_EQ(DownloadOne(Url("a.png"), name), true) << name;
        EXPECT_EQ(AssetCache::Instance().GetValue(Url("a.png"))->fileName, AssetCache::GenMD5(Url("a.png")));
    }
    // Lists the whole tree and compares it with what is allowed, so a stray file is found under
    // whatever name it was written.
    std::vector<std::string> everything;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        everything.push_back(fs::relative(entry.path(), root).string());
    }
    for (const auto& path : everything) {
        bool expected = path.starts_with("content") || path.starts_with("settings") || path == "data" ||
                        path == "data/res2" || path == "data/res2/cached_files" ||
                        path == "data/res2/" + AssetCache::GenMD5(Url("a.png"));
        EXPECT_TRUE(expected) << path;
    }
    // Three steps up from data/res2 lead to the folder that holds root, which the walk above does
    // not cover, so that place is checked separately.
    EXPECT_FALSE(fs::exists(root.parent_path() / "tmp-escape"));
}

TEST_F(AssetCacheServerTest, ABoughtPictureIsDownloadedFromItsSignedAddressIntoOneFile) {
    // Sends JSON by POST, or by PUT for any other method, and unwraps the "payload" member. An
    // answer that is missing or does not parse gives an empty value.
    auto call = [&](const std::string& method, const std::string& path, const std::string& body,
                    const httplib::Headers& headers) {
        auto answer = method == "POST" ? admin->Post("/api/v1/" + path, headers, body, "application/json")
                                       : admin->Put("/api/v1/" + path, headers, body, "application/json");
        EXPECT_TRUE(answer && answer->status == 200) << path;
        auto json = answer ? Json::Parse(answer->body) : std::nullopt;
        return json ? (*json)["payload"] : Json::Value();
    };
    const auto joined =
        call("POST", "auth/join", R"({"udid":"device-1","language_id":1,"platform":"android"})", {});
    // Joining yields the token that the purchase has to carry.
    const httplib::Headers auth{{"Authorization", "Bearer " + joined["token"].get<std::string>()}};
    auto buy = [&] {
        return call("PUT", "story/1/chapters/101/unlock/media", R"({"token":"theo-note"})", auth)["file"]
            .get<std::string>();
    };
    const std::string plain = server->RootUrl() + "content/story/images/theo_note.png";
    const std::string signed_ = buy();
    ASSERT_TRUE(signed_.starts_with(plain + "?p=")) << signed_;

    ASSERT_EQ(DownloadOne(signed_), true);
    AssetCache& cache = AssetCache::Instance();
    // The name is the hash of the whole address with its query, so the signed and the plain form
    // are separate entries.
    EXPECT_EQ(cache.GetValue(signed_)->fileName, AssetCache::GenMD5(signed_));
    auto sprite = cache.LoadSprite(signed_);
    ASSERT_NE(sprite, nullptr);
    // Wider than the 8 pixels of the picture that the cache refuses.
    EXPECT_GT(sprite->Width(), 8);
    // Bought again (a later launch asks again), the address is the same: the cached copy serves it.
    EXPECT_EQ(buy(), signed_);
    EXPECT_EQ(DownloadOne(signed_), true);
    // Two downloads were asked for and one request arrived: the second was served from the cache,
    // which works because buying again gave an identical address.
    EXPECT_EQ(Received("/content/story/images/theo_note.png"), 1);
    // Without the signature there is nothing to download.
    EXPECT_EQ(DownloadOne(plain), false);
    EXPECT_FALSE(cache.HasFile(plain));
}

}  // namespace
}  // namespace Orvanta::Helpers

#pragma once
// The asset cache: pictures, sounds and other files named by address, downloaded into "res2/" of the
// cache's folder (the content host's cache folder, else the persistent data folder), remembered in an index
// with a per-file expiry, and handed out as decoded pictures (shared by key with reference counts), as
// text, as a size, or as sounds to play.
//
//   std::map<std::string, Asset> files{{url, Asset::Create(url)}};
//   AssetCache::Instance().EnqueueResAndWait(files, [](bool ok) { ... },
//                                            [](const std::string& last, int done, int started) { ... });
//   auto sprite = AssetCache::Instance().LoadSprite(url, placeholder);
//
// Batches: every EnqueueResAndWait call is one batch; it reports progress after each finished download and
// calls its finish callback exactly once, with true when no download of the batch failed. A batch whose
// every file is fresh reports ("", 0, 0) and finishes at once, inside the call.
//
// Files: a file is named by the MD5 of its address unless the caller asks for another name; a name from an
// address or a caller is used only when it is a plain file name (no separator, not "." or "..", no control
// characters, at most MAX_LOCAL_NAME_LENGTH bytes, not the index's own name), else the digest name is used,
// so no address can write outside the cache folder. The index "res2/cached_files" is one line of compact
// JSON written atomically.
//
// Lifetime: one cache, created on first use as the persistent object "_AssetCache" (Instance()). Downloads
// are tasks owned by that object; destroying it ends them without calling their batches back. Uses the
// content host (ContentHost.h) for the data folder, the HTTP client and the reports. Main thread only.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Task.h"
#include "engine/render/Texture.h"

namespace Orvanta::Platform::Http {
struct Response;
}
namespace Orvanta::Engine {
class Image;
}

namespace Orvanta::Helpers {

// Expiry days with special meanings.
enum ExpirationModes : int {
    EXPIRATION_NEVER = -1,
    EXPIRATION_NO_CACHE = -2,
    EXPIRATION_DEFAULT = -3,
};

// How a sprite made from a picture is meshed: the full rectangle or tightly around opaque pixels.
enum class MeshType : int { FullRect = 0, Tight = 1 };

using TimePoint = std::chrono::system_clock::time_point;

// A download request.
struct Asset {
    std::string srcUrl;
    TimePoint timeCreated{};
    int expirationDays = EXPIRATION_DEFAULT;
    std::string forceLocalFileName = "M";  // see AssetCache::GetLocalFileName
    MeshType meshType = MeshType::FullRect;

    // Sets the fields and the creation time; EXPIRATION_DEFAULT becomes the configured default; addresses
    // ending in "thumb.jpg" or "thumb.png" (any letter case) get the thumbnail expiry whatever was asked.
    static Asset Create(std::string srcUrl, int expirationDays = EXPIRATION_DEFAULT,
                        MeshType meshType = MeshType::FullRect, std::string forceLocalFileName = "M");
};

// One index entry.
struct LocalAsset {
    std::string fileName;  // inside the cache folder, or under "GameAssets/" of the packaged resources
    TimePoint timeCreated{};
    int expirationDays = 0;
    bool isAsStreamingAsset = false;  // packaged with the application, never downloaded
    int meshType = 0;
};

// Called once per batch: true when none of its downloads failed.
using FinishEvent = std::function<void(bool success)>;
// After each finished download: its address, downloads finished, downloads started. Also ("", 0, started)
// once when the batch starts.
using ProgressEvent = std::function<void(const std::string& lastUrl, int finished, int started)>;

// One download batch.
struct ActionSet {
    FinishEvent finishEvent;
    ProgressEvent progressEvent;
    int count = 0;        // downloads still running
    int progressCnt = 0;  // downloads finished
    int allCnt = 0;       // downloads started
    int errorCount = 0;   // downloads failed

    void Consume() {
        --count;
        ++progressCnt;
    }
};

struct SpriteCacheItem {
    std::shared_ptr<Engine::Sprite> sprite;
    int refCnt = 0;
    MeshType meshType = MeshType::FullRect;
};

class AssetCache : public Engine::Cloneable<AssetCache> {
public:
    static constexpr size_t BYTEBUFFER_SIZE = 2097152;  // the shared picture read buffer (2 MiB)
    static constexpr size_t MAX_LOCAL_NAME_LENGTH = 200;
    static constexpr std::string_view BASE_FOLDER = "res2/";  // inside the cache's folder
    static constexpr std::string_view INDEX_FILE_NAME = "cached_files";
    static constexpr std::string_view PACKAGED_FOLDER = "GameAssets/";
    // Downloads that finish within this time (unscaled seconds) share one save of the index; a batch
    // always saves it before it reports its end.
    static constexpr double INDEX_SAVE_INTERVAL = 0.5;

    // The one cache, created on first use (the object "_AssetCache"); loads the index when created.
    static AssetCache& Instance();
    static AssetCache* Existing();

    AssetCache() = default;
    AssetCache(const AssetCache& other);

    // --- downloads ---
    void EnqueueResAndWait(const std::map<std::string, Asset>& files, FinishEvent finishEvent,
                           ProgressEvent progressEvent = nullptr);
    void EnqueueOneResAndWait(const std::string& key, const std::string& srcUrl, FinishEvent finishEvent,
                              int expirationDays = EXPIRATION_DEFAULT,
                              const std::string& forceLocalFileName = "M");

    // Whether the index holds an entry for `key` that has not expired.
    bool HasUpdatedValue(const std::string& key) const;
    // The digest of the address for "M"; the address's last path segment for ""; else the name given. A
    // name that is not a plain file name (see the top of this file) gives the digest instead.
    static std::string GetLocalFileName(std::string_view url, std::string_view forceLocalName);
    // MD5 of the UTF-8 bytes, 32 lower-case hexadecimal digits.
    static std::string GenMD5(std::string_view s);
    static bool IsPlainFileName(std::string_view name);

    // --- reading ---
    // The decoded picture of `key`, or nullptr (no entry, no file, not a picture). A picture that cannot
    // be read or decoded, or that decodes to exactly 8 x 8 pixels, is reported and deleted so that the next
    // request downloads it again.
    std::shared_ptr<Engine::Texture> LoadImage(const std::string& key);
    // A sprite of the picture (pivot in the middle, 100 pixels per unit), shared by key: every call adds a
    // user (release with RemoveFromMemory). Without a picture: `placeholder` when given, else a blank 1 x 1.
    std::shared_ptr<Engine::Sprite> LoadSprite(const std::string& key,
                                               std::shared_ptr<Engine::Sprite> placeholder = nullptr);
    // LoadSprite into `image`; with `changeAspectRatio`, an aspect-ratio keeper on the image's object takes
    // the picture's width / height. nullptr on any failure.
    std::shared_ptr<Engine::Sprite> LoadSpriteIntoImage(Engine::Image* image, const std::string& key,
                                                        std::shared_ptr<Engine::Sprite> placeholder = nullptr,
                                                        bool changeAspectRatio = false);
    std::optional<std::string> GetTextAsset(const std::string& key) const;
    int64_t GetAssetSize(const std::string& key) const;
    bool HasFile(const std::string& key) const;
    std::optional<LocalAsset> GetValue(const std::string& key) const;
    // An error page stored where JSON was expected.
    static bool CheckIfNotValidJSON(std::string_view textAsset);

    // --- sounds ---
    // Loads the file of `key` as a sound and plays it: as gameplay music with `backgroundMusic`, else as the
    // extra sound clip (with `repeat`). Nothing without an entry (or, for music, with an empty key).
    void PlayAudio(const std::string& key, bool backgroundMusic, bool repeat);

    // --- maintenance ---
    void DeleteAsset(const std::string& key, bool saveDB);
    void RemoveFromMemory(const std::string& key, bool force = false);
    void RemoveFromMemory(const std::shared_ptr<Engine::Sprite>& sprite);
    void IncRefCntSprite(const std::shared_ptr<Engine::Sprite>& sprite);
    // Force-removes every sprite, deletes every indexed file and saves the index once.
    void TotalDestruction();
    // Ends every pending download, deletes everything inside the persistent data folder and the cache's own
    // folder (links are deleted themselves, never followed) and clears the index and the sprites. Used when
    // the account is deleted.
    void RemoveAllFiles();
    void SaveDB();
    void LoadDB();
    // Registers a file packaged under "GameAssets/" as the entry of `key` (never expires; not saved).
    void AddPackagedAsset(const std::string& key, const std::string& fileName,
                          MeshType meshType = MeshType::FullRect);

    // --- inspection ---
    const std::map<std::string, LocalAsset>& Items() const { return items; }
    const std::map<std::string, SpriteCacheItem>& Sprites() const { return sprites; }
    size_t PendingBatches() const { return actionDict.size(); }
    // Batch ids come from this counter, the first batch getting 1.
    static int GlobalSetCount() { return globalSetCnt; }

    // The index as written to disk: one line of compact JSON followed by a line break.
    static std::string SerializeIndex(const std::map<std::string, LocalAsset>& entries);
    // The index read back; nullopt when the text yields no map.
    static std::optional<std::map<std::string, LocalAsset>> ParseIndex(std::string_view text);
    // ISO 8601 local date-time with fractional seconds and the UTC offset, and the reverse.
    static std::string FormatTime(TimePoint time);
    static std::optional<TimePoint> ParseTime(std::string_view text);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    Engine::Task<void> LoadResourceRemote(int id, std::string key, std::string url,
                                          std::string forceLocalFileName, int expirationDays,
                                          MeshType meshType);
    // Downloads `url` into a temporary file beside `target` (Request::bodyFileFor). The answer is shared,
    // not copied: awaiting a future copies its value. A file nobody moved into place goes with the answer.
    Engine::Future<std::shared_ptr<Platform::Http::Response>> Get(const std::string& url,
                                                                  const std::filesystem::path& target);
    // Get with the retries: once more for an https address that failed (not for a file error), up to three
    // more times for time-outs.
    Engine::Task<std::shared_ptr<Platform::Http::Response>> Fetch(std::string url,
                                                                  std::filesystem::path target);
    void FinishIfDone(int id);
    void ShowDiskFull();
    // Saves the index within INDEX_SAVE_INTERVAL (once for every download that finished meanwhile).
    void SaveDBSoon();
    void FlushDB();
    void CancelDownloads();
    std::string LocalPath(std::string_view fileName) const;

    std::map<std::string, LocalAsset> items;
    std::map<std::string, SpriteCacheItem> sprites;
    std::map<int, ActionSet> actionDict;
    std::vector<uint64_t> requests_;  // HTTP requests in flight
    bool dbDirty_ = false;
    bool saveScheduled_ = false;

    static inline int globalSetCnt = 0;
};

}  // namespace Orvanta::Helpers

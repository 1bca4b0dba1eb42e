/*
 * Downloads files by address, keeps them in a folder beside a JSON index, and hands them out as
 * textures, sprites, text or sounds. EnqueueResAndWait opens a batch in actionDict and starts one
 * LoadResourceRemote task per file that is missing or expired; the task that brings the batch's
 * count to zero fires the finish event through FinishIfDone. The items map ties a key to its file,
 * and sprites holds shared sprites with a use count. Callbacks may start or end batches, so a
 * batch is looked up again by id after one has run.
 */
#include "content/AssetCache.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <utility>

#include "content/AudioManager.h"
#include "content/ContentHost.h"
#include "content/LocalizationManager.h"
#include "content/Utils.h"
#include "engine/Singleton.h"
#include "engine/Timers.h"
#include "engine/World.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutGroup.h"
#include "json/Json.h"
#include "json/Log.h"
#include "platform/DataFolder.h"
#include "platform/http/Http.h"

namespace Orvanta::Helpers {

namespace Http = Platform::Http;

namespace {

// The folder the cache keeps its files in: its own when the application gave it one, else the data folder.
Platform::DataFolder* CacheFolder() {
    return Host().cacheFolder != nullptr ? Host().cacheFolder : Host().dataFolder;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

void ReportAssetError(std::string_view errorType, std::optional<std::string_view> message) {
    if (Host().sendAssetCacheError) {
        Host().sendAssetCacheError(errorType, message);
    } else {
        Log::Error("{} {}", errorType, message.value_or("null"));
    }
}

void ReportSoftError(std::string_view error, std::string_view message) {
    if (Host().sendSoftErrorInfo) {
        Host().sendSoftErrorInfo(error, message);
    } else {
        Log::Error("{} {}", error, message);
    }
}

std::string ExceptionInfo(std::string_view message) {
    return "Exception: " + std::string(message) + "\nStacktrace: \n";
}

// An HTTP status of 400 or more is as much a failure as no answer at all; anything below, such as
// 204, counts as success.
bool Failed(const Http::Response& r) {
    return !r.Arrived() || r.status >= 400;
}

std::string ErrorText(const Http::Response& r) {
    if (!r.Arrived()) {
        return r.errorText.empty() ? Http::TransportErrorName(r.error) : r.errorText;
    }
    return "HTTP/1.1 " + std::to_string(r.status);
}

// Some timeouts show only in the wording of the error, so the text is searched as well, whatever
// its case.
bool IsTimeout(const Http::Response& r) {
    return r.error == Http::TransportError::TimedOut ||
           Utils::ToLowerAscii(r.errorText).find("timeout") != std::string::npos;
}

// The path of an address without scheme, host, query and fragment.
std::string_view LastPathSegment(std::string_view url) {
    // The query is cut off before slashes are searched, since it may contain some: a/b.png?x=1/2
    // must give b.png and not 2.
    if (auto end = url.find_first_of("?#"); end != std::string_view::npos) {
        url = url.substr(0, end);
    }
    if (auto scheme = url.find("://"); scheme != std::string_view::npos) {
        url = url.substr(scheme + 3);
        auto slash = url.find('/');
        // An address of a host alone has no path and gives an empty name, for which
        // GetLocalFileName falls back to the digest.
        url = slash == std::string_view::npos ? std::string_view{} : url.substr(slash);
    }
    auto slash = url.rfind('/');
    return slash == std::string_view::npos ? url : url.substr(slash + 1);
}

// Days from the first of January 1970 to a Gregorian date, counted in years that begin in March so
// that the leap day comes last. For 1970-1-1 the year becomes 1969, era 4, yoe 369, doy 306 and
// doe 135080; 4 * 146097 + 135080 - 719468 is 0. The month must lie between 1 and 12.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    // Integer division rounds towards zero; taking off 399 first makes negative years round down,
    // so year -1 falls in era -1.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// One buffer serves all picture reads, so bytes that lie in it have to be decoded before the next
// read begins.
std::vector<uint8_t>& ByteBuffer() {
    static std::vector<uint8_t> bytebuffer(AssetCache::BYTEBUFFER_SIZE);
    return bytebuffer;
}

}  // namespace

// --- Asset ---

Asset Asset::Create(std::string srcUrl, int expirationDays, MeshType meshType,
                    std::string forceLocalFileName) {
    Asset asset;
    asset.srcUrl = std::move(srcUrl);
    asset.timeCreated = Now();
    asset.expirationDays =
        expirationDays == EXPIRATION_DEFAULT ? Host().assetsExpirationDefault : expirationDays;
    asset.forceLocalFileName = std::move(forceLocalFileName);
    asset.meshType = meshType;
    if (!asset.srcUrl.empty()) {
        std::string lower = Utils::ToLowerAscii(asset.srcUrl);
        // Thumbnails get their own expiry, which overrides even one passed explicitly. The test
        // looks at the end of the whole address, so thumb.png?v=2 does not match.
        if (EndsWith(lower, "thumb.jpg") || EndsWith(lower, "thumb.png")) {
            asset.expirationDays = Host().assetsExpirationDaysForThumbs;
        }
    }
    return asset;
}

// --- the cache object ---

AssetCache& AssetCache::Instance() {
    return Engine::Singleton<AssetCache>::Instance();
}
AssetCache* AssetCache::Existing() {
    return Engine::Singleton<AssetCache>::Existing();
}

// A copy of the cache object (Instantiate) starts empty: the files belong to the one cache.
AssetCache::AssetCache(const AssetCache& other) : Engine::Cloneable<AssetCache>(other) {}

void AssetCache::Awake() {
    LoadDB();
}

void AssetCache::OnDestroy() {
    // Written before CancelDownloads, which drops the delayed save that would otherwise have
    // stored the latest entries.
    FlushDB();
    CancelDownloads();
}

std::string AssetCache::LocalPath(std::string_view fileName) const {
    return std::string(BASE_FOLDER) + std::string(fileName);
}

// --- names ---

std::string AssetCache::GenMD5(std::string_view s) {
    return Utils::AssetNameDigest(s);
}

// Accepts a name only if it stays a single file inside the cache folder. The index's own name is
// refused because a download stored under it would overwrite the index.
bool AssetCache::IsPlainFileName(std::string_view name) {
    if (name.empty() || name.size() > MAX_LOCAL_NAME_LENGTH || name == "." || name == ".." ||
        name == INDEX_FILE_NAME) {
        return false;
    }
    return std::none_of(name.begin(), name.end(), [](char ch) {
        // As a signed char, each byte of a non-ASCII UTF-8 letter would be negative, fall below
        // 0x20 and be refused.
        auto c = static_cast<unsigned char>(ch);
        return c == '/' || c == '\\' || c < 0x20 || c == 0x7f;
    });
}

// The name M asks for the digest of the address, any other name is used as given, and an empty one
// means the last path segment. Segments can coincide: a/1.png and b/1.png share one local file
// unless the caller passes M or distinct names.
std::string AssetCache::GetLocalFileName(std::string_view url, std::string_view forceLocalName) {
    if (forceLocalName == "M") {
        return GenMD5(url);
    }
    std::string_view name = forceLocalName.empty() ? LastPathSegment(url) : forceLocalName;
    if (!IsPlainFileName(name)) {
        Log::Warning("AssetCache: \"{}\" is not a plain file name, the file of {} is named by its digest",
                     name, url);
        return GenMD5(url);
    }
    return std::string(name);
}

// --- expiry ---

bool AssetCache::HasUpdatedValue(const std::string& key) const {
    auto it = items.find(key);
    // An unknown key and one marked as not to be cached both lead to a download.
    if (it == items.end() || it->second.expirationDays == EXPIRATION_NO_CACHE) {
        return false;
    }
    if (it->second.expirationDays == EXPIRATION_NEVER) {
        return true;
    }
    double hours = std::chrono::duration<double, std::ratio<3600>>(Now() - it->second.timeCreated).count();
    // With 2 days, a file fetched 47 hours ago is still fresh because 47 is below 48; at exactly
    // 48 hours it is expired.
    return hours < it->second.expirationDays * 24.0;
}

// --- downloads ---

void AssetCache::EnqueueResAndWait(const std::map<std::string, Asset>& files, FinishEvent finishEvent,
                                   ProgressEvent progressEvent) {
    // Tasks carry this number instead of a pointer, so one whose batch has been removed finds
    // nothing rather than a dead object.
    int id = ++globalSetCnt;
    ActionSet& set = actionDict[id];
    set.finishEvent = std::move(finishEvent);
    set.progressEvent = std::move(progressEvent);

    std::vector<std::pair<std::string, Asset>> started;
    for (const auto& [key, asset] : files) {
        std::string name = GetLocalFileName(asset.srcUrl, asset.forceLocalFileName);
        // An empty file (a download lost with the power: cached files are not synced one by one) counts as
        // missing.
        if (HasUpdatedValue(key) && CacheFolder() != nullptr &&
            CacheFolder()->FileSize(LocalPath(name)).value_or(0) > 0) {
            continue;
        }
        // Such an entry is logged but still counted and started, so its outcome reaches the batch
        // like any other.
        if (asset.srcUrl.empty()) {
            Log::Error("error -> not existing image: {}", key);
            Log::Error("ZERO resource: {}", key);
        }
        // count is what FinishIfDone waits for, while allCnt remains the total shown to the
        // progress callback.
        ++set.count;
        ++set.allCnt;
        started.emplace_back(key, asset);
    }
    if (!started.empty() && CacheFolder() != nullptr) {
        CacheFolder()->MakeFolders(BASE_FOLDER);  // the downloads are written straight into it
    }
    // Started after counting, so that a download that ends at once cannot finish the batch early.
    for (auto& [key, asset] : started) {
        Engine::StartTask(this,
                          LoadResourceRemote(id, key, asset.srcUrl, asset.forceLocalFileName,
                                             asset.expirationDays, asset.meshType),
                          "AssetCache.LoadResourceRemote");
    }
    // Looked up afresh, because the tasks just started may already have ended and closed the
    // batch.
    auto it = actionDict.find(id);
    if (it == actionDict.end()) {
        return;
    }
    // Announces the total with an empty address and zero done. A batch of three missing files
    // reports 0 of 3 here.
    if (it->second.progressEvent) {
        ProgressEvent progress = it->second.progressEvent;  // the callback may end every batch
        progress("", 0, it->second.allCnt);
    }
    it = actionDict.find(id);
    // Every file was fresh, so no task exists that could call FinishIfDone and the batch has to
    // end here. It is erased before the callback runs, which may itself enqueue a new batch.
    if (it != actionDict.end() && it->second.allCnt == 0) {
        FinishEvent finish = std::move(it->second.finishEvent);
        bool ok = it->second.errorCount == 0;
        actionDict.erase(it);
        if (finish) {
            finish(ok);
        }
    }
}

void AssetCache::EnqueueOneResAndWait(const std::string& key, const std::string& srcUrl,
                                      FinishEvent finishEvent, int expirationDays,
                                      const std::string& forceLocalFileName) {
    std::map<std::string, Asset> files;
    files.emplace(key, Asset::Create(srcUrl, expirationDays, MeshType::FullRect, forceLocalFileName));
    EnqueueResAndWait(files, std::move(finishEvent));
}

namespace {

// An answer whose downloaded file was not moved into place takes the file with it.
struct AnswerDeleter {
    void operator()(Http::Response* response) const {
        if (!response->bodyFile.empty()) {
            std::error_code ignored;
            std::filesystem::remove(response->bodyFile, ignored);
        }
        delete response;
    }
};

std::shared_ptr<Http::Response> Shared(Http::Response&& response) {
    return {new Http::Response(std::move(response)), AnswerDeleter{}};
}

// Puts a local failure into the form of an HTTP answer, so the download code needs only one error
// path.
std::shared_ptr<Http::Response> FailedAnswer(std::string text) {
    Http::Response failed;
    failed.error = Http::TransportError::Other;
    failed.errorText = std::move(text);
    return Shared(std::move(failed));
}

}  // namespace

// Starts one request and delivers its result through the future. Failures come as an answer too,
// never as a null pointer, so callers may dereference the result directly.
Engine::Future<std::shared_ptr<Http::Response>> AssetCache::Get(const std::string& url,
                                                                const std::filesystem::path& target) {
    Engine::Promise<std::shared_ptr<Http::Response>> promise;
    auto future = promise.GetFuture();
    Http::Client* http = Host().http;
    if (http == nullptr) {
        promise.Resolve(FailedAnswer("no HTTP client is set up"));
        return future;
    }
    Http::Request request;
    request.method = Http::Method::Get;
    request.url = url;
    request.connectTimeout = Host().downloadConnectTimeout;
    request.totalTimeout = Host().downloadTotalTimeout;
    request.bodyFileFor = target;
    // The answer may come after the cache object is gone. The handle then gives null, and only the
    // promise is resolved.
    Engine::Handle<AssetCache> self(this);
    uint64_t id = http->Send(std::move(request), [self, promise](Http::Response&& response) mutable {
        if (AssetCache* cache = self.Get()) {
            // Only requests still running stay listed, as these are the ones CancelDownloads has
            // to stop.
            std::erase(cache->requests_, response.id);
        }
        promise.Resolve(Shared(std::move(response)));
    });
    requests_.push_back(id);
    return future;
}

// Repeats a download according to how it failed. An https address gets one immediate second try
// after any failure that is not a local file error, and then timeouts get up to three more. An
// https address that always times out is requested 1 + 1 + 3 = 5 times; one that answers 404 is
// requested twice.
Engine::Task<std::shared_ptr<Http::Response>> AssetCache::Fetch(std::string url,
                                                                std::filesystem::path target) {
    std::shared_ptr<Http::Response> answer = co_await Get(url, target);
    if (Failed(*answer) && answer->fileError.Ok() && url.starts_with("https://")) {
        answer = co_await Get(url, target);
    }
    for (int timeouts = 0; Failed(*answer) && timeouts <= 2; ++timeouts) {
        // Another kind of failure sends nothing and lets the remaining rounds run out.
        if (IsTimeout(*answer)) {
            answer = co_await Get(url, target);
        }
    }
    co_return answer;
}

// Takes its strings by value: the task outlives the list in EnqueueResAndWait that they come from,
// so references would dangle after the first wait.
Engine::Task<void> AssetCache::LoadResourceRemote(int id, std::string key, std::string url,
                                                  std::string forceLocalFileName, int expirationDays,
                                                  MeshType meshType) {
    // The download goes straight into a temporary file beside its place (written off the main thread by
    // the HTTP client) and is renamed over it once it arrived whole, so the name never shows half a file.
    // Unlike the client's own data it is not synced to the disk (that would triple the time of a batch):
    // after a power loss a cached file may read as empty or cut short, and then counts as missing or fails
    // to decode, is deleted and is downloaded again.
    const std::string name = GetLocalFileName(url, forceLocalFileName);
    Platform::DataFolder* folder = CacheFolder();
    std::optional<std::filesystem::path> target;
    if (folder != nullptr) {
        target = folder->Resolve(LocalPath(name));
    }
    // An answer set here skips the download loop and takes the ordinary failure path below, so the
    // batch still counts this file.
    std::shared_ptr<Http::Response> answer;
    if (folder == nullptr) {
        answer = FailedAnswer("no data folder is set up");
    } else if (!target) {
        answer = FailedAnswer("refused " + name);
    }
    for (int attempt = 0; !answer; ++attempt) {
        answer = co_await Fetch(url, *target);
        if (!Failed(*answer)) {
            if (Host().checkDiskIfLow) {
                Host().checkDiskIfLow();
            }
            std::error_code moved;
            std::filesystem::rename(answer->bodyFile, *target, moved);
            if (moved) {
                // A failed rename is entered as an error in the answer itself. Otherwise the code
                // below would take the download as successful and index a file that was never put
                // in place.
                answer->error = Http::TransportError::Other;
                answer->fileError = {Platform::FileErrorFromErrno(moved.value()),
                                     "cannot replace " + target->string() + ": " + moved.message()};
                answer->errorText = answer->fileError.message;
            } else {
                // The file now belongs to the cache, so AnswerDeleter must find no path to remove.
                answer->bodyFile.clear();
            }
        }
        if (answer->fileError.error == Platform::FileError::NotFound && attempt == 0) {
            // The cache folder was removed meanwhile: made again, and the file fetched again, once.
            folder->MakeFolders(BASE_FOLDER);
            // An empty answer sends the loop round again. The attempt test allows this once, so a
            // folder that keeps vanishing ends as a failure.
            answer.reset();
        }
    }
    Http::Response& response = *answer;

    if (response.fileError.error == Platform::FileError::DiskFull) {
        ShowDiskFull();
    }
    if (!Failed(response)) {
        // The batch may have gone while the download ran; the file is then still entered in the
        // index, only without any report.
        if (auto it = actionDict.find(id); it != actionDict.end()) {
            it->second.Consume();
            if (it->second.progressEvent) {
                // Copied: the callback may start or end batches.
                ProgressEvent progress = it->second.progressEvent;
                progress(url, it->second.progressCnt, it->second.allCnt);
                if (!actionDict.contains(id)) {
                    co_return;  // RemoveAllFiles from inside the callback: nothing is kept
                }
            }
        }
        // The age counts from the end of the download. Assigning replaces an expired entry of the
        // same key.
        items[key] = LocalAsset{name, Now(), expirationDays, false, static_cast<int>(meshType)};
        SaveDBSoon();
    } else {
        if (auto it = actionDict.find(id); it != actionDict.end()) {
            // Failures are counted off as well, or the batch would never reach zero and its finish
            // event would not come.
            it->second.Consume();
            ++it->second.errorCount;
        }
        // The earlier entry and file of this key are left alone, so after a failed refresh the
        // readers, which do not check the expiry, can still use the old copy.
        ReportAssetError("Error loading asset: " + url, ErrorText(response));
    }
    FinishIfDone(id);
}

// Called at the end of each download task; only the call that finds no download left closes the
// batch. The result passed on is true when not a single file failed.
void AssetCache::FinishIfDone(int id) {
    auto it = actionDict.find(id);
    if (it == actionDict.end() || it->second.count > 0) {
        return;
    }
    // Taken out and erased before the callback runs, since that may start batches and change
    // actionDict.
    FinishEvent finish = std::move(it->second.finishEvent);
    bool ok = it->second.errorCount == 0;
    actionDict.erase(it);
    // The index is on disk by the time a batch reports its end.
    FlushDB();
    if (finish) {
        finish(ok);
    }
}

void AssetCache::ShowDiskFull() {
    auto& localization = Localization::LocalizationManager::Instance();
    std::string title = localization.GetValueForKey("ERROR", false);
    std::string text = localization.GetValueForKey("ERR_DISK_FULL", false);
    if (Host().showOkDialog) {
        Host().showOkDialog(std::move(title), std::move(text));
    } else {
        Log::Error("{}: {}", title, text);
    }
}

// Stops everything that runs on behalf of this object: tasks, delayed calls and HTTP requests.
// Sounds queued by PlayAudio are delayed calls too and are dropped with the rest. Batches stay in
// actionDict, so a caller that goes on using the cache has to clear them, as RemoveAllFiles does.
void AssetCache::CancelDownloads() {
    Engine::CancelTasks(this);
    Engine::CancelInvokes(this);
    if (Http::Client* http = Host().http) {
        for (uint64_t id : requests_) {
            http->Cancel(id);
        }
    }
    requests_.clear();
    // The delayed save was cancelled above. If the flag stayed set, SaveDBSoon would take one to
    // be pending and never schedule another.
    saveScheduled_ = false;
}

// --- reading ---

std::shared_ptr<Engine::Texture> AssetCache::LoadImage(const std::string& key) {
    auto it = items.find(key);
    if (it == items.end()) {
        return nullptr;
    }
    // A copy, because DeleteAsset below removes the entry from the map.
    const LocalAsset entry = it->second;
    std::shared_ptr<Engine::Texture> picture;
    std::string error;
    // A packaged picture that fails is only logged. Its entry stays, as there is no download that
    // could replace the file.
    if (entry.isAsStreamingAsset) {
        auto bytes = Platform::ReadWholeFile(Host().packagedRoot / PACKAGED_FOLDER / entry.fileName);
        if (!bytes) {
            Log::Error("AssetCache: cannot read the packaged picture {}", entry.fileName);
            return nullptr;
        }
        const std::string& data = *bytes;
        picture = Engine::Texture::FromBytes(
            std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()), key, &error);
        if (!picture) {
            Log::Error("AssetCache: cannot decode the packaged picture {}: {}", entry.fileName, error);
        }
        return picture;
    }

    Platform::DataFolder* folder = CacheFolder();
    // The name is checked again because it may come from the index file, which ParseIndex reads
    // without judging names.
    if (folder == nullptr || !IsPlainFileName(entry.fileName) || !folder->Exists(LocalPath(entry.fileName))) {
        return nullptr;
    }
    auto path = folder->Resolve(LocalPath(entry.fileName));
    std::vector<uint8_t> whole;
    std::optional<std::span<const uint8_t>> read;
    if (path) {
        read = Utils::File_ReadAllBytes(*path, ByteBuffer(), whole);
    }
    if (!read) {
        ReportSoftError("IOException while reading image", "cannot read " + LocalPath(entry.fileName));
        // Dropping the entry makes HasUpdatedValue answer false, so the next batch that asks for
        // this key downloads the file again.
        DeleteAsset(key, true);
        return nullptr;
    }
    std::span<const uint8_t> bytes = *read;
    picture = Engine::Texture::FromBytes(bytes, key, &error);
    if (!picture) {
        ReportSoftError("AssetCache:LoadImage(II)",
                        ExceptionInfo(error) + "\nerror loading texture from url: " + entry.fileName);
        DeleteAsset(key, true);
        return nullptr;
    }
    // A picture of exactly 8 by 8 pixels is taken for a failed load and deleted like a damaged
    // file; one of 8 by 16 passes.
    if (picture->Width() == 8 && picture->Height() == 8) {
        ReportSoftError("AssetCache:LoadImage(III)", "error loading texture from file, key: " + key);
        DeleteAsset(key, true);
        return nullptr;
    }
    return picture;
}

// Returns the sprite already in memory, else one made from the cached picture, else the
// placeholder, else a transparent pixel, so the result is not null. Only the first two are counted
// in sprites. A fallback is not stored, so a later call tries the picture again.
std::shared_ptr<Engine::Sprite> AssetCache::LoadSprite(const std::string& key,
                                                       std::shared_ptr<Engine::Sprite> placeholder) {
    if (auto it = sprites.find(key); it != sprites.end()) {
        if (!it->second.sprite) {
            // Erased before the call to itself, so the second pass cannot meet this empty item
            // again.
            sprites.erase(it);
            return LoadSprite(key, nullptr);
        }
        ++it->second.refCnt;
        return it->second.sprite;
    }
    if (std::shared_ptr<Engine::Texture> picture = LoadImage(key)) {
        auto entry = items.find(key);
        MeshType mesh =
            entry == items.end() ? MeshType::FullRect : static_cast<MeshType>(entry->second.meshType);
        auto sprite = std::make_shared<Engine::Sprite>(Engine::SpriteDef{.texture = picture,
                                                                         .x = 0,
                                                                         .y = 0,
                                                                         .width = picture->Width(),
                                                                         .height = picture->Height(),
                                                                         .pivot = {0.5f, 0.5f},
                                                                         .pixelsPerUnit = 100.0f});
        // The caller is the first user, hence a count of 1. Each successful load should be matched
        // by one RemoveFromMemory, or the sprite stays in the map.
        sprites[key] = SpriteCacheItem{sprite, 1, mesh};
        return sprite;
    }
    if (placeholder) {
        return placeholder;
    }
    return std::make_shared<Engine::Sprite>(
        Engine::SpriteDef{.texture = Engine::Texture::Solid(1, 1, Engine::Pixel{0, 0, 0, 0}),
                          .x = 0,
                          .y = 0,
                          .width = 1,
                          .height = 1,
                          .pivot = {0.5f, 0.5f},
                          .pixelsPerUnit = 100.0f});
}

std::shared_ptr<Engine::Sprite> AssetCache::LoadSpriteIntoImage(Engine::Image* image, const std::string& key,
                                                                std::shared_ptr<Engine::Sprite> placeholder,
                                                                bool changeAspectRatio) {
    if (image == nullptr) {
        return nullptr;
    }
    try {
        std::shared_ptr<Engine::Sprite> sprite = LoadSprite(key, std::move(placeholder));
        image->SetSprite(sprite);
        // The height test prevents a division by zero. A sprite of 200 by 100 sets the ratio to 2,
        // provided the image carries a fitter.
        if (changeAspectRatio && sprite && sprite->Height() > 0) {
            if (auto* keeper = image->GetComponent<Engine::AspectRatioFitter>()) {
                keeper->SetAspectRatio(static_cast<float>(sprite->Width()) /
                                       static_cast<float>(sprite->Height()));
            }
        }
        return sprite;
    } catch (const std::exception& e) {
        Log::Error("AssetCache: cannot show {}: {}", key, e.what());
        return nullptr;
    }
}

// The expiry is not looked at, so a text past its date is still returned until a new download
// replaces it.
std::optional<std::string> AssetCache::GetTextAsset(const std::string& key) const {
    auto it = items.find(key);
    if (it == items.end()) {
        return std::nullopt;
    }
    if (it->second.isAsStreamingAsset) {
        return Platform::ReadWholeFile(Host().packagedRoot / PACKAGED_FOLDER / it->second.fileName);
    }
    if (CacheFolder() == nullptr || !IsPlainFileName(it->second.fileName)) {
        return std::nullopt;
    }
    return CacheFolder()->ReadText(LocalPath(it->second.fileName));
}

// Gives 0 for an unknown key, a refused name and a file that cannot be measured, so 0 does not
// tell an empty file from a missing one.
int64_t AssetCache::GetAssetSize(const std::string& key) const {
    auto it = items.find(key);
    if (it == items.end()) {
        return 0;
    }
    if (it->second.isAsStreamingAsset) {
        std::error_code ec;
        auto size =
            std::filesystem::file_size(Host().packagedRoot / PACKAGED_FOLDER / it->second.fileName, ec);
        return ec ? 0 : static_cast<int64_t>(size);
    }
    if (CacheFolder() == nullptr || !IsPlainFileName(it->second.fileName)) {
        return 0;
    }
    return static_cast<int64_t>(CacheFolder()->FileSize(LocalPath(it->second.fileName)).value_or(0));
}

bool AssetCache::HasFile(const std::string& key) const {
    auto it = items.find(key);
    if (it == items.end()) {
        return false;
    }
    if (it->second.isAsStreamingAsset) {
        // Packaged files are taken to be present without a look at the disk; a downloaded one must
        // hold at least one byte.
        return true;
    }
    return GetAssetSize(key) > 0;
}

std::optional<LocalAsset> AssetCache::GetValue(const std::string& key) const {
    auto it = items.find(key);
    return it == items.end() ? std::nullopt : std::optional<LocalAsset>(it->second);
}

bool AssetCache::CheckIfNotValidJSON(std::string_view textAsset) {
    // Catches markup, such as an HTML error page, delivered in place of JSON. Only the very first
    // character is tested, so false does not prove that the text is valid JSON.
    return textAsset.starts_with("<");
}

// --- maintenance ---

void AssetCache::DeleteAsset(const std::string& key, bool saveDB) {
    if (auto it = items.find(key); it != items.end()) {
        Platform::DataFolder* folder = CacheFolder();
        // For a packaged asset only the entry goes; its file is not in the cache folder and is
        // left alone.
        if (!it->second.isAsStreamingAsset && folder != nullptr && IsPlainFileName(it->second.fileName) &&
            folder->Exists(LocalPath(it->second.fileName))) {
            folder->Delete(LocalPath(it->second.fileName));
        }
        items.erase(it);
    }
    // Leaves the map whatever its use count. Images still showing the sprite keep it alive through
    // their own shared pointer.
    sprites.erase(key);
    // With false the index is not even marked as changed, so the caller has to save it, as
    // TotalDestruction does after its loop.
    if (saveDB) {
        SaveDB();
    }
}

// Gives back one use. A sprite loaded twice has count 2: the first call leaves it at 1 and in the
// map, the second removes it. With force it goes at once, whatever the count.
void AssetCache::RemoveFromMemory(const std::string& key, bool force) {
    auto it = sprites.find(key);
    if (it == sprites.end()) {
        return;
    }
    --it->second.refCnt;
    if (it->second.refCnt > 0 && !force) {
        return;
    }
    sprites.erase(it);
}

void AssetCache::RemoveFromMemory(const std::shared_ptr<Engine::Sprite>& sprite) {
    for (auto& [key, item] : sprites) {
        if (item.sprite == sprite) {
            // Copied because the call may erase the item that owns this key. The loop must end
            // right after for the same reason.
            std::string found = key;
            RemoveFromMemory(found, false);
            return;
        }
    }
}

// Registers a further user of a sprite that was passed on without LoadSprite. One that is not in
// the map, such as a placeholder, is ignored.
void AssetCache::IncRefCntSprite(const std::shared_ptr<Engine::Sprite>& sprite) {
    for (auto& [key, item] : sprites) {
        if (item.sprite == sprite) {
            ++item.refCnt;
        }
    }
}

void AssetCache::TotalDestruction() {
    sprites.clear();
    // The keys are collected first, since DeleteAsset erases from items and would break a loop
    // running over it.
    std::vector<std::string> keys;
    keys.reserve(items.size());
    for (const auto& [key, entry] : items) {
        keys.push_back(key);
    }
    for (const auto& key : keys) {
        DeleteAsset(key, false);
    }
    SaveDB();
}

void AssetCache::RemoveAllFiles() {
    // Comes first, so that no running download puts a file or an entry back after the folders have
    // been emptied.
    CancelDownloads();
    // The data folder, and the cache's own folder when it has one.
    Platform::DataFolder* own = Host().cacheFolder != Host().dataFolder ? Host().cacheFolder : nullptr;
    for (Platform::DataFolder* folder : {Host().dataFolder, own}) {
        if (folder == nullptr) {
            continue;
        }
        // This empties the whole folder and not just the cache's part of it, so other data kept
        // there, such as the local story list, goes as well.
        Platform::FileStatus status = folder->DeleteAllContent();
        if (!status.Ok()) {
            Log::Error("AssetCache: {}", status.message);
        }
    }
    items.clear();
    sprites.clear();
    // Open batches are discarded without a call of their finish events.
    actionDict.clear();
    // With the mark cleared, a later FlushDB does not write an index back into the emptied folder.
    dbDirty_ = false;
}

void AssetCache::AddPackagedAsset(const std::string& key, const std::string& fileName, MeshType meshType) {
    // Neither saves nor marks the index, but the next save includes the entry. LoadDB clears
    // items, so packaged assets have to be added after it has run.
    items[key] = LocalAsset{fileName, Now(), EXPIRATION_NEVER, true, static_cast<int>(meshType)};
}

// --- the index ---

void AssetCache::SaveDBSoon() {
    dbDirty_ = true;
    // Calls made while a save is pending only set the mark, so twenty downloads within one
    // interval share a single delayed write.
    if (saveScheduled_) {
        return;
    }
    saveScheduled_ = true;
    Engine::Invoke(
        this, INDEX_SAVE_INTERVAL,
        [this] {
            saveScheduled_ = false;
            FlushDB();
        },
        Engine::TimeBase::Unscaled);
}

void AssetCache::FlushDB() {
    if (dbDirty_) {
        SaveDB();
    }
}

void AssetCache::SaveDB() {
    // Cleared before the write, so a failed save is not repeated by FlushDB until something
    // changes again.
    dbDirty_ = false;
    Platform::DataFolder* folder = CacheFolder();
    if (folder == nullptr) {
        return;
    }
    // The folder may have been removed by RemoveAllFiles since LoadDB made it.
    folder->MakeFolders(BASE_FOLDER);
    Platform::FileStatus status =
        folder->WriteText(std::string(BASE_FOLDER) + std::string(INDEX_FILE_NAME), SerializeIndex(items));
    if (status.error == Platform::FileError::DiskFull) {
        ShowDiskFull();
    } else if (!status.Ok()) {
        Log::Warning("AssetCache: the index was not saved: {}", status.message);
    }
}

void AssetCache::LoadDB() {
    items.clear();
    Platform::DataFolder* folder = CacheFolder();
    if (folder == nullptr) {
        Log::Error("AssetCache: no data folder is set up; the cache stays empty");
        return;
    }
    folder->MakeFolders(BASE_FOLDER);
    auto text = folder->ReadText(std::string(BASE_FOLDER) + std::string(INDEX_FILE_NAME));
    if (!text) {
        return;
    }
    std::string_view firstLine(*text);
    // SerializeIndex writes the object without inner line breaks and closes it with one, so the
    // first line is the whole index and anything after it is ignored.
    if (auto end = firstLine.find('\n'); end != std::string_view::npos) {
        firstLine = firstLine.substr(0, end);
    }
    if (auto parsed = ParseIndex(firstLine)) {
        // An index that cannot be parsed leaves items empty, and the files then count as missing
        // and are downloaded again when asked for.
        items = std::move(*parsed);
    }
}

std::string AssetCache::SerializeIndex(const std::map<std::string, LocalAsset>& entries) {
    // Written member by member: the object may hold thousands of entries.
    std::string out = "{";
    bool first = true;
    for (const auto& [key, entry] : entries) {
        if (!first) {
            out += ',';
        }
        first = false;
        Json::Ordered member = Json::Ordered::object();
        member["fileName"] = entry.fileName;
        member["timeCreated"] = FormatTime(entry.timeCreated);
        member["expirationDays"] = entry.expirationDays;
        member["isAsStreamingAsset"] = entry.isAsStreamingAsset;
        member["meshType"] = entry.meshType;
        // The key goes through the JSON writer too, so quotes in it are escaped and invalid UTF-8
        // is replaced instead of throwing.
        out += Json::Ordered(key).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        out += ':';
        out += member.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    out += "}\n";
    return out;
}

std::optional<std::map<std::string, LocalAsset>> AssetCache::ParseIndex(std::string_view text) {
    auto parsed = Json::Parse<Json::Value>(text);
    if (!parsed || !parsed->is_object()) {
        return std::nullopt;
    }
    std::map<std::string, LocalAsset> entries;
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        const Json::Value& v = it.value();
        // One malformed entry is skipped and the others are kept.
        if (!v.is_object()) {
            continue;
        }
        LocalAsset entry;
        entry.fileName = Json::ReadTextOr(v, "fileName");
        // An unreadable time becomes the clock's epoch, so the entry counts as long expired unless
        // it never expires.
        entry.timeCreated = ParseTime(Json::ReadTextOr(v, "timeCreated")).value_or(TimePoint{});
        entry.expirationDays = Json::ReadInt(v, "expirationDays");
        entry.isAsStreamingAsset = Json::ReadBool(v, "isAsStreamingAsset");
        entry.meshType = Json::ReadInt(v, "meshType");
        entries.emplace(it.key(), std::move(entry));
    }
    return entries;
}

// Writes local time with seven fraction digits and the UTC offset, a form ParseTime reads back to
// the same instant within 100 ns.
std::string AssetCache::FormatTime(TimePoint time) {
    using namespace std::chrono;
    // Rounding down, not towards zero, keeps the fraction from being negative for times before
    // 1970.
    auto seconds = floor<std::chrono::seconds>(time);
    auto ticks = duration_cast<duration<int64_t, std::ratio<1, 10'000'000>>>(time - seconds).count();
    std::time_t t = system_clock::to_time_t(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    long offset = local.tm_gmtoff;
    // The sign is split off because division would carry it into the minutes as well: -12600
    // seconds would give -3 and -30, where -03:30 is wanted.
    char sign = offset < 0 ? '-' : '+';
    offset = offset < 0 ? -offset : offset;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%07lld%c%02ld:%02ld",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<long long>(ticks), sign, offset / 3600, (offset % 3600) / 60);
    return buffer;
}

std::optional<TimePoint> AssetCache::ParseTime(std::string_view text) {
    int y = 0;
    unsigned mo = 0;
    unsigned d = 0;
    int h = 0;
    int mi = 0;
    int s = 0;
    int used = 0;
    std::string copy(text);
    // The skipped separator and the final position do not count as fields, so a full match returns
    // 6. The month is checked here because DaysFromCivil depends on it.
    if (std::sscanf(copy.c_str(), "%4d-%2u-%2u%*1[T ]%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &used) < 6 ||
        mo < 1 || mo > 12 || d < 1 || d > 31) {
        return std::nullopt;
    }
    std::string_view rest = text.substr(static_cast<size_t>(used));
    int64_t ticks = 0;  // 100 ns units, as written (7 digits; more are dropped)
    if (!rest.empty() && rest.front() == '.') {
        size_t n = 1;
        int digits = 0;
        while (n < rest.size() && std::isdigit(static_cast<unsigned char>(rest[n]))) {
            if (digits < 7) {
                ticks = ticks * 10 + (rest[n] - '0');
                ++digits;
            }
            ++n;
        }
        // Pads short fractions to seven digits: .5 is read as 5 and becomes 5000000 ticks, half a
        // second.
        for (; digits < 7; ++digits) {
            ticks *= 10;
        }
        rest.remove_prefix(n);
    }
    // Reckoned as if the text were UTC; the branches below correct it for an offset or replace it
    // for local time.
    int64_t epoch = DaysFromCivil(y, mo, d) * 86400 + int64_t{h} * 3600 + int64_t{mi} * 60 + s;
    if (rest.empty()) {
        // No offset: the device's local time.
        std::tm local{};
        local.tm_year = y - 1900;
        local.tm_mon = static_cast<int>(mo) - 1;
        local.tm_mday = static_cast<int>(d);
        local.tm_hour = h;
        local.tm_min = mi;
        local.tm_sec = s;
        // Lets mktime decide whether daylight saving time applies on that date.
        local.tm_isdst = -1;
        epoch = std::mktime(&local);
    } else if (rest == "Z" || rest == "z") {
        // UTC as written.
    } else if (rest.front() == '+' || rest.front() == '-') {
        int oh = 0;
        int om = 0;
        std::string offset(rest.substr(1));
        if (std::sscanf(offset.c_str(), "%2d:%2d", &oh, &om) < 1 &&
            std::sscanf(offset.c_str(), "%2d%2d", &oh, &om) < 1) {
            return std::nullopt;
        }
        int64_t seconds = oh * 3600 + om * 60;
        // A zone ahead of UTC is subtracted: 14:00 with +02:00 takes off 7200 seconds and gives
        // 12:00 UTC.
        epoch -= rest.front() == '+' ? seconds : -seconds;
    } else {
        return std::nullopt;
    }
    auto base = std::chrono::system_clock::from_time_t(static_cast<std::time_t>(epoch));
    return base + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                      std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>(ticks));
}

// --- sounds ---

void AssetCache::PlayAudio(const std::string& key, bool backgroundMusic, bool repeat) {
    // Runs as a delayed call, so the key is captured by value and looked up only then; an asset
    // deleted in between is simply not played.
    Engine::Invoke(this, 0, [this, key, backgroundMusic, repeat] {
        if (backgroundMusic && key.empty()) {
            return;
        }
        auto it = items.find(key);
        Platform::DataFolder* folder = CacheFolder();
        if (it == items.end() || folder == nullptr || !IsPlainFileName(it->second.fileName)) {
            return;
        }
        auto path = folder->Resolve(LocalPath(it->second.fileName));
        std::shared_ptr<Engine::AudioClip> clip =
            path ? Engine::GetAudioDevice().LoadClip(path->string()) : nullptr;
        if (!clip) {
            Log::Error("Error: cannot load the sound of {}", key);
            return;
        }
        if (backgroundMusic) {
            // Music does not receive the repeat flag; it matters only for the other sounds.
            AudioManager::Instance().PlayGamePlayMusic(0, std::move(clip));
        } else {
            AudioManager::Instance().PlayExtraSoundClip(std::move(clip), repeat);
        }
    });
}

}  // namespace Orvanta::Helpers

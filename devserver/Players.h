#pragma once
// What the server remembers about players, in SQLite: accounts and balances, bearer tokens (as SHA-256
// hashes only), story progress with a snapshot of the variables at the start of every chapter, purchases,
// worn outfits, reward timers, and the reports, support messages and notification opens it received.
// Beside the database, in "<database>.content-key" (owner-only rights), the key that the addresses of
// bought pictures are signed with, so that they stay valid across restarts.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "devserver/Sqlite.h"
#include "json/Json.h"

namespace Orvanta::DevServer {

using Json::Ordered;

struct Player {
    int64_t id = 0;
    std::string udid;
    std::string username;
    std::string email;
    std::string facebookId;
    std::string appleId;
    std::string platform;
    std::string appVersion;
    int64_t soft = 0;
    int64_t hard = 0;
    int64_t languageId = 1;
    int64_t dailyReadyAt = 0;  // server-clock seconds from which the daily gift can be taken again
    int64_t videoReadyAt = 0;
};

struct Progress {
    int chapterIndex = 0;                // index into the story's chapter list
    Ordered record = Ordered::object();  // the progress record of that chapter
    Ordered choices = Ordered::array();
    Ordered inputs = Ordered::object();
    int leave = 0;
    bool finished = false;  // the last chapter has been completed
};

struct ChapterStart {
    Ordered inputs = Ordered::object();
    int64_t choiceCount = 0;
};

class Players {
public:
    static constexpr int64_t kStartSoft = 50;
    static constexpr int64_t kStartHard = 5;

    static constexpr size_t kMinContentKeyLength = 16;

    // `contentKey`: the key bought pictures' addresses are signed with; empty = the one kept beside the
    // database, made at random the first time. Throws std::runtime_error for a key shorter than
    // kMinContentKeyLength or an unusable key file (never quoting the key).
    explicit Players(const std::filesystem::path& file, std::string contentKey = {});

    const std::string& ContentKey() const { return contentKey_; }

    // Finds the living player of `udid` or creates one; records the device facts of the join.
    Player Join(const std::string& udid, int64_t languageId, const std::string& platform,
                const std::string& appVersion, const std::string& adjustId);
    std::optional<Player> ById(int64_t id);
    std::optional<Player> ByToken(const std::string& token);
    std::optional<int64_t> IdByEmail(const std::string& email);
    std::optional<int64_t> IdByFacebook(const std::string& facebookId);
    std::optional<int64_t> IdByApple(const std::string& appleId);

    // A fresh random token for the player; only its hash is stored.
    std::string IssueToken(int64_t playerId);
    void RevokeTokens(int64_t playerId);

    void SetBalances(int64_t playerId, int64_t soft, int64_t hard);
    void SetLanguage(int64_t playerId, int64_t languageId);
    void SetEmail(int64_t playerId, const std::string& email, const std::string& password);
    void SetFacebook(int64_t playerId, const std::string& facebookId, const std::string& email,
                     const std::string& username);
    void SetApple(int64_t playerId, const std::string& appleId, const std::string& email,
                  const std::string& name);
    // A claimed reward: the new soft balance and both ready times, written together (a claim is never
    // paid without its cool-down, or the other way round).
    void SetRewardClaim(int64_t playerId, int64_t soft, int64_t dailyReadyAt, int64_t videoReadyAt);
    // Marks the account deleted, revokes its tokens and forgets its progress; the udid may join anew.
    void Remove(int64_t playerId);

    std::optional<Progress> LoadProgress(int64_t playerId, int storyId);
    void SaveProgress(int64_t playerId, int storyId, const Progress& progress);
    void SaveChapterStart(int64_t playerId, int storyId, int chapterIndex, const ChapterStart& start);
    std::optional<ChapterStart> LoadChapterStart(int64_t playerId, int storyId, int chapterIndex);
    void ForgetStory(int64_t playerId, int storyId);

    bool HasUnlock(int64_t playerId, const std::string& kind, const std::string& key);
    void AddUnlock(int64_t playerId, const std::string& kind, const std::string& key);
    // Every key of `kind` the player has unlocked.
    std::set<std::string> Unlocks(int64_t playerId, const std::string& kind);

    void SetWorn(int64_t playerId, int storyId, const std::string& target, const Ordered& layers);
    // target -> layers, for one story
    std::vector<std::pair<std::string, Ordered>> Worn(int64_t playerId, int storyId);

    void AddReport(int64_t playerId, const std::string& message);
    std::vector<std::pair<int64_t, std::string>> Reports();
    void AddSupport(int64_t playerId, const std::string& categoryId, const std::string& email,
                    const std::string& name, const std::string& message, const std::string& infos);
    int64_t SupportCount();
    // (player id, message) of every support message, oldest first; 0 = sent without signing in.
    std::vector<std::pair<int64_t, std::string>> SupportMessages();
    void SetFeatured(int64_t playerId, int storyId);
    int Featured(int64_t playerId);  // 0 when the player chose none
    void AddNotificationOpen(const std::string& notificationId);

    Database& Db() { return db_; }

private:
    // (player_id, message) of every row of `table` (a fixed name of ours), oldest first.
    std::vector<std::pair<int64_t, std::string>> Messages(const char* table);

    Database db_;
    std::string contentKey_;
};

// Lower-case hex text of `bytes` random bytes from the system's secure generator.
std::string RandomHex(size_t bytes);
// HMAC-SHA256 of `message` under `key`: 64 lower-case hexadecimal digits.
std::string HmacSha256Hex(std::string_view key, std::string_view message);

}  // namespace Orvanta::DevServer

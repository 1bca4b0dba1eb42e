/*
 * Keeps player accounts and their game state in one SQLite database, with a content key stored in
 * a file beside it. The methods are thin statements over shared tables: a player is created or
 * found by device id, then addressed by numeric id in the calls that follow. Session tokens are
 * stored as hashes, and structured values as JSON text that is parsed again on loading. Deleted
 * players keep a marked row, which the player lookups filter out. Changes that span several tables
 * or steps and must hold together, as in joining and removing, run in a transaction.
 */
#include "devserver/Players.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "json/Digest.h"

namespace Orvanta::DevServer {

namespace {

// Run at each start, so each statement must be harmless on an existing database. IF NOT EXISTS
// also means that a column added here does not reach a table that already exists. The partial
// index allows one live player per udid but ignores deleted rows. AUTOINCREMENT keeps SQLite from
// giving an old id out again.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS players (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  udid TEXT NOT NULL,
  username TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  password_hash TEXT NOT NULL DEFAULT '',
  facebook_id TEXT NOT NULL DEFAULT '',
  apple_id TEXT NOT NULL DEFAULT '',
  platform TEXT NOT NULL DEFAULT '',
  app_version TEXT NOT NULL DEFAULT '',
  adjust_id TEXT NOT NULL DEFAULT '',
  soft INTEGER NOT NULL DEFAULT 0,
  hard INTEGER NOT NULL DEFAULT 0,
  language_id INTEGER NOT NULL DEFAULT 1,
  daily_ready_at INTEGER NOT NULL DEFAULT 0,
  video_ready_at INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  deleted_at INTEGER
);
CREATE UNIQUE INDEX IF NOT EXISTS players_udid ON players(udid) WHERE deleted_at IS NULL;
CREATE TABLE IF NOT EXISTS tokens (
  hash TEXT PRIMARY KEY,
  player_id INTEGER NOT NULL REFERENCES players(id)
);
CREATE TABLE IF NOT EXISTS progress (
  player_id INTEGER NOT NULL REFERENCES players(id),
  story_id INTEGER NOT NULL,
  chapter_index INTEGER NOT NULL,
  record TEXT NOT NULL,
  choices TEXT NOT NULL,
  inputs TEXT NOT NULL,
  leave INTEGER NOT NULL DEFAULT 0,
  finished INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (player_id, story_id)
);
CREATE TABLE IF NOT EXISTS chapter_starts (
  player_id INTEGER NOT NULL REFERENCES players(id),
  story_id INTEGER NOT NULL,
  chapter_index INTEGER NOT NULL,
  inputs TEXT NOT NULL,
  choice_count INTEGER NOT NULL,
  PRIMARY KEY (player_id, story_id, chapter_index)
);
CREATE TABLE IF NOT EXISTS unlocks (
  player_id INTEGER NOT NULL REFERENCES players(id),
  kind TEXT NOT NULL,
  key TEXT NOT NULL,
  PRIMARY KEY (player_id, kind, key)
);
CREATE TABLE IF NOT EXISTS worn (
  player_id INTEGER NOT NULL REFERENCES players(id),
  story_id INTEGER NOT NULL,
  target TEXT NOT NULL,
  layers TEXT NOT NULL,
  PRIMARY KEY (player_id, story_id, target)
);
CREATE TABLE IF NOT EXISTS reports (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  player_id INTEGER NOT NULL,
  message TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS support (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  player_id INTEGER NOT NULL,
  category_id TEXT NOT NULL,
  email TEXT NOT NULL,
  name TEXT NOT NULL,
  message TEXT NOT NULL,
  infos TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS featured (
  player_id INTEGER PRIMARY KEY REFERENCES players(id),
  story_id INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS notification_opens (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  notification_id TEXT NOT NULL,
  opened_at INTEGER NOT NULL
);
)sql";

// ReadPlayer reads these by position, 0 to 12, so order and count must change in both places
// together. The password hash is left out and thus does not travel with a Player.
constexpr const char* kPlayerColumns =
    "id, udid, username, email, facebook_id, apple_id, platform, app_version, soft, hard, language_id, "
    "daily_ready_at, video_ready_at";

// Wall-clock seconds, used for the created, deleted and opened times in this store.
int64_t Now() {
    return static_cast<int64_t>(std::time(nullptr));
}

// Expects a statement that selected kPlayerColumns and whose last Step found a row.
Player ReadPlayer(const Statement& row) {
    Player p;
    p.id = row.Int(0);
    p.udid = row.Text(1);
    p.username = row.Text(2);
    p.email = row.Text(3);
    p.facebookId = row.Text(4);
    p.appleId = row.Text(5);
    p.platform = row.Text(6);
    p.appVersion = row.Text(7);
    p.soft = row.Int(8);
    p.hard = row.Int(9);
    p.languageId = row.Int(10);
    p.dailyReadyAt = row.Int(11);
    p.videoReadyAt = row.Int(12);
    return p;
}

// Two lower-case digits per byte, the high half first: 0x3f becomes "3f".
std::string Hex(const unsigned char* data, size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 0x0f]);
    }
    return out;
}

// Salted PBKDF2-HMAC-SHA256, written as "pbkdf2-sha256$iterations$salt$hash".
std::string HashPassword(const std::string& password) {
    // The count is written into the result, so it can be raised later while older hashes still say
    // how they were made.
    constexpr int kIterations = 100000;
    // A fresh salt for each call gives the same password a different text each time, so two stored
    // hashes cannot be compared to tell whether the passwords match.
    unsigned char salt[16];
    if (RAND_bytes(salt, sizeof salt) != 1) {
        throw std::runtime_error("no random bytes for a password salt");
    }
    unsigned char hash[32];
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, sizeof salt, kIterations,
                      EVP_sha256(), sizeof hash, hash);
    return "pbkdf2-sha256$" + std::to_string(kIterations) + "$" + Hex(salt, sizeof salt) + "$" +
           Hex(hash, sizeof hash);
}

// Turns unreadable JSON into the fallback, so one damaged column does not make a whole row
// unloadable. The fallback also sets the kind the caller expects, object or array; text that
// parses is returned as it is, whatever its kind.
Ordered ParseStored(const std::string& text, Ordered fallback) {
    auto parsed = Json::Parse<Ordered>(text);
    return parsed ? std::move(*parsed) : std::move(fallback);
}

// `sql` must take one parameter and select the id first.
std::optional<int64_t> SingleId(Database& db, std::string_view sql, const std::string& value) {
    // An empty text is what the columns hold for a player with no e-mail or linked account.
    // Searching for it would return some unrelated player, so it counts as no match.
    if (value.empty()) {
        return std::nullopt;
    }
    auto statement = db.Prepare(sql);
    statement.Bind(1, value);
    if (statement.Step()) {
        return statement.Int(0);
    }
    return std::nullopt;
}

// The content key kept in `file`; made at random and written with owner-only rights when there is none.
std::string StoredContentKey(const std::filesystem::path& file) {
    constexpr size_t kKeyBytes = 32;
    // Two passes: read the file, or create it; when creation finds that it exists after all, the
    // second pass reads it. A file that exists but cannot be opened fails both times and ends in
    // the throw after the loop.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (std::ifstream in(file, std::ios::binary); in) {
            std::string key((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // Trims the line end that is written with the key below, or that an editor leaves
            // behind; otherwise it would become part of the key.
            while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back())) != 0) {
                key.pop_back();
            }
            // A short or empty file stops the start instead of being replaced, since a new key
            // would not match anything made with the old one.
            if (key.size() < Players::kMinContentKeyLength) {
                throw std::runtime_error(file.string() + " holds no usable content key");
            }
            return key;
        }
        // O_EXCL makes creation fail if the file exists, so two processes starting together cannot
        // both write a key. The mode applies from the moment of creation, which leaves no time
        // with wider rights.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;  // made meanwhile by another start: read that one
            }
            throw std::runtime_error("cannot create " + file.string() + ": " + std::strerror(errno));
        }
        // 32 random bytes, so the key is a text of 64 hex digits; the text itself is the key and
        // is not decoded.
        std::string key = RandomHex(kKeyBytes);
        const std::string text = key + "\n";
        // A short write counts as a failure too, and fsync makes sure the key is on disk before
        // anything depends on it.
        const bool written =
            ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
        ::close(fd);
        if (!written) {
            // Removes the partial file, as the next start would otherwise read a truncated key.
            // The error code overload keeps a failed removal from hiding the exception thrown
            // below.
            std::error_code ec;
            std::filesystem::remove(file, ec);
            throw std::runtime_error("cannot write " + file.string());
        }
        return key;
    }
    throw std::runtime_error("cannot read " + file.string());
}

}  // namespace

// The key is used as its bytes stand, so a hex key is not decoded first. The result is 64 hex
// digits; a failure throws, so no caller mistakes an empty text for a signature.
std::string HmacSha256Hex(std::string_view key, std::string_view message) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest,
             &size) == nullptr) {
        throw std::runtime_error("HMAC-SHA256 failed");
    }
    return Hex(digest, size);
}

// `bytes` counts random bytes, not characters: RandomHex(32) returns 64 digits.
std::string RandomHex(size_t bytes) {
    std::string buffer(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(buffer.data()), static_cast<int>(bytes)) != 1) {
        throw std::runtime_error("no random bytes available");
    }
    return Hex(reinterpret_cast<const unsigned char*>(buffer.data()), bytes);
}

// The schema must be in place before any other method prepares a statement. A key passed in is
// used as given and not written to disk; an empty one means the stored key, created on first use
// next to the database file.
Players::Players(const std::filesystem::path& file, std::string contentKey)
    : db_(file), contentKey_(std::move(contentKey)) {
    // With a write-ahead log, readers go on while a writer works; SQLite remembers the mode in the
    // database file.
    db_.Execute("PRAGMA journal_mode = WAL");
    db_.Execute(kSchema);
    if (contentKey_.empty()) {
        contentKey_ = StoredContentKey(file.string() + ".content-key");
    } else if (contentKey_.size() < kMinContentKeyLength) {
        throw std::runtime_error("the content key must be at least " + std::to_string(kMinContentKeyLength) +
                                 " characters long");
    }
}

// Finds the live player with this udid and refreshes the device data, or creates one with the
// starting balances. Joining again therefore never resets balances or the name. A udid whose
// player was removed gets a new player with a new id.
Player Players::Join(const std::string& udid, int64_t languageId, const std::string& platform,
                     const std::string& appVersion, const std::string& adjustId) {
    // Keeps the lookup and the write together, and a new player without its name out of sight of
    // others.
    Transaction transaction(db_);
    auto found = db_.Prepare("SELECT id FROM players WHERE udid = ?1 AND deleted_at IS NULL");
    found.Bind(1, udid);
    int64_t id = 0;
    if (found.Step()) {
        id = found.Int(0);
        // An empty adjustId keeps the one stored earlier, while language, platform and version are
        // overwritten as they come.
        db_.Run(
            "UPDATE players SET language_id = ?2, platform = ?3, app_version = ?4, "
            "adjust_id = CASE WHEN ?5 = '' THEN adjust_id ELSE ?5 END WHERE id = ?1",
            {id, languageId, platform, appVersion, adjustId});
    } else {
        db_.Run(
            "INSERT INTO players (udid, language_id, platform, app_version, adjust_id, soft, hard, "
            "created_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
            {udid, languageId, platform, appVersion, adjustId, kStartSoft, kStartHard, Now()});
        id = db_.LastInsertId();
        // The default name contains the id, which exists only after the insert: player 7 becomes
        // "Reader 7".
        db_.Run("UPDATE players SET username = ?2 WHERE id = ?1", {id, "Reader " + std::to_string(id)});
    }
    transaction.Commit();
    // Read back so that the answer includes the columns filled by schema defaults. The row was
    // just written under this id, hence the unchecked dereference.
    return *ById(id);
}

// Gives nullopt for a removed player as well as for an unknown id.
std::optional<Player> Players::ById(int64_t id) {
    auto statement = db_.Prepare(std::string("SELECT ") + kPlayerColumns +
                                 " FROM players WHERE id = ?1 AND deleted_at IS NULL");
    statement.Bind(1, id);
    if (statement.Step()) {
        return ReadPlayer(statement);
    }
    return std::nullopt;
}

// Hashes the token, since the table holds no clear ones, and goes through ById, so a token that
// points to a removed player is refused even if its row were still there.
std::optional<Player> Players::ByToken(const std::string& token) {
    if (token.empty()) {
        return std::nullopt;
    }
    auto statement = db_.Prepare("SELECT player_id FROM tokens WHERE hash = ?1");
    statement.Bind(1, Json::Sha256Hex(token));
    if (!statement.Step()) {
        return std::nullopt;
    }
    return ById(statement.Int(0));
}

// NOCASE folds ASCII letters only, so "Ann@x" finds "ann@x" but accented letters must match
// exactly. The schema has no unique index on e-mail; with several matches the first row SQLite
// yields is taken.
std::optional<int64_t> Players::IdByEmail(const std::string& email) {
    return SingleId(db_, "SELECT id FROM players WHERE email = ?1 COLLATE NOCASE AND deleted_at IS NULL",
                    email);
}

// Compared exactly, unlike an e-mail, because ids have no case variants to forgive.
std::optional<int64_t> Players::IdByFacebook(const std::string& facebookId) {
    return SingleId(db_, "SELECT id FROM players WHERE facebook_id = ?1 AND deleted_at IS NULL", facebookId);
}

std::optional<int64_t> Players::IdByApple(const std::string& appleId) {
    return SingleId(db_, "SELECT id FROM players WHERE apple_id = ?1 AND deleted_at IS NULL", appleId);
}

// The clear token exists only in the return value. Earlier tokens stay valid, so a player can be
// signed in on several devices; RevokeTokens ends them all.
std::string Players::IssueToken(int64_t playerId) {
    std::string token = RandomHex(32);
    db_.Run("INSERT INTO tokens (hash, player_id) VALUES (?1, ?2)", {Json::Sha256Hex(token), playerId});
    return token;
}

void Players::RevokeTokens(int64_t playerId) {
    db_.Run("DELETE FROM tokens WHERE player_id = ?1", {playerId});
}

// Sets absolute amounts, not differences. The caller computes them from a balance it has read and
// must keep other changes from slipping in between.
void Players::SetBalances(int64_t playerId, int64_t soft, int64_t hard) {
    db_.Run("UPDATE players SET soft = ?2, hard = ?3 WHERE id = ?1", {playerId, soft, hard});
}

void Players::SetLanguage(int64_t playerId, int64_t languageId) {
    db_.Run("UPDATE players SET language_id = ?2 WHERE id = ?1", {playerId, languageId});
}

// Replaces both values, whatever was there before. It leaves existing tokens alone, so sessions go
// on unless the caller revokes them.
void Players::SetEmail(int64_t playerId, const std::string& email, const std::string& password) {
    db_.Run("UPDATE players SET email = ?2, password_hash = ?3 WHERE id = ?1",
            {playerId, email, HashPassword(password)});
}

// Links the account but lets the player's own data win: the e-mail is filled only when empty,
// while a non-empty username replaces the current one. A player "Reader 7" with an e-mail, linked
// with the name "Ann", becomes "Ann" and keeps that e-mail.
void Players::SetFacebook(int64_t playerId, const std::string& facebookId, const std::string& email,
                          const std::string& username) {
    db_.Run(
        "UPDATE players SET facebook_id = ?2, "
        "email = CASE WHEN email = '' THEN ?3 ELSE email END, "
        "username = CASE WHEN ?4 = '' THEN username ELSE ?4 END WHERE id = ?1",
        {playerId, facebookId, email, username});
}

// Same rules as SetFacebook. An empty name leaves the username as it is.
void Players::SetApple(int64_t playerId, const std::string& appleId, const std::string& email,
                       const std::string& name) {
    db_.Run(
        "UPDATE players SET apple_id = ?2, "
        "email = CASE WHEN email = '' THEN ?3 ELSE email END, "
        "username = CASE WHEN ?4 = '' THEN username ELSE ?4 END WHERE id = ?1",
        {playerId, appleId, email, name});
}

// Balance and both ready times change in one statement, so a reward cannot be paid without its
// waiting time being stored. The time of the reward not claimed must be passed in unchanged, or it
// is overwritten.
void Players::SetRewardClaim(int64_t playerId, int64_t soft, int64_t dailyReadyAt, int64_t videoReadyAt) {
    db_.Run("UPDATE players SET soft = ?2, daily_ready_at = ?3, video_ready_at = ?4 WHERE id = ?1",
            {playerId, soft, dailyReadyAt, videoReadyAt});
}

void Players::Remove(int64_t playerId) {
    // One transaction, so that a failure halfway leaves the player whole instead of marked but
    // with tokens or progress behind.
    Transaction transaction(db_);
    // The row stays, marked, so that ids are never reused; what it says of the person goes.
    db_.Run(
        "UPDATE players SET deleted_at = ?2, udid = 'deleted-' || id, username = '', email = '', "
        "password_hash = '', facebook_id = '', apple_id = '', adjust_id = '', soft = 0, hard = 0 "
        "WHERE id = ?1",
        {playerId, Now()});
    db_.Run("DELETE FROM tokens WHERE player_id = ?1", {playerId});
    db_.Run("DELETE FROM unlocks WHERE player_id = ?1", {playerId});
    db_.Run("DELETE FROM progress WHERE player_id = ?1", {playerId});
    db_.Run("DELETE FROM chapter_starts WHERE player_id = ?1", {playerId});
    db_.Run("DELETE FROM worn WHERE player_id = ?1", {playerId});
    db_.Run("DELETE FROM featured WHERE player_id = ?1", {playerId});
    transaction.Commit();
}

// nullopt means nothing was saved for this story. Parameters are numbered from 1 and columns from
// 0, so the indexes below follow the SELECT list.
std::optional<Progress> Players::LoadProgress(int64_t playerId, int storyId) {
    auto statement = db_.Prepare(
        "SELECT chapter_index, record, choices, inputs, leave, finished FROM progress "
        "WHERE player_id = ?1 AND story_id = ?2");
    statement.Bind(1, playerId).Bind(2, static_cast<int64_t>(storyId));
    if (!statement.Step()) {
        return std::nullopt;
    }
    Progress progress;
    progress.chapterIndex = static_cast<int>(statement.Int(0));
    // The fallbacks match what each field is: choices are a list, record and inputs are objects.
    progress.record = ParseStored(statement.Text(1), Ordered::object());
    progress.choices = ParseStored(statement.Text(2), Ordered::array());
    progress.inputs = ParseStored(statement.Text(3), Ordered::object());
    progress.leave = static_cast<int>(statement.Int(4));
    progress.finished = statement.Int(5) != 0;
    return progress;
}

// Keeps one row per player and story and replaces it whole, so the caller passes the complete
// state. The numbered parameters serve both the insert and the update and are bound once.
void Players::SaveProgress(int64_t playerId, int storyId, const Progress& progress) {
    db_.Run(
        "INSERT INTO progress (player_id, story_id, chapter_index, record, choices, inputs, leave, finished) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT (player_id, story_id) DO UPDATE SET "
        "chapter_index = ?3, record = ?4, choices = ?5, inputs = ?6, leave = ?7, finished = ?8",
        {playerId, static_cast<int64_t>(storyId), static_cast<int64_t>(progress.chapterIndex),
         progress.record.dump(), progress.choices.dump(), progress.inputs.dump(),
         static_cast<int64_t>(progress.leave), static_cast<int64_t>(progress.finished ? 1 : 0)});
}

// Starting a chapter makes later ones obsolete: with starts 1 to 5 stored, saving 3 leaves 1, 2
// and the new 3. As the delete includes the chapter itself, the insert meets no duplicate key.
void Players::SaveChapterStart(int64_t playerId, int storyId, int chapterIndex, const ChapterStart& start) {
    db_.Run("DELETE FROM chapter_starts WHERE player_id = ?1 AND story_id = ?2 AND chapter_index >= ?3",
            {playerId, static_cast<int64_t>(storyId), static_cast<int64_t>(chapterIndex)});
    db_.Run(
        "INSERT INTO chapter_starts (player_id, story_id, chapter_index, inputs, choice_count) "
        "VALUES (?1, ?2, ?3, ?4, ?5)",
        {playerId, static_cast<int64_t>(storyId), static_cast<int64_t>(chapterIndex), start.inputs.dump(),
         start.choiceCount});
}

// Matches the exact chapter and does not fall back to an earlier one; nullopt when that chapter
// was not started or its start was dropped since.
std::optional<ChapterStart> Players::LoadChapterStart(int64_t playerId, int storyId, int chapterIndex) {
    auto statement = db_.Prepare(
        "SELECT inputs, choice_count FROM chapter_starts WHERE player_id = ?1 AND story_id = ?2 AND "
        "chapter_index = ?3");
    statement.Bind(1, playerId)
        .Bind(2, static_cast<int64_t>(storyId))
        .Bind(3, static_cast<int64_t>(chapterIndex));
    if (!statement.Step()) {
        return std::nullopt;
    }
    return ChapterStart{ParseStored(statement.Text(0), Ordered::object()), statement.Int(1)};
}

// Clears the reading state only. Unlocks and worn layers are in other tables and survive a restart
// of the story.
void Players::ForgetStory(int64_t playerId, int storyId) {
    db_.Run("DELETE FROM progress WHERE player_id = ?1 AND story_id = ?2",
            {playerId, static_cast<int64_t>(storyId)});
    db_.Run("DELETE FROM chapter_starts WHERE player_id = ?1 AND story_id = ?2",
            {playerId, static_cast<int64_t>(storyId)});
}

// The row's existence is the whole answer, so a constant is selected and Step tells whether there
// is one.
bool Players::HasUnlock(int64_t playerId, const std::string& kind, const std::string& key) {
    auto statement = db_.Prepare("SELECT 1 FROM unlocks WHERE player_id = ?1 AND kind = ?2 AND key = ?3");
    statement.Bind(1, playerId).Bind(2, kind).Bind(3, key);
    return statement.Step();
}

// Adding an unlock twice is no error: the primary key makes the second insert a no-op.
void Players::AddUnlock(int64_t playerId, const std::string& kind, const std::string& key) {
    db_.Run("INSERT OR IGNORE INTO unlocks (player_id, kind, key) VALUES (?1, ?2, ?3)",
            {playerId, kind, key});
}

// One row per target within a story; the new layers replace the old ones and are not merged with
// them.
void Players::SetWorn(int64_t playerId, int storyId, const std::string& target, const Ordered& layers) {
    db_.Run(
        "INSERT INTO worn (player_id, story_id, target, layers) VALUES (?1, ?2, ?3, ?4) "
        "ON CONFLICT (player_id, story_id, target) DO UPDATE SET layers = ?4",
        {playerId, static_cast<int64_t>(storyId), target, layers.dump()});
}

// Returned as a set of texts, so numeric keys sort as text, "10" before "9".
std::set<std::string> Players::Unlocks(int64_t playerId, const std::string& kind) {
    auto statement = db_.Prepare("SELECT key FROM unlocks WHERE player_id = ?1 AND kind = ?2");
    statement.Bind(1, playerId).Bind(2, kind);
    std::set<std::string> out;
    while (statement.Step()) {
        out.insert(statement.Text(0));
    }
    return out;
}

// The query sets no order, so callers must not rely on the sequence of the targets.
std::vector<std::pair<std::string, Ordered>> Players::Worn(int64_t playerId, int storyId) {
    auto statement = db_.Prepare("SELECT target, layers FROM worn WHERE player_id = ?1 AND story_id = ?2");
    statement.Bind(1, playerId).Bind(2, static_cast<int64_t>(storyId));
    std::vector<std::pair<std::string, Ordered>> out;
    while (statement.Step()) {
        out.emplace_back(statement.Text(0), ParseStored(statement.Text(1), Ordered::array()));
    }
    return out;
}

void Players::AddReport(int64_t playerId, const std::string& message) {
    db_.Run("INSERT INTO reports (player_id, message, created_at) VALUES (?1, ?2, ?3)",
            {playerId, message, Now()});
}

// A table name cannot be a bound parameter, so it is joined into the SQL and must be a fixed name
// from this class, never input. The table needs the columns id, player_id and message; ordering by
// id gives the oldest first.
std::vector<std::pair<int64_t, std::string>> Players::Messages(const char* table) {
    auto statement = db_.Prepare(std::string("SELECT player_id, message FROM ") + table + " ORDER BY id");
    std::vector<std::pair<int64_t, std::string>> out;
    while (statement.Step()) {
        out.emplace_back(statement.Int(0), statement.Text(1));
    }
    return out;
}

std::vector<std::pair<int64_t, std::string>> Players::Reports() {
    return Messages("reports");
}

void Players::AddSupport(int64_t playerId, const std::string& categoryId, const std::string& email,
                         const std::string& name, const std::string& message, const std::string& infos) {
    db_.Run(
        "INSERT INTO support (player_id, category_id, email, name, message, infos, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
        {playerId, categoryId, email, name, message, infos, Now()});
}

// COUNT(*) yields a row even for an empty table, so the result of Step needs no test.
int64_t Players::SupportCount() {
    auto statement = db_.Prepare("SELECT COUNT(*) FROM support");
    statement.Step();
    return statement.Int(0);
}

std::vector<std::pair<int64_t, std::string>> Players::SupportMessages() {
    return Messages("support");
}

// The player id is the primary key, so a second choice replaces the first.
void Players::SetFeatured(int64_t playerId, int storyId) {
    db_.Run(
        "INSERT INTO featured (player_id, story_id) VALUES (?1, ?2) "
        "ON CONFLICT (player_id) DO UPDATE SET story_id = ?2",
        {playerId, static_cast<int64_t>(storyId)});
}

// 0 stands for no featured story, so it must not be used as a story id.
int Players::Featured(int64_t playerId) {
    auto statement = db_.Prepare("SELECT story_id FROM featured WHERE player_id = ?1");
    statement.Bind(1, playerId);
    return statement.Step() ? static_cast<int>(statement.Int(0)) : 0;
}

// Adds a row for each call, so repeated opens of one notification are all recorded; no player is
// stored with them.
void Players::AddNotificationOpen(const std::string& notificationId) {
    db_.Run("INSERT INTO notification_opens (notification_id, opened_at) VALUES (?1, ?2)",
            {notificationId, Now()});
}

}  // namespace Orvanta::DevServer

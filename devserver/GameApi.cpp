/*
 * Answers the game client's requests: log-in, account linking, playing and saving stories,
 * purchases, outfits and rewards. A handler takes a Call, checks its parameters and body, stores
 * changes through players_ and returns a Reply; a refusal leaves as an exception thrown by Fail.
 * Stories, prices and pictures come from content_, which is only read here, while progress,
 * balances and unlocks live in players_. The player in the Call is a snapshot, so a handler that
 * changes the player edits its own copy or reads the record again before building UserRecord.
 * Writes come before Screens or StoryDocument, since both read players_ back.
 */
#include "devserver/GameApi.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>

#include "json/Text.h"

namespace Orvanta::DevServer {

namespace {

// Rewards are paid in soft currency. Cooldowns are in seconds, the unit of clock_, because
// ClaimReward adds them to the current time and the client receives the difference as a timer.
constexpr int kDailyGiftReward = 10;
constexpr int kDailyGiftCooldown = 24 * 60 * 60;
constexpr int kVideoReward = 3;
constexpr int kVideoCooldown = 30 * 60;
// Counted in bytes, not characters, so text outside ASCII reaches the limit sooner.
constexpr size_t kMaxTextLength = 512;

// A refusal goes to the client with its error list and a status its pipeline hands to the caller: 402 (not
// enough currency), 409 (the player's progress does not allow it) or 422 (the request names what is not
// there, or is malformed). The client re-sends 403, 404, 405 and 5xx answers as server faults, so game
// refusals never use them; 404 stays for addresses that name no endpoint or file.
[[noreturn]] void Fail(int status, std::string code, std::string message) {
    // The exception ends the handler at once. Together with [[noreturn]] this lets callers
    // dereference a pointer or optional right after the check that would have failed on an empty
    // one.
    throw ApiError{status, std::move(code), std::move(message)};
}

// A text member of the body; numbers are taken in their decimal form. Over-long texts are refused.
std::string BodyText(const Ordered& body, std::string_view key, size_t limit = kMaxTextLength) {
    const auto* value = Json::Find(body, key);
    // A JSON null counts as absent, and both give an empty text rather than a refusal. A handler
    // that requires the member has to test the result itself, with IsBlank or empty().
    if (value == nullptr || value->is_null()) {
        return {};
    }
    auto text = Json::AsText(*value);
    if (!text) {
        Fail(422, "INVALID_FIELD", "\"" + std::string(key) + "\" must be text");
    }
    if (text->size() > limit) {
        Fail(422, "INVALID_FIELD", "\"" + std::string(key) + "\" is too long");
    }
    return *text;
}

// A whole-number member; absent gives `fallback`, anything that is not a number is refused.
int64_t BodyInt(const Ordered& body, std::string_view key, std::optional<int64_t> fallback = std::nullopt) {
    const auto* value = Json::Find(body, key);
    // As in BodyText, null counts as absent. The fallback covers only that case: a member that is
    // present but unreadable as a whole number is refused even when a fallback was given.
    if (value == nullptr || value->is_null()) {
        if (fallback) {
            return *fallback;
        }
        Fail(422, "MISSING_FIELD", "\"" + std::string(key) + "\" is required");
    }
    auto number = Json::AsInt64(*value);
    if (!number) {
        Fail(422, "INVALID_FIELD", "\"" + std::string(key) + "\" must be a whole number");
    }
    return *number;
}

// An empty text is blank too, as all_of is true for an empty range. The character is taken as
// unsigned because isspace is undefined for negative values, which the bytes of UTF-8 text would
// be where char is signed.
bool IsBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

bool IsEmail(const std::string& text) {
    static const std::regex pattern(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)");
    return text.size() <= 254 && std::regex_match(text, pattern);
}

// Counts UTF-8 characters by skipping continuation bytes, whose top two bits are 10. "é" is the
// bytes C3 A9: C3 & C0 gives C0 and is counted, A9 & C0 gives 80 and is not, so the result is 1.
// The encoding itself is not checked.
size_t CodePoints(const std::string& text) {
    return static_cast<size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

Ordered Message(const std::string& code, const std::string& message) {
    return Ordered{{"code", code}, {"message", message}};
}

Ordered Button(const std::string& title, Ordered actions, const std::string& bg = "#E94B7B") {
    return Ordered{{"ui", {{"mode", "rounded"}, {"color", {{"bg", bg}, {"text", "#FFFFFF"}}}}},
                   {"type", "action"},
                   {"title", title},
                   {"actions", std::move(actions)}};
}

// Gives nullptr for an empty array and for a value that is no array, so Save can test both with
// one comparison. The pointer leads into the array passed in and is good only while that array
// lives unchanged.
const Ordered* FirstOf(const Ordered& array) {
    return array.is_array() && !array.empty() ? &array.front() : nullptr;
}

}  // namespace

PictureSigner::PictureSigner(std::string key, std::string contentUrl)
    : key_(std::move(key)), contentUrl_(std::move(contentUrl)) {}

// Signs the player id and the path as one message. The line break between them keeps pairs apart
// that would otherwise join to the same text, such as player 1 with "2/a" and player 12 with "/a".
// OwnerAddress and Accepts both come through here, so a change of the format changes both sides
// together, and addresses handed out earlier stop matching.
std::string PictureSigner::Signature(std::string_view player, std::string_view path) const {
    std::string message;
    message.reserve(player.size() + 1 + path.size());
    message.append(player).append("\n").append(path);
    return HmacSha256Hex(key_, message);
}

// Adds the player and the signature to an address below the content URL. An address elsewhere, or
// the bare content URL with no path behind it, comes back unchanged. What is signed is the part
// after contentUrl_, so for player 12 and a file "a/b.png" the address ends in "a/b.png?p=12&s="
// and the signature of "12" with "a/b.png".
std::string PictureSigner::OwnerAddress(int64_t playerId, const std::string& address) const {
    if (!address.starts_with(contentUrl_) || address.size() == contentUrl_.size()) {
        return address;
    }
    const std::string player = std::to_string(playerId);
    return address + "?p=" + player +
           "&s=" + Signature(player, std::string_view(address).substr(contentUrl_.size()));
}

// The path must be given as OwnerAddress signed it: relative to the content URL and without the
// query. The signature is computed again from the player and path and compared, so nothing about
// issued addresses needs storing.
bool PictureSigner::Accepts(std::string_view player, std::string_view path,
                            std::string_view signature) const {
    // A player id as the server writes it: decimal digits, at most those of a 64-bit number.
    const bool wellFormed =
        !player.empty() && player.size() <= 19 &&
        std::all_of(player.begin(), player.end(), [](char c) { return c >= '0' && c <= '9'; });
    // The form is tested first, so a malformed player id never reaches the HMAC. The comparison
    // takes the same time wherever the two texts differ, so its duration does not tell how much of
    // a guess was right.
    return wellFormed && Text::ConstantTimeEquals(Signature(player, path), signature);
}

GameApi::GameApi(const Content& content, Players& players, std::string rootUrl,
                 std::filesystem::path translations, std::function<int64_t()> clock,
                 SocialTokenCheck socialCheck)
    : content_(content),
      players_(players),
      rootUrl_(std::move(rootUrl)),
      translations_(std::move(translations)),
      clock_(std::move(clock)),
      socialCheck_(std::move(socialCheck)),
      pictures_(players.ContentKey(), ContentUrl("")) {}

// The numbers are the language ids stored with a player. Join and ChangeLanguage test for the
// range 1 to 7 on their own, so a language added here needs those tests widened as well. "pt-BR"
// is not in the table; ChangeLanguage and Translations treat it separately.
const std::map<std::string, int>& GameApi::Locales() {
    static const std::map<std::string, int> locales{{"en-US", 1}, {"fr-FR", 2}, {"de-DE", 3}, {"es-ES", 4},
                                                    {"it-IT", 5}, {"pt-PT", 6}, {"ru-RU", 7}};
    return locales;
}

// Builds the user object from the Player it is given and loads nothing, so the caller must pass a
// record that already holds its changes. The country code is the part of the locale after the
// dash: language 2 is "fr-FR" and gives "FR", while an id outside the table leaves "US". The share
// code is the id plus 100000, so player 42 gets "OV100042".
Ordered GameApi::UserRecord(const Player& p) const {
    std::string countryCode = "US";
    for (const auto& [code, id] : Locales()) {
        if (id == p.languageId) {
            countryCode = code.substr(3);
        }
    }
    return Ordered{{"id", p.id},
                   {"username", p.username},
                   {"udid", p.udid},
                   {"facebook_id", p.facebookId},
                   {"apple_id", p.appleId},
                   {"email", p.email},
                   {"picture", ContentUrl("ui/avatar.png")},
                   {"share_code", "OV" + std::to_string(100000 + p.id)},
                   {"guests_step", 0},
                   {"email_enabled", p.email.empty() ? 0 : 1},
                   {"notifications_enabled", 1},
                   {"gdpr_enabled", 0},
                   {"app_rated", 0},
                   {"soft_currency", p.soft},
                   {"hard_currency", p.hard},
                   {"rewards", Ordered::array()},
                   {"app_infos", {{"version", p.appVersion}}},
                   {"os_infos", {{"platform", p.platform}}},
                   {"platform", p.platform},
                   {"app_version", p.appVersion},
                   {"language_id", p.languageId},
                   {"country_id", p.languageId},
                   {"country_code", countryCode},
                   {"consent", 1},
                   {"birth_date", ""},
                   {"gender", ""},
                   {"deleted_at", ""}};
}

// ---- parameters ----

const Story& GameApi::StoryParam(const Call& call, size_t index) const {
    // Zero stands for a missing parameter and for one that is no number. It fails the test id > 0
    // below, so those cases end in the same refusal as an unknown story.
    int64_t id = 0;
    if (index < call.params.size()) {
        id = Json::AsInt64(Ordered(call.params[index])).value_or(0);
    }
    // The upper bound keeps the cast to int exact; without it a large id could wrap round to the
    // number of a real story.
    const Story* story = id > 0 && id < 1'000'000'000 ? content_.FindStory(static_cast<int>(id)) : nullptr;
    if (story == nullptr) {
        Fail(422, "STORY_NOT_FOUND", "There is no such story");
    }
    return *story;
}

const Chapter& GameApi::ChapterParam(const Story& story, const Call& call, size_t index) const {
    int64_t id = 0;
    if (index < call.params.size()) {
        id = Json::AsInt64(Ordered(call.params[index])).value_or(0);
    }
    // Looks only among the chapters of the given story, so a valid chapter id from another story
    // is refused. The bound on the id serves the cast, as in StoryParam.
    const Chapter* chapter =
        id > 0 && id < 1'000'000'000 ? content_.FindChapter(story, static_cast<int>(id)) : nullptr;
    if (chapter == nullptr) {
        Fail(422, "CHAPTER_NOT_FOUND", "There is no such chapter in this story");
    }
    return *chapter;
}

// ---- log-in and application data ----

int64_t GameApi::FeaturedStory(int64_t playerId) {
    // Zero means the player has chosen nothing. A chosen story that the content no longer holds is
    // passed over in the same way, and the first story takes its place. The returned id therefore
    // always names a loaded story, provided there is at least one, and HomeStory dereferences its
    // lookup on that strength.
    int chosen = players_.Featured(playerId);
    if (chosen != 0 && content_.FindStory(chosen) != nullptr) {
        return chosen;
    }
    return content_.Stories().front().id;
}

// Describes the featured story together with the player's place in it. Without saved progress it
// shows the first chapter with state "new" and 0 percent; this only reads, so looking at the home
// page does not start a story.
Ordered GameApi::HomeStory(const Player& player) {
    const Story& story = *content_.FindStory(static_cast<int>(FeaturedStory(player.id)));
    auto progress = players_.LoadProgress(player.id, story.id);
    int index = progress ? progress->chapterIndex : 0;
    const Chapter& chapter = story.chapters[static_cast<size_t>(index)];
    int percent = 0;
    std::string state = "new";
    if (progress) {
        // Percent counts the chapters left behind, rounded down: at index 1 of 3 chapters it is 1
        // * 100 / 3 = 33. Finishing the last chapter does not raise the index, which would leave
        // the story at 66, so a finished one is set to 100 explicitly.
        percent = progress->finished ? 100 : index * 100 / static_cast<int>(story.chapters.size());
        state = progress->finished ? "finished" : "started";
    }
    const auto& r = story.record;
    return Ordered{
        {"id", story.id},
        {"title", Json::ReadTextOr(r, "title")},
        {"subtitle", Json::ReadTextOr(r, "subtitle")},
        {"label", Json::ReadTextOr(r, "label")},
        {"excerpt", Json::ReadTextOr(r, "excerpt")},
        {"image", Json::ReadTextOr(r, "cover")},
        {"thumb", Json::ReadTextOr(r, "thumb")},
        {"cover", Json::ReadTextOr(r, "cover")},
        {"promotion", Json::ReadTextOr(r, "promotion")},
        {"category", Json::ReadTextOr(r, "category")},
        {"author", Json::Find(r, "author") ? *Json::Find(r, "author") : Ordered("")},
        {"views", Json::ReadInt(r, "views")},
        // the home page shows the chapter by its title, and the season as a line of its own
        {"chapter", chapter.title.empty() ? chapter.slug : chapter.title},
        {"season", LocalizedText(player.languageId, "SEASON") + " 1"},
        {"chapter_id", chapter.id},
        {"season_id", 1},
        {"progress", percent},
        {"state", state},
        {"button", state == "new" ? "READ_BUTTON" : "CONTINUE_BUTTON"},
        {"buttons",
         {{"align", "horizontal"},
          {"items", Ordered::array({Button(
                        LocalizedText(player.languageId, state == "new" ? "READ_BUTTON" : "CONTINUE_BUTTON"),
                        Ordered::array({{{"name", "launchStory"}}}))})}}}};
}

// The timer is the number of seconds until the next claim, never below zero. With dailyReadyAt
// 1000 and the clock at 940 it is 60 and the gift is inactive; from 1000 on it is 0 and active.
// ClaimReward uses the same boundary, so a gift shown as active can be claimed.
Ordered GameApi::Gift(const Player& player) const {
    int64_t remaining = std::max<int64_t>(0, player.dailyReadyAt - clock_());
    return Ordered{{"id", 1},
                   {"store_id", "daily-gift"},
                   {"label", "DAILY_GIFT_LABEL"},
                   {"alias", "daily"},
                   {"type", "soft"},
                   {"picture", ContentUrl("ui/gift.png")},
                   {"reward", kDailyGiftReward},
                   {"order", 1},
                   {"is_best", 1},
                   {"is_active", remaining == 0},
                   {"timer", remaining}};
}

Ordered GameApi::Video(const Player& player) const {
    int64_t remaining = std::max<int64_t>(0, player.videoReadyAt - clock_());
    return Ordered{{"id", 2},        {"label", "VIDEO_REWARD_LABEL"},         {"alias", "video"},
                   {"type", "soft"}, {"picture", ContentUrl("ui/video.png")}, {"reward", kVideoReward},
                   {"order", 2},     {"is_active", remaining == 0},           {"timer", remaining}};
}

Ordered GameApi::StorePage(const Player& player) const {
    return Ordered{{"title", "STORE_TITLE"},
                   {"offers", Ordered::array({{{"name", "FREE_REWARDS_TITLE"},
                                               {"image", ContentUrl("ui/gift.png")},
                                               {"countdown", 0},
                                               {"type", "free"},
                                               {"gifts", Ordered::array({Gift(player)})},
                                               {"videoRewards", Ordered::array({Video(player)})}}})}};
}

// Fills in the offers of a "bank" callback in place. Only one whose data asks for the "offer" view
// and has no "content" yet is touched; other callbacks, and content that is already there, stay as
// they are.
void GameApi::CompleteCallback(int64_t playerId, Ordered& callback) {
    if (!callback.is_object() || Json::ReadTextOr(callback, "type") != "bank") {
        return;
    }
    Ordered* data = nullptr;
    if (auto it = callback.find("data"); it != callback.end() && it->is_object()) {
        data = &*it;
    }
    if (data == nullptr || Json::ReadTextOr(*data, "ui") != "offer" || data->contains("content")) {
        return;
    }
    // The player is loaded by id here, so the timers of Gift and Video reflect what is stored now,
    // including a claim made moments before. If the player no longer exists, the callback stays
    // without content.
    const std::optional<Player> player = players_.ById(playerId);
    if (!player) {
        return;
    }
    (*data)["content"] = Ordered::array({
        {{"ui", {{"cols", 1}, {"separator", false}}},
         {"title", "DAILY_GIFT_LABEL"},
         {"gifts", {Gift(*player)}}},
        {{"ui", {{"cols", 0}, {"separator", true}}}},
        {{"ui", {{"cols", 1}, {"separator", false}}},
         {"title", "VIDEO_REWARD_LABEL"},
         {"rewardsVideo", {Video(*player)}}},
    });
}

// Assembles the home, news, store and support screens for one player. The featured story is read
// from players_, so a handler that changes the choice or the progress must store it before calling
// this, or the screens show the old state.
Ordered GameApi::Screens(const Player& player) {
    Ordered news = Ordered::array();
    int64_t featured = FeaturedStory(player.id);
    for (const auto& story : content_.Stories()) {
        const auto& r = story.record;
        // The news button carries its own request: a PUT to the story's "feature" address, which
        // the client sends when the button is pressed.
        Ordered actions = Ordered::array({{{"name", "api"},
                                           {"id", story.id},
                                           {"url", "stories/" + std::to_string(story.id) + "/feature"},
                                           {"method", "PUT"}}});
        news.push_back(
            {{"image", Json::ReadTextOr(r, "cover")},
             {"title", Json::ReadTextOr(r, "title")},
             {"description", Json::ReadTextOr(r, "excerpt")},
             {"state", story.id == featured ? "featured" : "available"},
             {"buttons", {{"align", "horizontal"}, {"items", Ordered::array({Button("Play", actions)})}}}});
    }
    // The support category ids 1 to 4 are the ones Support accepts. A category added to this list
    // needs the range there extended, or its messages are refused.
    return Ordered{
        {"default", {{"title", "HOME_TITLE"}, {"story", HomeStory(player)}}},
        {"news", {{"title", "NEWS_TITLE"}, {"enable", true}, {"items", std::move(news)}}},
        {"store", StorePage(player)},
        {"support",
         {{"title", "SUPPORT_TITLE"},
          {"enable", true},
          {"locked", false},
          {"categories",
           Ordered::array({{{"id", 1}, {"name", "SUPPORT_CATEGORY_GENERAL"}, {"priority", "normal"}},
                           {{"id", 2}, {"name", "SUPPORT_CATEGORY_PAYMENT"}, {"priority", "high"}},
                           {{"id", 3}, {"name", "SUPPORT_CATEGORY_BUG"}, {"priority", "high"}},
                           {{"id", 4}, {"name", "SUPPORT_CATEGORY_ACCOUNT"}, {"priority", "normal"}}})}}}};
}

std::string GameApi::LocalizationStamp() const {
    // The file clock's epoch lies far from the system's (in the year 2174 with this library), so the search
    // starts from no file at all rather than from a zero time point; with no dictionary the stamp is 1970's.
    std::optional<std::filesystem::file_time_type> newest;
    std::error_code ec;
    for (const auto& [code, id] : Locales()) {
        // With the error code, a missing dictionary is reported through ec instead of an exception
        // and is simply skipped. A successful call clears ec, so one missing file does not hide
        // the ones after it.
        auto time = std::filesystem::last_write_time(translations_ / (code + ".json"), ec);
        if (!ec && (!newest || time > *newest)) {
            newest = time;
        }
    }
    const auto seconds =
        newest ? std::chrono::floor<std::chrono::seconds>(std::chrono::file_clock::to_sys(*newest))
               : std::chrono::sys_seconds{};
    std::time_t t = std::chrono::system_clock::to_time_t(seconds);
    std::tm tm{};
    // The stamp is written in UTC, so it does not shift with the time zone of the machine. The
    // reentrant form fills the local tm instead of a buffer shared between threads.
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

// Logs a device in: finds or creates the player for the udid, issues a token and sends all the
// client needs to draw its first screen. The udid is the only required member.
Reply GameApi::Join(Call& call) {
    std::string udid = BodyText(call.body, "udid", 256);
    if (IsBlank(udid)) {
        Fail(422, "UDID_REQUIRED", "\"udid\" is required");
    }
    int64_t languageId = BodyInt(call.body, "language_id", 1);
    // An unknown language falls back to English here, so that it does not stop a log-in;
    // ChangeLanguage refuses the same value.
    if (languageId < 1 || languageId > 7) {
        languageId = 1;
    }
    std::string gameId = BodyText(call.body, "gameId");
    Player player = players_.Join(udid, languageId, BodyText(call.body, "platform"),
                                  BodyText(call.body, "app_version"), BodyText(call.body, "adjust_id"));
    // A "gameId" naming a known story makes it the featured one. Anything else is ignored rather
    // than refused. This has to happen before Screens is called below, which reads the featured
    // story back for the home page.
    if (auto id = Json::AsInt64(Ordered(gameId));
        id && *id > 0 && *id < 1'000'000'000 && content_.FindStory(static_cast<int>(*id)) != nullptr) {
        players_.SetFeatured(player.id, static_cast<int>(*id));
    }
    std::string token = players_.IssueToken(player.id);

    auto icon = [&](const std::string& name) {
        return Ordered{
            {"default", {{"color", "#9A93B5"}, {"image", ContentUrl("ui/tab_" + name + ".png")}}},
            {"selected",
             {{"color", "#FFFFFF"},
              {"gradient", {{"start", "#E94B7B"}, {"end", "#8F5BD7"}, {"direction", "horizontal"}}},
              {"image", ContentUrl("ui/tab_" + name + "_selected.png")}}}};
    };
    // Tab labels come in the player's language: the client shows them as they are.
    auto item = [&](const std::string& name, const std::string& label, bool selected) {
        return Ordered{{"name", name},
                       {"label", LocalizedText(player.languageId, label)},
                       {"state", selected ? "selected" : "default"},
                       {"icon", icon(name)},
                       {"actions", Ordered::array({{{"name", "openScreen"}, {"target", name}}})},
                       // no badge to show: an empty colour hides it
                       {"badge", {{"backgroundColor", ""}, {"color", "#FFFFFF"}, {"content", ""}}}};
    };
    Reply reply;
    reply.playerId = player.id;
    reply.payload = Ordered{
        {"token", token},
        {"user", UserRecord(player)},
        {"tapbar",
         {{"ui",
           {{"position", "bottom"},
            {"backgroundColor", "#1E1B2E"},
            {"backgroundColorGradient",
             {{"start", "#2B2540"}, {"end", "#1E1B2E"}, {"direction", "vertical"}}}}},
          {"items", Ordered::array({item("homepage", "TABBAR_HOME", true), item("news", "TABBAR_NEWS", false),
                                    item("settings", "TABBAR_SETTINGS", false)})}}},
        {"screens", Screens(player)},
        {"config",
         {{"app", {{"update", false}, {"localisationUpdatedAt", LocalizationStamp()}, {"clearCache", false}}},
          {"localizations",
           Ordered::array({{{"key", "EVENT_BANNER_TEXT"},
                            {"value", LocalizedText(player.languageId, "EVENT_BANNER_TEXT")}},
                           {{"key", "SERVER_NAME"}, {"value", "Orvanta development server"}}})},
          {"settings", {{"links", {{"become_writer", ContentUrl("ui/writers.html")}}}}}}},
        {"userAdProfile",
         {{"ads", {{"interstitial", true}, {"rewarded", true}, {"native", false}, {"banner", true}}}}}};
    return reply;
}

Reply GameApi::Feature(Call& call) {
    const Story& story = StoryParam(call, 0);
    // Stored before Screens runs, as the screens find the featured story through players_ and not
    // through the local variable. The callback then carries only the "default" screen, the one
    // that shows the featured story in full.
    players_.SetFeatured(call.player->id, story.id);
    Reply reply;
    reply.payload = Ordered{{"story_id", story.id}};
    reply.callbacks.push_back(
        {{"type", "refresh"}, {"data", {{"screens", {{"default", Screens(*call.player)["default"]}}}}}});
    return reply;
}

// ---- account ----

Ordered GameApi::LinkSuccess(int64_t playerId, const std::string& code, const std::string& message) {
    // Old tokens go before the new one is issued. RevokeTokens is given nothing but the player id,
    // so after IssueToken it could not tell the new token from the others. The client has to
    // continue with the token in this answer.
    players_.RevokeTokens(playerId);
    std::string token = players_.IssueToken(playerId);
    return Ordered{{"message", Message(code, message)},
                   {"data", {{"user", UserRecord(*players_.ById(playerId))}, {"token", token}}}};
}

// True only if the check turns the token into exactly the id the client claimed. A token proven
// for another id fails, and so does an empty one. Without a configured check nothing can be
// proven, so Facebook and Apple linking are then refused altogether.
bool GameApi::Proves(SocialNetwork network, const std::string& token, const std::string& id) const {
    if (!socialCheck_ || token.empty()) {
        return false;
    }
    const std::optional<std::string> proven = socialCheck_(network, token);
    return proven && *proven == id;
}

Reply GameApi::AssignFacebook(Call& call) {
    std::string facebookId = BodyText(call.body, "facebook_id", 128);
    std::string email = BodyText(call.body, "email", 254);
    if (IsBlank(facebookId)) {
        Fail(422, "ERROR_FB_SIGNIN", "\"facebook_id\" is required");
    }
    // The id is the client's word; the access token is the social network's proof of it.
    if (!Proves(SocialNetwork::Facebook, BodyText(call.body, "access_token", 8192), facebookId)) {
        Fail(422, "ERROR_FB_SIGNIN", "The social sign-in could not be verified");
    }
    // This comes after the proof, so a request that does not prove the id never learns whether
    // another player has it. Linking an account again to the player who already owns it passes.
    if (auto owner = players_.IdByFacebook(facebookId); owner && *owner != call.player->id) {
        Fail(409, "ERROR_FB_ACCOUNT_TAKEN", "This Facebook account belongs to another player");
    }
    // The e-mail address is a side detail of this sign-in, so a malformed one is dropped and the
    // linking goes on. AssignEmail, where the address is the point of the request, refuses it.
    if (!email.empty() && !IsEmail(email)) {
        email.clear();
    }
    players_.SetFacebook(call.player->id, facebookId, email, BodyText(call.body, "username", 128));
    Reply reply;
    reply.payload = LinkSuccess(call.player->id, "FB_SIGNIN_SUCCESS", "Facebook account linked");
    return reply;
}

// Follows the same order as AssignFacebook: required members, proof, ownership, then the write.
// Here the proof is the identity token, and leaving it out is answered as a missing field before
// any check is attempted.
Reply GameApi::AssignApple(Call& call) {
    std::string appleId = BodyText(call.body, "apple_id", 128);
    std::string identity = BodyText(call.body, "identity_token", 8192);
    std::string email = BodyText(call.body, "email", 254);
    if (IsBlank(appleId) || IsBlank(identity)) {
        Fail(422, "ERROR_APPLE_SIGNIN", "\"apple_id\" and \"identity_token\" are required");
    }
    if (!Proves(SocialNetwork::Apple, identity, appleId)) {
        Fail(422, "ERROR_APPLE_SIGNIN", "The Apple sign-in could not be verified");
    }
    if (auto owner = players_.IdByApple(appleId); owner && *owner != call.player->id) {
        Fail(409, "ERROR_APPLE_ACCOUNT_TAKEN", "This Apple ID belongs to another player");
    }
    if (!email.empty() && !IsEmail(email)) {
        email.clear();
    }
    players_.SetApple(call.player->id, appleId, email, BodyText(call.body, "name", 128));
    Reply reply;
    reply.payload = LinkSuccess(call.player->id, "APPLE_SIGNIN_SUCCESS", "Apple ID linked");
    return reply;
}

Reply GameApi::AssignEmail(Call& call) {
    std::string email = BodyText(call.body, "email", 254);
    std::string password = BodyText(call.body, "password", 256);
    if (!IsEmail(email)) {
        Fail(422, "ERROR_EMAIL_INVALID", "This e-mail address is not valid");
    }
    // The minimum counts characters, while the maximum of 256 in BodyText counts bytes. Six
    // Cyrillic letters are 12 bytes and pass as six; three of them are 6 bytes and are still too
    // short.
    if (CodePoints(password) < 6) {
        Fail(422, "ERROR_PASSWORD_TOO_SHORT", "The password needs at least 6 characters");
    }
    if (auto owner = players_.IdByEmail(email); owner && *owner != call.player->id) {
        Fail(409, "ERROR_EMAIL_TAKEN", "This e-mail address belongs to another player");
    }
    players_.SetEmail(call.player->id, email, password);
    Reply reply;
    reply.payload = LinkSuccess(call.player->id, "EMAIL_SIGNIN_SUCCESS", "E-mail address linked");
    return reply;
}

// The number decides the language. "locale_code" is optional, is only checked against the known
// names and is not stored; "pt-BR" is let through although Locales() lacks it, since Translations
// serves it from the pt-PT dictionary.
Reply GameApi::ChangeLanguage(Call& call) {
    int64_t languageId = BodyInt(call.body, "language_id");
    std::string locale = BodyText(call.body, "locale_code", 16);
    if (languageId < 1 || languageId > 7) {
        Fail(422, "INVALID_LANGUAGE", "Unknown \"language_id\"");
    }
    if (!locale.empty() && locale != "pt-BR" && !Locales().contains(locale)) {
        Fail(422, "INVALID_LANGUAGE", "Unknown \"locale_code\"");
    }
    players_.SetLanguage(call.player->id, languageId);
    Reply reply;
    // Read again from players_, because the record in the call still holds the language from
    // before the change.
    reply.payload = Ordered{{"user", UserRecord(*players_.ById(call.player->id))}};
    return reply;
}

Reply GameApi::RemoveAccount(Call& call) {
    players_.Remove(call.player->id);
    Reply reply;
    reply.payload = Ordered{{"message", Message("ACC_REMOVE_SUCCESS", "The account was removed")}};
    return reply;
}

Reply GameApi::Support(Call& call) {
    std::string category = BodyText(call.body, "category_id", 16);
    std::string message = BodyText(call.body, "message", 8000);
    std::string email = BodyText(call.body, "email", 254);
    // The category arrives as text or number and is compared as a number, but it is stored in the
    // text form received. The range matches the categories listed in Screens.
    auto categoryId = Json::AsInt64(Ordered(category));
    if (!categoryId || *categoryId < 1 || *categoryId > 4) {
        Fail(422, "SUPPORT_CATEGORY_INVALID", "Unknown \"category_id\"");
    }
    if (IsBlank(message)) {
        Fail(422, "SUPPORT_MESSAGE_REQUIRED", "The message is empty");
    }
    if (!email.empty() && !IsEmail(email)) {
        Fail(422, "ERROR_EMAIL_INVALID", "This e-mail address is not valid");
    }
    // Device details are kept as JSON text without a look at their structure; "{}" stands in when
    // the client sent none, so the stored column always parses.
    const auto* infos = Json::Find(call.body, "infos");
    // The sender is whoever the token names, never a "user_id" in the body; without a token, nobody.
    players_.AddSupport(call.player ? call.player->id : 0, category, email, BodyText(call.body, "name", 128),
                        message, infos ? infos->dump() : "{}");
    Reply reply;
    reply.payload = Ordered{{"message", Message("SUPPORT_MESSAGE_SENT", "Thank you, we will answer soon")}};
    return reply;
}

// ---- playing ----

Ordered GameApi::FreshRecord(const Chapter& chapter) const {
    return FreshProgressRecord(chapter);
}

// Puts the player at the first chapter and stores two things: the progress itself, and the
// starting point of chapter 0 with no inputs and no choices, to which RestartChapter can later
// return.
Progress GameApi::StartProgress(int64_t playerId, const Story& story) {
    Progress progress;
    progress.record = FreshRecord(story.chapters.front());
    players_.SaveProgress(playerId, story.id, progress);
    players_.SaveChapterStart(playerId, story.id, 0, ChapterStart{});
    return progress;
}

// Builds what the client needs to play the current chapter. The chapter index is used unchecked,
// so callers must pass one within the story. The assets are a copy: the player's outfits are
// written into it, and the shared content stays the same for everyone else.
Ordered GameApi::StoryDocument(const Player& player, const Story& story, const Progress& progress) {
    const Chapter& chapter = story.chapters[static_cast<size_t>(progress.chapterIndex)];
    Ordered assets = story.assets;
    for (const auto& [target, layers] : players_.Worn(player.id, story.id)) {
        // target is "avatar/<outfit>" or "boyfriend:<id>/<outfit>"
        auto slash = target.find('/');
        // SaveWear writes these keys. "boyfriend:7/beach" splits into who = "boyfriend:7" and
        // outfit = "beach", and the id is what follows the 10 characters of "boyfriend:", here
        // "7". Only the first slash separates, and a key without one means the outfit "default".
        std::string who = target.substr(0, slash);
        std::string outfit = slash == std::string::npos ? "default" : target.substr(slash + 1);
        if (who == "avatar") {
            if (auto* avatar = Json::Find(assets, "avatar");
                avatar != nullptr && Json::Find(*avatar, "asset")) {
                (*avatar)["asset"]["appearence"][outfit] = layers;
            }
        } else if (who.starts_with("boyfriend:")) {
            if (auto* boyfriends = Json::Find(assets, "boyfriends");
                boyfriends != nullptr && boyfriends->is_array()) {
                for (auto& character : *boyfriends) {
                    if (Json::ReadTextOr(character, "id") == who.substr(10) &&
                        Json::Find(character, "asset")) {
                        // The key here ends in "s", while the avatar's above does not. Both are
                        // names in the document sent to the client, so neither can be changed on
                        // this side alone. An outfit for a character the story does not have is
                        // skipped without an error.
                        character["asset"]["appearences"][outfit] = layers;
                    }
                }
            }
        }
    }
    // The scenario depends on the player: the bought pictures and answers go in as the two sets of
    // unlocks, and the callback turns the address of a full picture into one signed for this
    // player.
    Ordered scenario = content_.ServedScenario(
        story, chapter, players_.Unlocks(player.id, "media"), players_.Unlocks(player.id, "choice"),
        [&](const std::string& full) { return pictures_.OwnerAddress(player.id, full); });
    return ChapterDocument(
        story, static_cast<size_t>(progress.chapterIndex),
        {.record = progress.record, .choices = progress.choices, .inputs = progress.inputs},
        std::move(assets), std::move(scenario));
}

Reply GameApi::Play(Call& call) {
    const Story& story = StoryParam(call, 0);
    auto progress = players_.LoadProgress(call.player->id, story.id);
    // An index past the end means the story has fewer chapters than when the progress was saved.
    // StoryDocument could not use it, so the story starts again from the first chapter, just as it
    // does for a player who never opened it.
    if (!progress || progress->chapterIndex >= static_cast<int>(story.chapters.size())) {
        progress = StartProgress(call.player->id, story);
    }
    Reply reply;
    reply.payload = StoryDocument(*call.player, story, *progress);
    return reply;
}

Reply GameApi::RestartStory(Call& call) {
    const Story& story = StoryParam(call, 0);
    // Forgetting has to come first. After StartProgress it would remove the new progress as well.
    players_.ForgetStory(call.player->id, story.id);
    Progress progress = StartProgress(call.player->id, story);
    Reply reply;
    reply.payload = StoryDocument(*call.player, story, progress);
    return reply;
}

// Takes the player back to the start of a chapter already reached. The position itself moves back,
// so the chapters after it count as not reached until they are played again, and a finished story
// becomes unfinished.
Reply GameApi::RestartChapter(Call& call) {
    const Story& story = StoryParam(call, 0);
    const Chapter& chapter = ChapterParam(story, call, 1);
    int index = content_.ChapterIndex(story, chapter.id);
    auto progress = players_.LoadProgress(call.player->id, story.id);
    // Without progress the story is started first. That sets the index to 0, so only a restart of
    // the first chapter gets past the next check.
    if (!progress) {
        progress = StartProgress(call.player->id, story);
    }
    if (index > progress->chapterIndex) {
        Fail(409, "CHAPTER_LOCKED", "This chapter has not been reached yet");
    }
    // The starting point holds the inputs and the number of choices as they were when the chapter
    // began. If none was stored, an empty one is used, and the write below keeps it for the next
    // restart.
    auto start = players_.LoadChapterStart(call.player->id, story.id, index).value_or(ChapterStart{});
    progress->chapterIndex = index;
    progress->finished = false;
    progress->leave = 0;
    progress->record = FreshRecord(chapter);
    progress->inputs = start.inputs;
    // Choices are kept as one list for the whole story, so those made since the chapter began are
    // cut from its end. With 9 choices and a choiceCount of 5, the last four go. A list that is
    // already shorter is left alone, which also keeps the erase within bounds.
    if (static_cast<int64_t>(progress->choices.size()) > start.choiceCount) {
        progress->choices.erase(progress->choices.begin() + start.choiceCount, progress->choices.end());
    }
    players_.SaveProgress(call.player->id, story.id, *progress);
    players_.SaveChapterStart(call.player->id, story.id, index, start);
    Reply reply;
    reply.payload = StoryDocument(*call.player, story, *progress);
    return reply;
}

// Takes the progress the client reports for the chapter being played and, when the record says
// "completed", moves on to the next chapter or finishes the story. The body is checked as a whole
// before the first write, so a malformed save changes nothing.
Reply GameApi::Save(Call& call) {
    const Story& story = StoryParam(call, 0);
    int leave = 0;
    // The address takes precedence over the body. There only 0 and 1 are accepted, and anything
    // else is a 400; in the body any number other than 1 counts as 0.
    if (auto it = call.query.find("leave"); it != call.query.end()) {
        if (it->second != "0" && it->second != "1") {
            Fail(400, "INVALID_LEAVE", "\"leave\" must be 0 or 1");
        }
        leave = it->second == "1" ? 1 : 0;
    } else {
        leave = BodyInt(call.body, "leave", 0) == 1 ? 1 : 0;
    }
    const auto* data = Json::Find(call.body, "data");
    if (data == nullptr || !data->is_object()) {
        Fail(422, "INVALID_SAVE", "\"data\" must be an object");
    }
    if (BodyInt(*data, "game_id") != story.id) {
        Fail(422, "GAME_ID_MISMATCH", "\"data\".\"game_id\" is not this story");
    }
    const auto* chapters = Json::Find(*data, "chapters");
    const auto* record = chapters ? FirstOf(*chapters) : nullptr;
    const auto* choices = Json::Find(*data, "choices");
    const auto* inputs = Json::Find(*data, "inputs");
    if (record == nullptr || !record->is_object()) {
        Fail(422, "INVALID_SAVE", "\"data\".\"chapters\" must hold the progress record");
    }
    if (choices == nullptr || !choices->is_array() || inputs == nullptr || !inputs->is_object()) {
        Fail(422, "INVALID_SAVE", "\"data\" needs \"choices\" (array) and \"inputs\" (object)");
    }
    std::string slug = Json::ReadTextOr(*record, "chapter_slug");
    // The record names its chapter by slug, and the position of that chapter in the story becomes
    // the index all later comparisons use.
    auto chapterIt = std::find_if(story.chapters.begin(), story.chapters.end(),
                                  [&](const Chapter& c) { return c.slug == slug; });
    if (chapterIt == story.chapters.end()) {
        Fail(422, "CHAPTER_NOT_FOUND", "\"chapter_slug\" is not a chapter of this story");
    }
    int index = static_cast<int>(chapterIt - story.chapters.begin());
    auto progress = players_.LoadProgress(call.player->id, story.id);
    // A first save without stored progress starts at the chapter it names, so the comparison with
    // the current chapter below holds. That chapter also gets an empty starting point for
    // RestartChapter; the progress itself is stored only further down.
    if (!progress) {
        progress = Progress{};
        progress->chapterIndex = index;
        players_.SaveChapterStart(call.player->id, story.id, index, ChapterStart{});
    }
    bool completed = Json::ReadInt(*record, "completed") == 1;
    Reply reply;
    // The client sends the final save of a chapter again on every later step, and once more from its local
    // file at the next start: a completed save of the chapter just finished changes nothing.
    const bool repeatedEnd = completed && (progress->finished ? index == progress->chapterIndex
                                                              : index + 1 == progress->chapterIndex);
    // In a story of three chapters, completing chapter 0 sets the index to 1, so the same save
    // again has 0 + 1 == 1 and is a repeat. After the last chapter the index stays at 2 and
    // finished is set, so there the test is 2 == 2. The answer confirms the completion but carries
    // no callbacks, so the client is not told twice to schedule a notification.
    if (repeatedEnd) {
        reply.payload = Ordered{
            {"user", UserRecord(*call.player)}, {"completed", true}, {"finished", progress->finished}};
        return reply;
    }
    // Once repeats are out of the way, a save must belong to the current chapter of an unfinished
    // story. Without this a late save from an earlier chapter would overwrite the record of the
    // present one.
    if (progress->chapterIndex != index || progress->finished) {
        Fail(409, "CHAPTER_MISMATCH", "This save is for another chapter than the one being played");
    }
    progress->record = *record;
    progress->choices = *choices;
    progress->inputs = *inputs;
    progress->leave = leave;
    bool advanced = false;
    // On completion the record just received is replaced by a fresh one for the next chapter,
    // while choices and inputs carry over. Their state now becomes the starting point of that
    // chapter: if 5 choices were sent, choiceCount is 5, and RestartChapter later cuts back to
    // these five. After the last chapter the index and the record stay, and only finished changes.
    if (completed) {
        if (index + 1 < static_cast<int>(story.chapters.size())) {
            progress->chapterIndex = index + 1;
            progress->record = FreshRecord(story.chapters[static_cast<size_t>(index) + 1]);
            players_.SaveChapterStart(call.player->id, story.id, index + 1,
                                      ChapterStart{*inputs, static_cast<int64_t>(choices->size())});
            advanced = true;
        } else {
            progress->finished = true;
        }
    }
    // Must come before Screens below, because HomeStory loads the progress again to show the
    // chapter, the percentage and the button.
    players_.SaveProgress(call.player->id, story.id, *progress);
    const Chapter& current = story.chapters[static_cast<size_t>(progress->chapterIndex)];
    reply.payload = Ordered{{"user", UserRecord(*call.player)},
                            {"completed", completed},
                            {"finished", progress->finished},
                            {"chapter_id", current.id},
                            {"chapter", current.slug}};
    if (completed) {
        reply.callbacks.push_back({{"type", "refresh"},
                                   {"data",
                                    {{"screens", {{"default", Screens(*call.player)["default"]}}},
                                     {"user", UserRecord(*call.player)}}}});
        // Only a story that goes on gets a reminder. The time is six hours in seconds, and the id
        // contains the story, so reminders for different stories stay distinct.
        if (advanced) {
            reply.callbacks.push_back(
                {{"type", "notification"},
                 {"data",
                  {{"id", "next-chapter-" + std::to_string(story.id)},
                   {"title", Json::ReadTextOr(story.record, "title")},
                   {"message", LocalizedText(call.player->languageId, "NOTIFICATION_NEXT_CHAPTER")},
                   {"time", 6 * 60 * 60}}}});
        }
    }
    return reply;
}

// ---- purchases ----

void GameApi::Charge(Player& player, bool hard, int64_t amount) {
    // A price of zero or less is free: no balance is touched and nothing is written.
    if (amount <= 0) {
        return;
    }
    // A reference into the caller's Player, so the subtraction shows in the record the caller then
    // sends back. The balance is compared before anything is subtracted, so it cannot go below
    // zero, and a refusal leaves both the copy and the stored balances unchanged.
    int64_t& balance = hard ? player.hard : player.soft;
    if (balance < amount) {
        Fail(402, hard ? "NOT_ENOUGH_HARD_CURRENCY" : "NOT_ENOUGH_SOFT_CURRENCY",
             hard ? "Not enough diamonds" : "Not enough coins");
    }
    balance -= amount;
    players_.SetBalances(player.id, player.soft, player.hard);
}

// Buys one answer of a chapter with hard currency. The slug in the body must agree with the
// chapter in the address, which catches a request put together from two different chapters.
Reply GameApi::UnlockChoice(Call& call) {
    const Story& story = StoryParam(call, 0);
    const Chapter& chapter = ChapterParam(story, call, 1);
    std::string slug = BodyText(call.body, "chapter");
    int64_t sequence = BodyInt(call.body, "sequence");
    int64_t plan = BodyInt(call.body, "plan");
    int64_t choice = BodyInt(call.body, "choice");
    BodyInt(call.body, "price", 0);  // must be a number when given; the content's price is charged
    if (slug != chapter.slug) {
        Fail(422, "CHAPTER_MISMATCH", "\"chapter\" is not the slug of this chapter");
    }
    // Clamping keeps the casts to int from wrapping. A sequence of 4294967296 cut to 32 bits would
    // become 0 and name a real place; here it becomes 1048576 instead.
    auto price = content_.ChoicePrice(chapter, static_cast<int>(std::clamp<int64_t>(sequence, -1, 1 << 20)),
                                      static_cast<int>(std::clamp<int64_t>(plan, -1, 1 << 20)),
                                      static_cast<int>(std::clamp<int64_t>(choice, INT32_MIN, INT32_MAX)));
    if (!price) {
        Fail(422, "CHOICE_NOT_FOUND", "There is no such answer in this chapter");
    }
    std::string key = ChoiceUnlockKey(story.id, chapter.slug, sequence, plan, choice);
    Player player = *call.player;
    bool charged = false;
    // The unlock makes the purchase repeatable: a second request finds it, takes nothing and
    // answers with charged = false. Charge comes before AddUnlock because it throws when the
    // balance is too low, and the answer must then stay locked.
    if (!players_.HasUnlock(player.id, "choice", key)) {
        Charge(player, true, *price);
        players_.AddUnlock(player.id, "choice", key);
        charged = *price > 0;
    }
    Reply reply;
    reply.payload = Ordered{{"user", UserRecord(player)}, {"price", *price}, {"charged", charged}};
    return reply;
}

// Buys a picture of the chapter in the same way as UnlockChoice: look up, skip the charge if
// already owned, pay, then record the unlock. The price comes from the content, not from the
// request.
Reply GameApi::UnlockMedia(Call& call) {
    const Story& story = StoryParam(call, 0);
    const Chapter& chapter = ChapterParam(story, call, 1);
    std::string token = BodyText(call.body, "token", 128);
    if (token.empty()) {
        Fail(422, "TOKEN_REQUIRED", "\"token\" is required");
    }
    auto media = content_.FindMedia(story, chapter, token);
    if (!media) {
        Fail(422, "MEDIA_NOT_FOUND", "There is no such picture in this chapter");
    }
    std::string key = MediaUnlockKey(story.id, token);
    Player player = *call.player;
    bool charged = false;
    if (!players_.HasUnlock(player.id, "media", key)) {
        Charge(player, true, media->price);
        players_.AddUnlock(player.id, "media", key);
        charged = media->price > 0;
    }
    Reply reply;
    // A full picture is returned under an address signed for this player, also when it was bought
    // earlier, so asking again is a way to get the address back. Other files keep the address from
    // the content.
    const std::string file = media->full ? pictures_.OwnerAddress(player.id, media->file) : media->file;
    reply.payload = Ordered{{"user", UserRecord(player)}, {"file", file}, {"charged", charged}};
    return reply;
}

Reply GameApi::UnlockWear(Call& call) {
    const Story& story = StoryParam(call, 0);
    const Chapter& chapter = ChapterParam(story, call, 1);
    int64_t itemId = BodyInt(call.body, "item_id");
    // Only pieces offered in this chapter can be bought here. The bounds keep the cast to int
    // exact, and an id outside them ends in the same refusal as an unknown piece.
    auto piece = itemId > 0 && itemId < INT32_MAX
                     ? content_.FindWearPiece(story, &chapter, static_cast<int>(itemId))
                     : std::nullopt;
    if (!piece) {
        Fail(422, "ITEM_NOT_FOUND", "This piece is not offered in this chapter");
    }
    // The key is story and piece, for example "3:41". The variant is not part of it, so one
    // purchase covers all variants of the piece. SaveWear puts together the same text to check
    // ownership, so the two must change together.
    std::string key = std::to_string(story.id) + ":" + std::to_string(itemId);
    Player player = *call.player;
    bool charged = false;
    if (!players_.HasUnlock(player.id, "wear", key)) {
        // The content decides the currency for each piece, unlike choices and pictures, which
        // always cost hard currency.
        Charge(player, piece->hard, piece->amount);
        players_.AddUnlock(player.id, "wear", key);
        charged = piece->amount > 0;
    }
    Reply reply;
    reply.payload = Ordered{{"user", UserRecord(player)}, {"item_id", itemId}, {"charged", charged}};
    return reply;
}

// Dresses a character in the listed pieces and stores the result as a list of picture layers for
// one outfit. Each piece is checked before SetWorn, so one unknown or unpaid piece leaves the
// former outfit in place.
Reply GameApi::SaveWear(Call& call) {
    const auto* items = Json::Find(call.body, "items_id");
    if (items == nullptr || !items->is_array() || items->empty() || items->size() > 32) {
        Fail(422, "ITEMS_REQUIRED", "\"items_id\" must list the chosen pieces");
    }
    Ordered options = Ordered::object();
    if (const auto* given = Json::Find(call.body, "options"); given != nullptr && given->is_object()) {
        options = *given;
    }
    std::vector<std::pair<int, std::string>> chosen;
    for (const auto& item : *items) {
        if (!item.is_object()) {
            Fail(422, "ITEMS_REQUIRED", "each element of \"items_id\" needs \"id\" and \"variant\"");
        }
        int64_t id = BodyInt(item, "id");
        if (id <= 0 || id >= INT32_MAX) {
            Fail(422, "ITEM_NOT_FOUND", "Unknown piece");
        }
        chosen.emplace_back(static_cast<int>(id), BodyText(item, "variant", 64));
    }
    const Story* story = nullptr;
    // Without a "story_id" the story is found through the first piece in the list. The other
    // pieces must belong to that same story, as the loop further down looks them up there. A
    // "story_id" that is given but unknown does not lead to this search; it is refused.
    if (auto storyId = Json::ReadInt(options, "story_id"); storyId > 0) {
        story = content_.FindStory(storyId);
    } else {
        for (const auto& each : content_.Stories()) {
            if (content_.FindWearPiece(each, nullptr, chosen.front().first)) {
                story = &each;
                break;
            }
        }
    }
    if (story == nullptr) {
        Fail(422, "STORY_NOT_FOUND", "These pieces belong to no story");
    }
    std::string target = Json::ReadTextOr(options, "target", "avatar");
    std::string outfit = Json::ReadTextOr(options, "outfit", "default");
    if (outfit.empty() || outfit.size() > 64) {
        outfit = "default";
    }
    const Ordered* character = nullptr;
    std::string worn;
    // "boyfriend" needs a "boyfriend_id" that the story knows; any other target is treated as the
    // avatar. The text built in worn is the key StoryDocument takes apart again.
    if (target == "boyfriend") {
        std::string id = Json::ReadTextOr(options, "boyfriend_id");
        if (const auto* boyfriends = Json::Find(story->assets, "boyfriends");
            boyfriends && boyfriends->is_array()) {
            for (const auto& each : *boyfriends) {
                if (Json::ReadTextOr(each, "id") == id) {
                    character = &each;
                }
            }
        }
        worn = "boyfriend:" + id + "/" + outfit;
    } else {
        character = Json::Find(story->assets, "avatar");
        worn = "avatar/" + outfit;
    }
    if (character == nullptr) {
        Fail(422, "INVALID_OPTIONS", "\"options\" name no character of this story");
    }
    // The order of the layers is the character's base first, then the pieces in the order the
    // client listed them. The list is built anew each time, so a piece left out of the request is
    // no longer worn.
    Ordered layers = Ordered::array();
    if (const auto* base = Json::Find(*character, "base"); base != nullptr && base->is_array()) {
        for (const auto& layer : *base) {
            layers.push_back(layer);
        }
    }
    for (const auto& [id, variant] : chosen) {
        auto piece = content_.FindWearPiece(*story, nullptr, id, variant);
        if (!piece) {
            Fail(422, "ITEM_NOT_FOUND", "Unknown piece " + std::to_string(id));
        }
        // Free pieces need no unlock, so they can be worn without a call to UnlockWear. A piece
        // with a price needs the entry which that method stores. No chapter is passed to the
        // lookup above, so a piece bought in one chapter can be worn in the others.
        if (piece->amount > 0 && !players_.HasUnlock(call.player->id, "wear",
                                                     std::to_string(story->id) + ":" + std::to_string(id))) {
            Fail(402, "ITEM_LOCKED", "Piece " + std::to_string(id) + " has not been bought");
        }
        // A piece without a picture for this variant adds no layer and is not an error.
        if (auto picture = content_.ObjectPicture(*story, id, variant)) {
            layers.push_back(*picture);
        }
    }
    // Has to precede StoryDocument, which reads the worn layers from players_ when it fills in the
    // assets.
    players_.SetWorn(call.player->id, story->id, worn, layers);

    // The progress is needed only to build the document and is not saved, so changing clothes does
    // not start a story. The index is limited to the last chapter because StoryDocument uses it
    // unchecked: a stored 4 in a story of three chapters becomes 2.
    Progress progress = players_.LoadProgress(call.player->id, story->id).value_or(Progress{});
    progress.chapterIndex =
        std::min<int>(progress.chapterIndex, static_cast<int>(story->chapters.size()) - 1);
    Ordered assets = StoryDocument(*call.player, *story, progress)["assets"];
    Ordered changed = Ordered::object();
    // Only the part of the assets that holds the changed character is sent back, but for a
    // boyfriend that is the list of all of them.
    if (target == "boyfriend") {
        changed["boyfriends"] = assets["boyfriends"];
    } else {
        changed["avatar"] = assets["avatar"];
    }
    Reply reply;
    reply.payload = Ordered{{"message", Message("STORE_UPDATE_SUCCESS", "Outfit saved")},
                            {"user", UserRecord(*call.player)},
                            {"assets", std::move(changed)}};
    return reply;
}

// ---- rewards ----

Reply GameApi::ClaimReward(Call& call, bool daily) {
    Player player = *call.player;
    const int64_t now = clock_();
    // A reference into the local copy of the player. Setting it below changes just the timer of
    // the claimed reward, and SetRewardClaim then stores both timers, the other with its old
    // value.
    int64_t& readyAt = daily ? player.dailyReadyAt : player.videoReadyAt;
    Reply reply;
    // Answered as a Reply rather than through Fail, because the client also needs the current
    // timers along with the error. The moment readyAt itself already counts as ready.
    if (now < readyAt) {
        reply.status = 429;
        reply.payload =
            Ordered{{"user", UserRecord(player)}, {"gift", Gift(player)}, {"videoReward", Video(player)}};
        reply.errors.push_back(Message("REWARD_NOT_READY", daily ? "The daily gift is not ready yet"
                                                                 : "The video reward is not ready yet"));
        return reply;
    }
    player.soft += daily ? kDailyGiftReward : kVideoReward;
    // The wait runs from the moment of the claim, not from when the reward became ready. A daily
    // gift claimed at 1000 is ready again at 1000 + 86400 = 87400, a video reward at 1000 + 1800 =
    // 2800. Gift and Video below are built from the changed copy and so already show the new
    // timers.
    readyAt = now + (daily ? kDailyGiftCooldown : kVideoCooldown);
    players_.SetRewardClaim(player.id, player.soft, player.dailyReadyAt, player.videoReadyAt);
    reply.payload = Ordered{{"user", UserRecord(player)},
                            {"message", daily ? "DAILY_GIFT_RECEIVED" : "VIDEO_REWARD_RECEIVED"},
                            {"videoReward", Video(player)},
                            {"gift", Gift(player)}};
    return reply;
}

Reply GameApi::DailyReward(Call& call) {
    return ClaimReward(call, true);
}
Reply GameApi::VideoReward(Call& call) {
    return ClaimReward(call, false);
}

// ---- the rest ----

Reply GameApi::Report(Call& call) {
    std::string message = BodyText(call.body, "message", size_t{64} * 1024);
    if (IsBlank(message)) {
        Fail(422, "MESSAGE_REQUIRED", "\"message\" is required");
    }
    // Reports end with the sender's token; it is not kept.
    static const std::regex tokenLine(R"(User Token: [^\n]*)");
    // The pattern stops at the end of the line, so text after the token line is preserved. The
    // replacement happens before AddReport, and the length limit applies to the message as it was
    // sent.
    message = std::regex_replace(message, tokenLine, "User Token: [removed]");
    players_.AddReport(call.player ? call.player->id : 0, message);
    Reply reply;
    reply.payload = Ordered{{"received", true}};
    return reply;
}

Reply GameApi::Backfill(Call& call) {
    auto os = call.query.find("os");
    if (os == call.query.end() || (os->second != "android" && os->second != "ios")) {
        Fail(400, "INVALID_OS", "\"os\" must be android or ios");
    }
    int64_t featured = FeaturedStory(call.player->id);
    // Suggests the first story that is not the featured one. With a single story there is no
    // other, so the featured one is offered after all. The "os" parameter is only checked; the
    // answer is the same for both systems.
    const Story* other = &content_.Stories().front();
    for (const auto& story : content_.Stories()) {
        if (story.id != featured) {
            other = &story;
            break;
        }
    }
    const auto& r = other->record;
    Reply reply;
    reply.payload = Ordered{
        {"title", Json::ReadTextOr(r, "title")},
        {"icon", Json::ReadTextOr(r, "thumb")},
        {"media",
         {{"type", "image"},
          {"portrait", Json::ReadTextOr(r, "cover")},
          {"landscape", Json::ReadTextOr(r, "cover")}}},
        {"button", {{"text", "Read now"}, {"color", "#E94B7B"}}},
        // An external target, as house adverts for the store are: the action button opens the address.
        {"target",
         {{"type", "external"},
          {"url", {{"adjust", ""}, {"android", "market://details?id=com.orvanta.stories"}, {"ios", ""}}},
          {"gameId", other->id}}},
        {"timer", 5}};
    return reply;
}

Reply GameApi::NotificationOpen(Call& call) {
    const std::string& id = call.params.at(0);
    players_.AddNotificationOpen(id);
    Reply reply;
    reply.payload = Ordered{{"id", id}, {"opened", true}};
    reply.callbacks.push_back({{"type", "screen"}, {"data", {{"ui", "story"}}}});
    return reply;
}

std::optional<Ordered> GameApi::Dictionary(const std::string& locale) const {
    // The locale can come straight from the request address and becomes part of a file name, so
    // only the names in Locales() get as far as the file.
    if (!Locales().contains(locale)) {
        return std::nullopt;
    }
    // The file is read on each call and not cached, so an edited dictionary takes effect with the
    // next request. A missing file yields an empty text and ends below like a broken or empty
    // dictionary, with no value.
    std::ifstream in(translations_ / (locale + ".json"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = Json::Parse<Ordered>(text.str());
    if (!parsed || !parsed->is_object() || parsed->empty()) {
        return std::nullopt;
    }
    return parsed;
}

// Looks the key up in the player's language, then in English, and finally returns the key itself,
// so a missing translation shows as its key instead of failing the request. For language 2 the
// order is fr-FR, en-US, key; an id outside the table starts with en-US.
std::string GameApi::LocalizedText(int64_t languageId, const std::string& key) const {
    std::string locale = "en-US";
    for (const auto& [code, id] : Locales()) {
        if (id == languageId) {
            locale = code;
        }
    }
    for (const auto& each : {locale, std::string("en-US")}) {
        if (auto dictionary = Dictionary(each)) {
            if (auto text = Json::ReadText(*dictionary, key)) {
                return *text;
            }
        }
    }
    return key;
}

Reply GameApi::Translations(Call& call) {
    std::string locale = call.params.at(0);
    if (locale == "pt-BR") {
        locale = "pt-PT";
    }
    Reply reply;
    auto dictionary = Dictionary(locale);
    // An unknown locale or an unusable dictionary is answered with an empty list and not with an
    // error. The text goes into raw instead of payload.
    reply.raw = dictionary ? dictionary->dump() : "[]";
    return reply;
}

}  // namespace Orvanta::DevServer

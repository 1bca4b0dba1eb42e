#pragma once
// The game endpoints, free of HTTP plumbing: each handler takes the parsed call and returns the payload
// or throws ApiError. DevServer.cpp routes requests here, checks tokens and wraps answers in the envelope.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "devserver/Content.h"
#include "devserver/OAuthProvider.h"
#include "devserver/Players.h"
#include "json/Json.h"

namespace Orvanta::DevServer {

struct ApiError {
    int status = 400;
    std::string code;
    std::string message;
};

struct Call {
    std::string method;
    std::map<std::string, std::string> query;
    std::optional<Player> player;  // set for authorized endpoints
    Ordered body = Ordered::object();
    std::vector<std::string> params;  // path captures, in order
};

// The addresses of bought full pictures, signed for their owner:
//     <content address><path>?p=<player id>&s=<HMAC-SHA256(key, player id + "\n" + path) in hex>
// with `path` relative to the content folder. One player and picture always give the same address, so a
// client's cache keeps one copy of it.
class PictureSigner {
public:
    PictureSigner(std::string key, std::string contentUrl);

    // The address `playerId` is given for the full picture at `address`; an address that is not under the
    // content address is given as it is.
    std::string OwnerAddress(int64_t playerId, const std::string& address) const;
    // Whether `player` and `signature`, as a request gives them, sign `path` (compared in constant time).
    bool Accepts(std::string_view player, std::string_view path, std::string_view signature) const;

private:
    std::string Signature(std::string_view player, std::string_view path) const;

    std::string key_;
    std::string contentUrl_;
};

struct Reply {
    int status = 200;
    Ordered payload;
    Ordered callbacks = Ordered::array();
    Ordered errors = Ordered::array();  // "errors"."messages" of an answer that still carries a payload
    std::optional<std::string> raw;     // answered as is (dictionaries), without the envelope
    int64_t playerId = 0;  // whose queued callbacks to add (join knows the player only afterwards)
};

class GameApi {
public:
    // The identity a social sign-in token proves (OAuthProvider::VerifyToken: an access token for the social
    // network, an identity token for Apple), nullopt when it proves none.
    using SocialTokenCheck =
        std::function<std::optional<std::string>(SocialNetwork, const std::string& token)>;

    // Without `socialCheck` no social link is accepted.
    GameApi(const Content& content, Players& players, std::string rootUrl, std::filesystem::path translations,
            std::function<int64_t()> clock, SocialTokenCheck socialCheck = {});

    Reply Join(Call& call);
    Reply AssignFacebook(Call& call);
    Reply AssignApple(Call& call);
    Reply AssignEmail(Call& call);
    Reply ChangeLanguage(Call& call);
    Reply RemoveAccount(Call& call);
    Reply Support(Call& call);
    Reply Play(Call& call);
    Reply RestartStory(Call& call);
    Reply RestartChapter(Call& call);
    Reply Save(Call& call);
    Reply UnlockChoice(Call& call);
    Reply UnlockMedia(Call& call);
    Reply UnlockWear(Call& call);
    Reply SaveWear(Call& call);
    Reply Report(Call& call);
    Reply Backfill(Call& call);
    Reply DailyReward(Call& call);
    Reply VideoReward(Call& call);
    Reply NotificationOpen(Call& call);
    Reply Translations(Call& call);
    Reply Feature(Call& call);

    Ordered UserRecord(const Player& player) const;
    // Fills what a queued callback leaves to the server: an offer pop-up ("bank", ui "offer") without its
    // "content" gets the player's free rewards as they stand now (the daily gift, a separator, the video
    // reward). Other callbacks stay as queued.
    void CompleteCallback(int64_t playerId, Ordered& callback);
    // Signs and checks the addresses of bought full pictures (thread-safe: it never changes).
    const PictureSigner& Pictures() const { return pictures_; }
    // The locales served, with their server language ids.
    static const std::map<std::string, int>& Locales();

private:
    // Whether `token` proves the identity `id` on `network`.
    bool Proves(SocialNetwork network, const std::string& token, const std::string& id) const;
    const Story& StoryParam(const Call& call, size_t index) const;
    const Chapter& ChapterParam(const Story& story, const Call& call, size_t index) const;
    Progress StartProgress(int64_t playerId, const Story& story);
    Ordered FreshRecord(const Chapter& chapter) const;
    Ordered StoryDocument(const Player& player, const Story& story, const Progress& progress);
    Ordered HomeStory(const Player& player);
    Ordered Screens(const Player& player);
    Ordered StorePage(const Player& player) const;
    Ordered Gift(const Player& player) const;
    Ordered Video(const Player& player) const;
    Ordered LinkSuccess(int64_t playerId, const std::string& code, const std::string& message);
    Reply ClaimReward(Call& call, bool daily);
    void Charge(Player& player, bool hard, int64_t amount);
    std::string ContentUrl(const std::string& path) const { return rootUrl_ + "content/" + path; }
    std::string LocalizationStamp() const;
    std::optional<Ordered> Dictionary(const std::string& locale) const;  // none for unknown or empty ones
    std::string LocalizedText(int64_t languageId, const std::string& key) const;
    int64_t FeaturedStory(int64_t playerId);

    const Content& content_;
    Players& players_;
    std::string rootUrl_;
    std::filesystem::path translations_;
    std::function<int64_t()> clock_;
    SocialTokenCheck socialCheck_;
    PictureSigner pictures_;
};

}  // namespace Orvanta::DevServer

/*
 * Keeps the player's profile, the cached authorization headers and the application data. The three
 * UpdateUserStats overloads bring their form of a server answer to CopyUser, which fills the
 * profile by JSON member name. BuildAuthDict caches headers made from the profile's token, so code
 * that changes the token has to ask for a forced rebuild before the new one is sent.
 */
#include "app/GameData.h"

#include "app/ActionEvents.h"
#include "app/StackTrace.h"
#include "json/Log.h"

namespace Orvanta {

// services_ is the last member declared, so the two initializers before it still read the argument
// intact before it is moved from.
GameData::GameData(GameDataServices services)
    : DataPersistent(*services.settings),
      gameDataLocal(*services.dataFolder),
      services_(std::move(services)) {
    DataPersistent.Init();
    gameDataLocal.Init();
}

std::optional<HeaderMap> GameData::BuildAuthDict(bool forced) {
    if (forced) {
        authTokenHeader.reset();
    }
    if (authTokenHeader) {
        return authTokenHeader;
    }
    if (User) {
        authTokenHeader = HeaderMap{{"Authorization", "Bearer " + User->AuthToken.value_or("")}};
        return authTokenHeader;
    }
    std::string text = "User is null at the time of BuildAuthDict, relog user. \n - Stack Trace = " +
                       Helpers::CurrentStackTrace();
    Log::Error(text);
    if (services_.reportError) {
        services_.reportError(text);
    }
    RelogUser();
    return std::nullopt;
}

bool GameData::IsAuthTokenOK() const {
    return authTokenHeader.has_value() || (User && User->AuthToken.has_value());
}

bool GameData::IsUserLoggedIn() const {
    // Stricter than IsAuthTokenOK: an empty token does not count, and cached headers alone are not
    // enough.
    return User && User->AuthToken && !User->AuthToken->empty();
}

template <class J>
void GameData::CopyUser(const J& o) {
    if (!User) {
        User.emplace();
    }
    UserProfile& u = *User;
    u.UserID = Json::ReadInt(o, "id");
    u.FacebookID = Json::ReadText(o, "facebook_id");
    u.AppleID = Json::ReadText(o, "apple_id");
    u.UDID = Json::ReadText(o, "udid");
    u.Username = Json::ReadText(o, "username");
    u.Email = Json::ReadText(o, "email");
    u.Picture = Json::ReadText(o, "picture");
    // Only the number 1 switches a flag on; 0 or 2 reads as off.
    u.IsEmailEnabled = Json::ReadInt(o, "email_enabled") == 1;
    u.IsNotificationsEnabled = Json::ReadInt(o, "notifications_enabled") == 1;
    u.IsAppRated = Json::ReadInt(o, "app_rated") == 1;
    u.SoftCurrency = Json::ReadInt(o, "soft_currency");
    u.HardCurrency = Json::ReadInt(o, "hard_currency");
    u.LanguageID = Json::ReadInt(o, "language_id");
    u.ShareCode = Json::ReadText(o, "share_code");
    u.isGDPREnabled = Json::ReadInt(o, "gdpr_enabled") == 1;
}

void GameData::UpdateUserStats(const Json::Value* userObject) {
    if (userObject != nullptr && !userObject->is_null()) {
        CopyUser(*userObject);
    }
}

void GameData::UpdateUserStats(const Json::Ordered* userObject) {
    if (userObject != nullptr && !userObject->is_null()) {
        CopyUser(*userObject);
    }
}

void GameData::UpdateUserStats(const std::optional<Api::User>& user) {
    if (user) {
        // Written to JSON first, so a typed record passes through the same member names as a raw
        // answer.
        CopyUser(Json::Write(*user));
    }
}

void GameData::CacheAppData(const std::optional<AppData::RootObject>& rootObject) {
    // An absent answer leaves the data cached earlier in place.
    if (rootObject) {
        appData = rootObject->payload;
    }
}

void GameData::RelogUser() {
    ActionEvents::LogoutPlayer();
    if (services_.restartStartUp) {
        services_.restartStartUp();
    }
}

}  // namespace Orvanta

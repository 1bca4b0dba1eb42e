#pragma once
// The running application's record: the player (with the server's token), the application data sent at
// log-in, the values kept in stored settings and the local story-files list, plus the authorization
// headers every authenticated request carries. One instance, owned by the game manager for the whole run.

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/AppData.h"
#include "app/GameDataLocal.h"
#include "app/GameDataPersist.h"
#include "app/User.h"
#include "app/UserProfile.h"
#include "json/Json.h"

namespace Orvanta::Platform {
class DataFolder;
class Settings;
}  // namespace Orvanta::Platform

namespace Orvanta {

using HeaderMap = std::map<std::string, std::string>;

struct GameDataServices {
    Platform::Settings* settings = nullptr;            // required; outlives GameData
    const Platform::DataFolder* dataFolder = nullptr;  // required; outlives GameData
    // Sends an error report (the error reporter installs itself here). Empty: nothing is sent.
    std::function<void(const std::string&)> reportError;
    // Returns to the start-up flow: cancels the splash screen's pending timed calls and replaces the whole
    // screen stack with the splash screen. Run by RelogUser after the log-out event.
    std::function<void()> restartStartUp;
};

class GameData {
public:
    // Counts this start in the stored settings and loads the local story-files list.
    explicit GameData(GameDataServices services);

    std::optional<UserProfile> User;
    GameDataPersist DataPersistent;
    std::optional<AppData::Payload> appData;
    GameDataLocal gameDataLocal;
    std::optional<HeaderMap> authTokenHeader;

    // The cached authorization headers, built from the user's token when needed (`forced`: rebuilt).
    // Without a user: logs and reports the fault, runs RelogUser and returns nullopt, so the request goes
    // out without authorization.
    std::optional<HeaderMap> BuildAuthDict(bool forced);
    bool IsAuthTokenOK() const;
    bool IsUserLoggedIn() const;

    // Copies the user members of a server answer into the profile (created when absent); the token stays.
    void UpdateUserStats(const Json::Value* userObject);
    void UpdateUserStats(const Json::Ordered* userObject);
    void UpdateUserStats(const std::optional<Api::User>& user);
    void CacheAppData(const std::optional<AppData::RootObject>& rootObject);
    void RelogUser();

    void SetReportError(std::function<void(const std::string&)> report) {
        services_.reportError = std::move(report);
    }
    void SetRestartStartUp(std::function<void()> restart) { services_.restartStartUp = std::move(restart); }

private:
    template <class J>
    void CopyUser(const J& object);

    GameDataServices services_;
};

}  // namespace Orvanta

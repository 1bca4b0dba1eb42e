#pragma once
// The social-login manager: starts the social network's SDK, fetches the deferred deep link that installed
// the game, signs the player in with read permissions and reads the profile (id, name, e-mail) that the
// account screen sends to the game server; also sign-out and sharing to the feed.
//
//   FBManager& fb = FBManager::Instance();           // "_FBManager", created on first use
//   auto loaded = fb.OnFacebookProfileLoaded.Add([](auto& token, auto& id, auto& email, auto& name) {...});
//   auto failed = fb.OnFacebookProfileError.Add([](int code, const std::string& message) {...});
//   fb.LoginWithReadPerm(true);                      // "email" and "public_profile", with the profile
//
// The SDK is the one of the social seams (SocialServices.h); without one the manager behaves as with an
// SDK that failed to start. Every answer of the SDK arrives later, from the frame loop; answers that come
// after the manager was destroyed are dropped. Development log lines go through ShowDebug. Main thread only.

#include <functional>
#include <optional>
#include <string>

#include "engine/Component.h"
#include "platform/social/SocialLogin.h"
#include "services/social/Event.h"

namespace Orvanta::Services {

class FBManager : public Engine::Cloneable<FBManager> {
public:
    static constexpr int ERROR_NO_RESULT = 1;
    static constexpr int ERROR_EMAIL = 2;
    static constexpr int ERROR_FB_ID = 3;
    static constexpr int ERROR_USERNAME = 4;
    static constexpr int ERROR_USER_CANCELLED = 5;
    static constexpr int ERROR_ACCESS_TOKEN = 6;
    static constexpr int ERROR_UNKNOWN = 7;

    // The read permissions of every sign-in.
    static constexpr const char* PERMISSION_EMAIL = "email";
    static constexpr const char* PERMISSION_PUBLIC_PROFILE = "public_profile";
    static constexpr const char* PROFILE_GRAPH_PATH = "/me?fields=name,email";

    using AppLinkCallback = std::function<void(const std::optional<std::string>& gameId)>;

    // Initialisation ended, with whether it succeeded.
    Event<bool> OnFacebookInitialized;
    // The profile was read: token, id, e-mail, name (e-mail and name are empty after a token-only sign-in).
    Event<const std::string&, const std::string&, const std::string&, const std::string&>
        OnFacebookProfileLoaded;
    // The sign-in or the profile failed: one of the codes above and its message.
    Event<int, const std::string&> OnFacebookProfileError;

    // The last values read. The token is a secret: it stays in memory and is never logged.
    std::string accToken;
    std::string fbId;
    std::string fbEmail;
    std::string fbUsername;
    bool wasInit = false;  // the SDK's initialisation was requested
    AppLinkCallback appLinkCallBack;

    // The one manager, created on first use.
    static FBManager& Instance();
    // The manager when it exists, else nullptr (nothing is created).
    static FBManager* Existing();

    // Nothing once requested. With the SDK already initialised, runs the initialisation handler at once;
    // otherwise starts the SDK's initialisation with it. Also runs when the game returns from the background.
    void Init();
    // With the SDK initialised: asks for the deferred app link and answers `callback` with the text after
    // "game=" in the link's address, or nullopt when the address is empty or has no "game=". Otherwise
    // nothing happens (`callback` is never called).
    void GetAppLinks(AppLinkCallback callback);
    // The SDK is initialised and a player is signed in.
    bool IsLoggedIn() const;
    // The SDK is there and its initialisation succeeded (sign-ins do nothing before).
    static bool SdkInitialized();
    // Nothing when the SDK is not initialised. Signed in already: the profile (`isProfileRequired`) or the
    // token is reported at once; otherwise signs in with "email" and "public_profile" first.
    void LoginWithReadPerm(bool isProfileRequired);
    void LogoutUser();
    // Offers to share the store page (GetStoreLinkForFB) to the feed with the product name and `caption`.
    void ShareLink(const std::string& caption);
    // The same with the picture address `screenshot` instead of a link.
    void ShareScreenshot(const std::string& caption, const std::string& screenshot);
    // Logs "FBManager -> " + message in development mode only.
    static void ShowDebug(const std::string& message);

protected:
    void OnApplicationPause(bool paused) override;

private:
    static Platform::Social::SocialLogin* Sdk();

    void InitCallback();
    void AuthCallback(const std::optional<Platform::Social::LoginResult>& result);
    void ProfileCallback(const std::optional<Platform::Social::LoginResult>& result);
    void GraphCallback(const std::optional<Platform::Social::GraphResult>& result);
    void DeepLinkCallback(const Platform::Social::AppLinkResult& result);
    static void ShareCallback(const Platform::Social::ShareResult& result);
    void Share(Platform::Social::FeedShareParams params);
    void RaiseError(int code, const std::string& message) const;
};

}  // namespace Orvanta::Services

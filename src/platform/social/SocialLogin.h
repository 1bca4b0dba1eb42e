#pragma once
// The social network's SDK as the client uses it: start-up, the player's sign-in with read permissions, the
// current access token, graph requests for the profile, sign-out, the deferred app link that installed
// the game, and sharing to the feed.
//
// Implementations: DesktopSocialLogin (sign-in through the system browser, DesktopSocialLogin.h) and
// FakeSocialLogin (the scriptable test double, FakeSocialLogin.h).
//
// Contract of every implementation: every callback is called once, later, from the frame loop on the main
// thread, never from inside the call that asked (a test double may be told never to answer). A callback is
// not called after the SDK object is destroyed. The access token is a secret: it is handed to the caller,
// never written to a log (log Fingerprint() of it at most) nor stored in the clear.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "json/Json.h"
#include "platform/http/Http.h"

namespace Orvanta::Platform::Social {

struct AccessToken {
    std::string tokenString;                       // secret
    std::string userId;                            // the player's id at the social network
    std::vector<std::string> permissions;          // granted
    std::vector<std::string> declinedPermissions;  // asked for and refused by the player
};

// The answer to a sign-in. `rawResult` is a description for logs and never holds the token.
struct LoginResult {
    bool cancelled = false;  // the player said no
    std::string error;       // empty unless the sign-in failed
    std::string rawResult;
};

// The answer to a graph request. `resultDictionary` is the answer's JSON object when it is one.
struct GraphResult {
    bool cancelled = false;
    std::string error;      // empty unless the request failed
    std::string rawResult;  // the answer as received
    std::optional<Json::Value> resultDictionary;
};

struct AppLinkResult {
    std::string url;  // the deferred deep link; empty when there is none
    std::string error;
    std::string rawResult;
};

struct FeedShareParams {
    std::string link;         // the address shared (may be empty when a picture is shared)
    std::string linkName;     // the title shown with it
    std::string linkCaption;  // the player's text
    std::string picture;      // address of a picture (may be empty)
};

struct ShareResult {
    bool cancelled = false;
    std::string error;
    std::string postId;  // empty when the network does not say
    std::string rawResult;
};

class SocialLogin {
public:
    using InitCallback = std::function<void()>;
    using LoginCallback = std::function<void(const LoginResult&)>;
    // nullopt: the SDK returned no result at all.
    using GraphCallback = std::function<void(const std::optional<GraphResult>&)>;
    using AppLinkCallback = std::function<void(const AppLinkResult&)>;
    using ShareCallback = std::function<void(const ShareResult&)>;

    virtual ~SocialLogin() = default;

    // Starts the SDK; `onInitComplete` runs when it has finished, whether or not it succeeded
    // (IsInitialized() tells).
    virtual void Init(InitCallback onInitComplete) = 0;
    virtual bool IsInitialized() const = 0;
    // Reports an application start to the network (install and engagement statistics).
    virtual void ActivateApp() = 0;

    // A player is signed in with a token that has not expired.
    virtual bool IsLoggedIn() const = 0;
    // Signs the player in, asking for `permissions` ("email", "public_profile").
    virtual void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                          LoginCallback callback) = 0;
    // The token of the signed-in player; nullopt when none.
    virtual std::optional<AccessToken> CurrentAccessToken() const = 0;
    // A request of the graph API on behalf of the signed-in player: `path` is relative to the graph root
    // ("/me?fields=name,email").
    virtual void GraphRequest(const std::string& path, Http::Method method, GraphCallback callback) = 0;
    virtual void LogOut() = 0;

    // The deep link that led to this installation, if the network knows one.
    virtual void FetchDeferredAppLinkData(AppLinkCallback callback) = 0;
    // Offers the player to post `params` to the feed.
    virtual void FeedShare(const FeedShareParams& params, ShareCallback callback) = 0;
};

}  // namespace Orvanta::Platform::Social

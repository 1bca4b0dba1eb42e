/*
 * Drives the Facebook SDK through start, sign-in, profile, deferred link and sharing, and reports
 * start and sign-in outcomes as events. The SDK must be initialised before the other calls do
 * anything, so Init comes first. A sign-in ends either in AuthCallback, which reports token and
 * user id alone, or in ProfileCallback, which stores the token and requests the profile that
 * GraphCallback then checks and reports. SDK callbacks that need the manager hold a handle and do
 * nothing once it is gone.
 */
#include "services/social/FBManager.h"

#include "content/Utils.h"
#include "engine/Singleton.h"
#include "json/Log.h"
#include "platform/Device.h"
#include "services/social/SocialServices.h"

namespace Orvanta::Services {

using Platform::Social::AppLinkResult;
using Platform::Social::GraphResult;
using Platform::Social::LoginResult;
using Platform::Social::ShareResult;

FBManager& FBManager::Instance() {
    return Engine::Singleton<FBManager>::Instance();
}

FBManager* FBManager::Existing() {
    return Engine::Singleton<FBManager>::Existing();
}

// Looked up anew on each call and null when no SDK is set, so callers test SdkInitialized before
// using the result.
Platform::Social::SocialLogin* FBManager::Sdk() {
    return SocialServices().facebook;
}

bool FBManager::SdkInitialized() {
    return Sdk() != nullptr && Sdk()->IsInitialized();
}

void FBManager::ShowDebug(const std::string& message) {
    if (IsSocialDevMode()) {
        Log::Info("FBManager -> " + message);
    }
}

void FBManager::RaiseError(int code, const std::string& message) const {
    OnFacebookProfileError.Raise(code, message);
}

// Coming back to the foreground calls Init, which does nothing once wasInit is set.
void FBManager::OnApplicationPause(bool paused) {
    if (!paused) {
        Init();
    }
}

void FBManager::Init() {
    if (wasInit) {
        return;
    }
    // This branch leaves wasInit false, so a later Init, such as the one on return from the
    // background, runs the handler again.
    if (SdkInitialized()) {
        InitCallback();
        return;
    }
    // Set before the SDK is asked, so a second Init during a pending start does not begin another.
    // It stays set after a failure, so Init does not retry.
    wasInit = true;
    if (Sdk() == nullptr) {
        InitCallback();  // nothing to start: reported as a failed start
        return;
    }
    Engine::Handle<FBManager> self(this);
    Sdk()->Init([self] {
        if (self.IsAlive()) {
            self->InitCallback();
        }
    });
}

// Takes no result from the SDK but asks it again whether it is initialised; that is why the call
// made without an SDK ends as a failed start.
void FBManager::InitCallback() {
    if (SdkInitialized()) {
        Sdk()->ActivateApp();
        if (Sdk()->IsLoggedIn()) {
            // A player still signed in from before is reported here, so OnFacebookProfileLoaded
            // comes before OnFacebookInitialized. The nullopt means that no sign-in just took
            // place, so there is no outcome to check.
            AuthCallback(std::nullopt);
        }
        OnFacebookInitialized.Raise(true);
    } else {
        ShowDebug("Failed to Initialize the Facebook SDK");
        OnFacebookInitialized.Raise(false);
    }
}

void FBManager::GetAppLinks(AppLinkCallback callback) {
    if (!SdkInitialized()) {
        return;
    }
    // There is one slot: a second call before the answer replaces the first callback.
    appLinkCallBack = std::move(callback);
    Engine::Handle<FBManager> self(this);
    Sdk()->FetchDeferredAppLinkData([self](const AppLinkResult& result) {
        if (self.IsAlive()) {
            self->DeepLinkCallback(result);
        }
    });
}

void FBManager::DeepLinkCallback(const AppLinkResult& result) {
    if (!appLinkCallBack) {
        return;
    }
    static constexpr std::string_view kGame = "game=";
    const size_t at = result.url.find(kGame);
    if (result.url.empty() || at == std::string::npos) {
        appLinkCallBack(std::nullopt);
    } else {
        // Takes everything after the first "game=": in "open?game=42" it is found at 5, and 5 + 5
        // gives 10, so the callback gets "42".
        appLinkCallBack(result.url.substr(at + kGame.size()));
    }
}

bool FBManager::IsLoggedIn() const {
    return SdkInitialized() && Sdk()->IsLoggedIn();
}

void FBManager::LoginWithReadPerm(bool isProfileRequired) {
    if (!SdkInitialized()) {
        return;
    }
    // No dialog is needed for a signed-in player; the same handlers run directly with nullopt in
    // place of a sign-in result.
    if (Sdk()->IsLoggedIn()) {
        if (isProfileRequired) {
            ProfileCallback(std::nullopt);
        } else {
            AuthCallback(std::nullopt);
        }
        return;
    }
    Engine::Handle<FBManager> self(this);
    Sdk()->LogInWithReadPermissions({PERMISSION_EMAIL, PERMISSION_PUBLIC_PROFILE},
                                    [self, isProfileRequired](const LoginResult& result) {
                                        if (!self.IsAlive()) {
                                            return;
                                        }
                                        if (isProfileRequired) {
                                            self->ProfileCallback(result);
                                        } else {
                                            self->AuthCallback(result);
                                        }
                                    });
}

// The token-only handler: the sign-in's outcome, then the current token.
void FBManager::AuthCallback(const std::optional<LoginResult>& result) {
    // Cancellation is tested before the error text, so a result carrying both counts as cancelled.
    if (result) {
        if (result->cancelled) {
            RaiseError(ERROR_USER_CANCELLED, "User Cancelled");
            return;
        }
        if (!result->error.empty()) {
            RaiseError(ERROR_UNKNOWN, result->error);
            return;
        }
    }
    // A result with neither cancellation nor error that still leaves nobody signed in ends here
    // without an event.
    if (!SdkInitialized() || !Sdk()->IsLoggedIn()) {
        return;
    }
    const auto token = Sdk()->CurrentAccessToken();
    if (!token) {
        RaiseError(ERROR_ACCESS_TOKEN, "Access Token is null");
        return;
    }
    // Only the token and the id are renewed; fbEmail and fbUsername keep their earlier values
    // although the event carries empty ones.
    accToken = token->tokenString;
    fbId = token->userId;
    OnFacebookProfileLoaded.Raise(accToken, fbId, "", "");
}

// The profile handler: the sign-in's outcome, then the graph request for the profile.
void FBManager::ProfileCallback(const std::optional<LoginResult>& result) {
    if (result && result->cancelled) {
        RaiseError(ERROR_USER_CANCELLED, "User Cancelled.");
        return;
    }
    if (result && !result->error.empty()) {
        RaiseError(ERROR_UNKNOWN, result->error);
        return;
    }
    if (!SdkInitialized() || !Sdk()->IsLoggedIn()) {
        ShowDebug("User not logged in: result = " + (result ? result->rawResult : std::string()));
        return;
    }
    const auto token = Sdk()->CurrentAccessToken();
    if (!token) {
        RaiseError(ERROR_ACCESS_TOKEN, "Access Token is null.");
        return;
    }
    // Stored before the request because GraphCallback raises accToken together with the profile.
    // It therefore stays renewed even when the profile then fails.
    accToken = token->tokenString;
    Engine::Handle<FBManager> self(this);
    Sdk()->GraphRequest(PROFILE_GRAPH_PATH, Platform::Http::Method::Get,
                        [self](const std::optional<GraphResult>& graph) {
                            if (self.IsAlive()) {
                                self->GraphCallback(graph);
                            }
                        });
}

void FBManager::GraphCallback(const std::optional<GraphResult>& result) {
    // An error outranks a cancellation here, the reverse of the sign-in handlers.
    if (result && !result->error.empty()) {
        RaiseError(ERROR_UNKNOWN, result->error);
        return;
    }
    if (!result) {
        RaiseError(ERROR_NO_RESULT, "There is no result returned.");
        return;
    }
    if (result->cancelled) {
        RaiseError(ERROR_USER_CANCELLED, "User Cancelled.");
        return;
    }
    if (result->rawResult.empty()) {
        return;
    }
    static const Json::Value kEmpty = Json::Value::object();
    // A missing dictionary is read as an empty object, so it ends as ERROR_EMAIL, the first member
    // checked.
    const Json::Value& profile = result->resultDictionary ? *result->resultDictionary : kEmpty;
    // A member that is absent or null is missing; checked in this order.
    auto member = [&](std::string_view key) -> std::optional<std::string> {
        const Json::Value* value = Json::Find(profile, key);
        return value == nullptr || value->is_null() ? std::nullopt : Json::AsText(*value);
    };
    const auto email = member("email");
    if (!email) {
        RaiseError(ERROR_EMAIL, "Email is null.");
        return;
    }
    const auto name = member("name");
    if (!name) {
        RaiseError(ERROR_USERNAME, "Username is null.");
        return;
    }
    // The request path names only name and email; the Graph API returns the id without being
    // asked.
    const auto id = member("id");
    if (!id) {
        RaiseError(ERROR_FB_ID, "FB ID is null.");
        return;
    }
    // Assigned only once all three members are present, so an incomplete profile changes none of
    // these fields.
    fbEmail = *email;
    fbUsername = *name;
    fbId = *id;
    OnFacebookProfileLoaded.Raise(accToken, fbId, fbEmail, fbUsername);
}

void FBManager::LogoutUser() {
    if (SdkInitialized()) {
        Sdk()->LogOut();
    }
}

void FBManager::ShareLink(const std::string& caption) {
    Share({.link = Helpers::Utils::GetStoreLinkForFB(),
           .linkName = Platform::AppFacts{}.productName,
           .linkCaption = caption});
}

void FBManager::ShareScreenshot(const std::string& caption, const std::string& screenshot) {
    // The link is left at its default, which is what sets this apart from ShareLink.
    Share({.linkName = Platform::AppFacts{}.productName, .linkCaption = caption, .picture = screenshot});
}

void FBManager::Share(Platform::Social::FeedShareParams params) {
    if (!SdkInitialized()) {
        return;
    }
    // ShareCallback is static and touches no member, so this callback needs no handle to the
    // manager.
    Sdk()->FeedShare(params, [](const ShareResult& result) { ShareCallback(result); });
}

// The outcome of a share goes only to the development log; no event is raised for it.
void FBManager::ShareCallback(const ShareResult& result) {
    if (result.cancelled || !result.error.empty()) {
        // A cancelled share may carry no error text, so the word "cancelled" stands in for it.
        ShowDebug("FeedShare Error: " + (result.error.empty() ? std::string("cancelled") : result.error));
        return;
    }
    ShowDebug("FeedShare success!");
    if (!result.postId.empty()) {
        ShowDebug("Share post id = " + result.postId);
    }
}

}  // namespace Orvanta::Services

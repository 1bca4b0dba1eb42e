/*
 * Signs the player in through the browser, keeps one session in memory and sends graph requests
 * with its token. Init has to come first; a grant from signIn_ goes to OnGranted, which asks the
 * graph who the player is and only then stores the session. GraphRequest uses that session and
 * clears it when the provider answers 401. Both go through SendGraph and ReadGraphAnswer. Answers
 * that need no request are put off with later_, so those callbacks do not run inside the call that
 * asked.
 */
#include "platform/social/DesktopSocialLogin.h"

#include <algorithm>

#include "engine/World.h"
#include "json/Log.h"

namespace Orvanta::Platform::Social {

namespace {

// The clock on which a session's expiry is both set and checked; the two must stay on the same
// one. Being unscaled, it does not follow the game's time scale.
double Now() {
    return Engine::World::GetClock().UnscaledTime();
}

// Accepts only a path that can be appended to the graph address: "/me?fields=id" passes, while
// "me", "//host" and "/a b" do not. A second leading slash is refused because it could be read as
// the start of a host name.
bool IsGraphPath(std::string_view path) {
    if (!path.starts_with('/') || path.starts_with("//")) {
        return false;
    }
    // Refuses control characters, spaces, backslashes and fragments. The cast matters where char
    // is signed: without it bytes from 0x80 up would be negative and count as control characters.
    return std::none_of(path.begin(), path.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '\\' || c == '#';
    });
}

}  // namespace

// Sorts an answer into three outcomes: an error, a dictionary, or neither. The last happens when a
// 2xx body is not a JSON object, so callers must check resultDictionary even when error is empty.
GraphResult ReadGraphAnswer(const Http::Response& response) {
    GraphResult result;
    if (!response.Arrived()) {
        result.error = "The graph request failed: " + std::string(Http::TransportErrorName(response.error));
        return result;
    }
    // Set before the status is looked at, so a refused request still hands its body to the caller.
    result.rawResult = response.body;
    auto body = Json::Parse<Json::Value>(response.body);
    if (response.status < 200 || response.status >= 300) {
        const Json::Value* error = body ? Json::Find(*body, "error") : nullptr;
        std::string message = error ? Json::ReadTextOr(*error, "message") : std::string();
        // The provider's own message wins over the bare status: a 400 with
        // {"error":{"message":"Bad field"}} gives "Bad field", and a 500 with an empty body gives
        // "HTTP 500".
        result.error = message.empty() ? "HTTP " + std::to_string(response.status) : message;
        return result;
    }
    if (body && body->is_object()) {
        result.resultDictionary = std::move(*body);
    }
    return result;
}

DesktopSocialLogin::DesktopSocialLogin(DesktopSocialLoginOptions options)
    : options_(std::move(options)),
      signIn_(OAuthSignInOptions{.provider = options_.provider,
                                 .http = options_.http,
                                 .browser = options_.browser,
                                 .timeoutSeconds = options_.signInTimeoutSeconds}) {}

DesktopSocialLogin::~DesktopSocialLogin() {
    if (options_.http != nullptr) {
        // The handlers of these requests capture this object, so they are cancelled before it
        // goes; calls waiting in later_ are dropped by its own destruction.
        for (Http::RequestId id : pending_) {
            options_.http->Cancel(id);
        }
    }
}

void DesktopSocialLogin::Init(InitCallback onInitComplete) {
    // Set at once, not with the callback, so a login started right after Init is accepted.
    initialized_ = true;
    later_.After(0, [onInitComplete = std::move(onInitComplete)] {
        if (onInitComplete) {
            onInitComplete();
        }
    });
}

void DesktopSocialLogin::ActivateApp() {
    Log::Info("Social login ({}): application activated", options_.provider.name);
}

bool DesktopSocialLogin::IsLoggedIn() const {
    // An expiry of 0 means the provider gave no lifetime and the session lasts until it is
    // cleared. Otherwise the end is exclusive: with expiresAt 3700 the player is signed in at
    // 3699.9 and no longer at 3700. An expired session stays stored but counts as signed out.
    return session_ && (session_->expiresAt == 0 || Now() < session_->expiresAt);
}

std::optional<AccessToken> DesktopSocialLogin::CurrentAccessToken() const {
    if (!IsLoggedIn()) {
        return std::nullopt;
    }
    return session_->token;
}

void DesktopSocialLogin::LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                                  LoginCallback callback) {
    if (!initialized_) {
        later_.After(0, [callback = std::move(callback)] {
            callback(LoginResult{.error = "The social login is not initialised"});
        });
        return;
    }
    // The permissions are copied into the handler because OnGranted compares them with what was
    // granted, long after the caller's vector may have gone.
    signIn_.Start(
        permissions, [this, permissions, callback = std::move(callback)](const OAuthOutcome& outcome) {
            switch (outcome.status) {
                case OAuthStatus::Cancelled:
                    callback(LoginResult{.cancelled = true, .rawResult = R"({"cancelled":true})"});
                    return;
                case OAuthStatus::Failed:
                    callback(LoginResult{.error = outcome.error,
                                         .rawResult = Json::Value{{"error", outcome.error}}.dump()});
                    return;
                case OAuthStatus::Granted:
                    OnGranted(outcome.grant, permissions, callback);
                    return;
            }
        });
}

// Completes a login: works out the declined permissions and the expiry, then reads the player's
// id. The session is replaced only once the id is known, so a failure here leaves an earlier
// session as it was.
void DesktopSocialLogin::OnGranted(const OAuthGrant& grant, const std::vector<std::string>& requested,
                                   LoginCallback callback) {
    AccessToken token{.tokenString = grant.accessToken, .permissions = grant.grantedScopes};
    // Whatever was asked for and not granted counts as declined: asking for "a" and "b" and
    // getting "a" leaves "b" here.
    for (const auto& permission : requested) {
        if (std::find(grant.grantedScopes.begin(), grant.grantedScopes.end(), permission) ==
            grant.grantedScopes.end()) {
            token.declinedPermissions.push_back(permission);
        }
    }
    // Taken when the grant arrives, so the wait for the id counts against the lifetime: 3600
    // seconds granted at clock time 100 end at 3700. A lifetime of 0 or less is stored as 0, no
    // expiry.
    const double expiresAt = grant.expiresInSeconds > 0 ? Now() + grant.expiresInSeconds : 0;
    SendGraph("/me?fields=id", Http::Method::Get, grant.accessToken,
              [this, token = std::move(token), expiresAt, callback = std::move(callback)](
                  GraphResult&& result, int) mutable {
                  const std::string id = result.resultDictionary
                                             ? Json::ReadTextOr(*result.resultDictionary, "id")
                                             : std::string();
                  if (!result.error.empty() || id.empty()) {
                      const std::string why = result.error.empty() ? "the answer has no id" : result.error;
                      callback(LoginResult{.error = "Could not read the player's id: " + why,
                                           .rawResult = Json::Value{{"error", why}}.dump()});
                      return;
                  }
                  token.userId = id;
                  // Built before the token is moved into the session below, since it reads the
                  // token's permission lists; the log line needs the token too and writes only its
                  // fingerprint.
                  Json::Value raw{{"user_id", id},
                                  {"granted_permissions", token.permissions},
                                  {"declined_permissions", token.declinedPermissions}};
                  Log::Info("Social login ({}): player {} signed in (token {})", options_.provider.name, id,
                            Fingerprint(token.tokenString));
                  session_ = Session{.token = std::move(token), .expiresAt = expiresAt};
                  callback(LoginResult{.rawResult = raw.dump()});
              });
}

// Sends one request with `token` as the bearer and hands `done` the sorted answer and the HTTP
// status. The token is a parameter because OnGranted calls this before there is a session.
Http::RequestId DesktopSocialLogin::SendGraph(const std::string& path, Http::Method method,
                                              const std::string& token,
                                              std::function<void(GraphResult&&, int status)> done) {
    if (options_.graphUrl.empty() || !IsSafeProviderUrl(options_.graphUrl)) {
        // Nothing is sent in this case: `done` gets status 0, which cannot be mistaken for a 401,
        // and the returned id is 0.
        later_.After(0, [done = std::move(done)] {
            done(GraphResult{.error = "The graph address is not configured or does not use https"}, 0);
        });
        return 0;
    }
    Http::Request request{.method = method,
                          .url = options_.graphUrl + path,
                          .headers = {{"Authorization", "Bearer " + token}, {"Accept", "application/json"}},
                          .connectTimeout = std::chrono::seconds(15),
                          .totalTimeout = std::chrono::seconds(30)};
    // Shared with the handler, which is created before the id is known and needs it to remove its
    // entry from pending_.
    auto id = std::make_shared<Http::RequestId>(0);
    *id = options_.http->Send(std::move(request),
                              [this, id, done = std::move(done)](Http::Response&& response) {
                                  pending_.erase(*id);
                                  done(ReadGraphAnswer(response), response.status);
                              });
    pending_.insert(*id);
    return *id;
}

void DesktopSocialLogin::GraphRequest(const std::string& path, Http::Method method, GraphCallback callback) {
    // Moves the callback away, so it can be used once per request; both uses below return
    // immediately.
    auto answerLater = [this, &callback](std::string error) {
        later_.After(0, [callback = std::move(callback), error = std::move(error)] {
            callback(GraphResult{.error = error});
        });
    };
    if (!IsLoggedIn()) {
        return answerLater("No player is signed in");
    }
    // Checked before sending because the path is joined to the graph address as it stands and the
    // request carries the player's token.
    if (!IsGraphPath(path)) {
        return answerLater("Not a graph path: " + path);
    }
    SendGraph(path, method, session_->token.tokenString,
              [this, callback = std::move(callback)](GraphResult&& result, int status) {
                  // The session is cleared before the callback runs, so a caller that asks
                  // IsLoggedIn from there already sees the player signed out. Other error statuses
                  // leave the session alone.
                  if (status == 401) {
                      Log::Warning("Social login ({}): the provider refused the token; signed out",
                                   options_.provider.name);
                      session_.reset();
                  }
                  callback(result);
              });
}

void DesktopSocialLogin::LogOut() {
    if (session_) {
        Log::Info("Social login ({}): signed out", options_.provider.name);
    }
    session_.reset();
}

void DesktopSocialLogin::FetchDeferredAppLinkData(AppLinkCallback callback) {
    // No deferred link is looked up here; the answer is an empty JSON object on the next frame.
    later_.After(0, [callback = std::move(callback)] { callback(AppLinkResult{.rawResult = "{}"}); });
}

// Opens the provider's share page in the browser and reports only whether it opened; what the
// player does on that page is not followed. No session is needed.
void DesktopSocialLogin::FeedShare(const FeedShareParams& params, ShareCallback callback) {
    ShareResult result;
    if (options_.shareUrl.empty()) {
        result.error = "Sharing is not available on this desktop";
        Log::Info("Social login ({}): {}", options_.provider.name, result.error);
    } else {
        FormFields fields{{"app_id", options_.provider.clientId}, {"display", "page"}};
        // The pairs refer to the strings in `params` without copying them. Empty ones are left
        // out, so a share with just a link and a name sends app_id, display, link and name.
        for (const auto& [name, value] : {std::pair<const char*, const std::string&>{"link", params.link},
                                          {"name", params.linkName},
                                          {"caption", params.linkCaption},
                                          {"picture", params.picture}}) {
            if (!value.empty()) {
                fields.emplace_back(name, value);
            }
        }
        if (!options_.browser->Open(AppendQuery(options_.shareUrl, fields))) {
            result.error = "The share page could not be opened";
        }
    }
    // Derived from the error, so the raw text and the error field agree in all three outcomes: no
    // share address, a page that did not open, and success.
    result.rawResult =
        result.error.empty() ? R"({"opened":true})" : Json::Value{{"error", result.error}}.dump();
    later_.After(0, [callback = std::move(callback), result = std::move(result)] { callback(result); });
}

}  // namespace Orvanta::Platform::Social

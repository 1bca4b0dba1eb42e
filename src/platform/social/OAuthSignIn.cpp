/*
 * Carries a browser sign-in through a chain of callbacks that share one Flow: Start builds it and
 * opens the page, the listener's callback leads through OnRedirect to Exchange, and the HTTP
 * answer leads through OnTokenAnswer to Finish. A set flow_ means a sign-in is in progress, and
 * the steps after Start dereference it unchecked, so they may run only while it is set. Finish
 * takes the flow away and tells the waiting callers, while failures found inside Start go through
 * FailLater so that nobody is called before Start returns. The free functions check addresses and
 * convert scope lists.
 */
#include "platform/social/OAuthSignIn.h"

#include <algorithm>

#include "json/Json.h"
#include "json/Log.h"
#include "json/Text.h"

namespace Orvanta::Platform::Social {

namespace {

// Changes only A to Z, independent of the locale; bytes outside ASCII pass through as they are.
std::string LowerAscii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

// The text of an OAuth error answer or redirect: "invalid_grant: The code was already used".
std::string DescribeError(const std::string& code, const std::string& description) {
    return description.empty() ? code : code + ": " + description;
}

}  // namespace

bool IsLoopbackHttpUrl(std::string_view url) {
    const std::string lower = LowerAscii(url.substr(0, std::min<size_t>(url.size(), 32)));
    for (const char* loopback : {"http://127.0.0.1:", "http://127.0.0.1/", "http://[::1]:", "http://[::1]/",
                                 "http://localhost:", "http://localhost/"}) {
        if (lower.starts_with(loopback)) {
            return true;
        }
    }
    return false;
}

bool IsSafeProviderUrl(std::string_view url) {
    if (LowerAscii(url.substr(0, std::min<size_t>(url.size(), 8))) == "https://") {
        return url.size() > 8;
    }
    return IsLoopbackHttpUrl(url);
}

std::string JoinScopes(const std::vector<std::string>& scopes) {
    std::string out;
    for (const auto& scope : scopes) {
        if (!out.empty()) {
            out += ' ';
        }
        out += scope;
    }
    return out;
}

// Separators in a row produce no empty scopes: "email,, name" gives "email" and "name".
std::vector<std::string> SplitScopes(std::string_view text) {
    std::vector<std::string> scopes;
    std::string current;
    for (char c : text) {
        if (c == ' ' || c == ',') {
            if (!current.empty()) {
                scopes.push_back(std::move(current));
                // A moved-from string has an unspecified value, so it is cleared before the next
                // scope is collected.
                current.clear();
            }
        } else {
            current += c;
        }
    }
    // The last scope has no separator after it and is still in `current` here.
    if (!current.empty()) {
        scopes.push_back(std::move(current));
    }
    return scopes;
}

// Everything that belongs to one sign-in; it lives from Start until Finish moves it out or the
// object is destroyed.
struct OAuthSignIn::Flow {
    std::vector<Completion> completions;
    // As requested by the caller that began the flow; they stand in for the granted ones when the
    // token answer names none.
    std::vector<std::string> scopes;
    Pkce pkce;
    std::string state;
    std::string authorizeAddress;
    // Kept after it stops listening, because Exchange needs its RedirectUri() once more.
    std::unique_ptr<LoopbackListener> listener;
    std::string code;
    // 0 while no token request is under way.
    Http::RequestId tokenRequest = 0;
};

OAuthSignIn::OAuthSignIn(OAuthSignInOptions options) : options_(std::move(options)) {}

OAuthSignIn::~OAuthSignIn() {
    // The request's callback captures `this`, so a request still under way is cancelled before the
    // object goes.
    if (flow_ && flow_->tokenRequest != 0 && options_.http != nullptr) {
        options_.http->Cancel(flow_->tokenRequest);
    }
}

std::string OAuthSignIn::AuthorizeAddress() const {
    return flow_ ? flow_->authorizeAddress : std::string();
}

// Logs at once but calls the completion from a deferred call, after Start has returned. It does
// not use flow_, so a new sign-in may begin before the completion runs.
void OAuthSignIn::FailLater(const std::string& error, Completion completion) {
    Log::Warning("Sign-in with {} failed: {}", options_.provider.name, error);
    later_.After(0, [completion = std::move(completion), error] {
        if (completion) {
            completion(OAuthOutcome{.status = OAuthStatus::Failed, .error = error});
        }
    });
}

void OAuthSignIn::Start(const std::vector<std::string>& scopes, Completion completion) {
    const OAuthProvider& provider = options_.provider;
    if (flow_) {
        // A joining caller's own scopes are not used; it shares the flow as first requested.
        flow_->completions.push_back(std::move(completion));
        // Once the redirect has arrived the listener is closed and the code is being exchanged, so
        // showing the page again would lead nowhere.
        if (flow_->listener && flow_->listener->Listening()) {
            options_.browser->Open(flow_->authorizeAddress);  // the player may have closed the page
        }
        return;
    }
    // Later steps use both pointers without checking them again.
    if (options_.http == nullptr || options_.browser == nullptr) {
        return FailLater("Sign-in is not set up (no HTTP client or browser)", std::move(completion));
    }
    if (provider.clientId.empty() || provider.authorizeUrl.empty() || provider.tokenUrl.empty()) {
        return FailLater("Sign-in with " + provider.name + " is not configured", std::move(completion));
    }
    if (!IsSafeProviderUrl(provider.authorizeUrl) || !IsSafeProviderUrl(provider.tokenUrl)) {
        return FailLater("The provider's addresses must use https", std::move(completion));
    }

    // Built in a local and moved to flow_ only when the listener is open, so a failure before that
    // leaves no sign-in in progress.
    auto flow = std::make_unique<Flow>();
    flow->completions.push_back(std::move(completion));
    flow->scopes = scopes;
    flow->pkce = NewPkce();
    flow->state = RandomUrlSafeToken(32);
    flow->listener = std::make_unique<LoopbackListener>(
        LoopbackListenerOptions{.path = options_.redirectPath, .timeoutSeconds = options_.timeoutSeconds});
    std::string error;
    const bool opened = flow->listener->Open(
        [this](const FormFields& query) {
            LoopbackPage page;
            OnRedirect(query, page);
            return page;
        },
        [this] {
            Finish({.status = OAuthStatus::Failed,
                    .error = "No answer from the browser within " +
                             std::to_string(static_cast<int>(options_.timeoutSeconds)) + " seconds"});
        },
        &error);
    if (!opened) {
        // The flow has not been shared yet, so it holds just the one completion pushed above.
        auto completions = std::move(flow->completions);
        return FailLater(error, std::move(completions.front()));
    }
    // Can be put together only after Open, because the redirect URI contains the port the system
    // chose.
    flow->authorizeAddress =
        AppendQuery(provider.authorizeUrl, {{"response_type", "code"},
                                            {"client_id", provider.clientId},
                                            {"redirect_uri", flow->listener->RedirectUri()},
                                            {"scope", JoinScopes(scopes)},
                                            {"state", flow->state},
                                            {"code_challenge", flow->pkce.challenge},
                                            {"code_challenge_method", "S256"}});
    // Installed before the browser opens, since the redirect is checked against flow_->state.
    flow_ = std::move(flow);
    Log::Info("Sign-in with {}: waiting for the browser on {}", provider.name,
              flow_->listener->RedirectUri());
    if (!options_.browser->Open(flow_->authorizeAddress)) {
        // The completions are saved before the reset, which destroys the flow and with it the
        // listener. Each caller is then told through FailLater, not Finish, which would call them
        // from inside Start.
        auto completions = std::move(flow_->completions);
        flow_.reset();
        for (auto& each : completions) {
            FailLater("The browser could not be opened", std::move(each));
        }
    }
}

// Picks the page text and the next step. The state is checked before anything else, so an error or
// a code in a query with the wrong state is never read.
void OAuthSignIn::OnRedirect(const FormFields& query, LoopbackPage& page) {
    page.title = "Orvanta";
    const auto state = SingleField(query, "state");
    if (!state || !Text::ConstantTimeEquals(*state, flow_->state)) {
        page.message = "This sign-in answer was not expected and was ignored. You can close this window.";
        return Finish({.status = OAuthStatus::Failed,
                       .error = "The sign-in answer did not carry the state that was sent (refused)"});
    }
    if (HasField(query, "error")) {
        // An `error` field without a usable value still counts as an error, under a general code.
        const std::string code = SingleField(query, "error").value_or("invalid_request");
        if (code == "access_denied") {
            page.message = "Sign-in cancelled. You can close this window and return to the game.";
            return Finish({.status = OAuthStatus::Cancelled, .error = "User cancelled"});
        }
        page.message = "The sign-in did not succeed. You can close this window and return to the game.";
        return Finish({.status = OAuthStatus::Failed,
                       .error = DescribeError(code, SingleField(query, "error_description").value_or(""))});
    }
    const auto code = SingleField(query, "code");
    if (!code || code->empty()) {
        page.message = "The sign-in did not succeed. You can close this window and return to the game.";
        return Finish({.status = OAuthStatus::Failed, .error = "The sign-in answer carried no code"});
    }
    page.message = "You are signed in. You can close this window and return to the game.";
    Exchange(*code);
}

// Leaves flow_ set while the request runs, so callers can still join and wait for the outcome.
void OAuthSignIn::Exchange(const std::string& code) {
    const OAuthProvider& provider = options_.provider;
    flow_->code = code;
    Http::Request request{
        .method = Http::Method::Post,
        .url = provider.tokenUrl,
        .headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}},
        .body = EncodeForm({{"grant_type", "authorization_code"},
                            {"code", code},
                            {"redirect_uri", flow_->listener->RedirectUri()},
                            {"client_id", provider.clientId},
                            {"code_verifier", flow_->pkce.verifier}}),
        .connectTimeout = std::chrono::seconds(15),
        .totalTimeout = std::chrono::seconds(30),
    };
    flow_->tokenRequest = options_.http->Send(std::move(request), [this](Http::Response&& response) {
        // The request is over, so its id is forgotten before anything else can try to cancel it.
        flow_->tokenRequest = 0;
        OnTokenAnswer(std::move(response));
    });
}

void OAuthSignIn::OnTokenAnswer(Http::Response&& response) {
    if (!response.Arrived()) {
        return Finish(
            {.status = OAuthStatus::Failed,
             .error = "The token request failed: " + std::string(Http::TransportErrorName(response.error)) +
                      (response.errorText.empty() ? "" : " (" + response.errorText + ")")});
    }
    // Parsed before the status is looked at, because a refusal may explain itself in JSON too.
    // Status 400 with error "invalid_grant" is reported by that code; status 503 with an
    // unreadable body becomes "HTTP 503".
    const auto body = Json::Parse<Json::Value>(response.body);
    if (response.status != 200) {
        std::string error = "HTTP " + std::to_string(response.status);
        if (body && body->is_object() && Json::ReadText(*body, "error")) {
            error =
                DescribeError(Json::ReadTextOr(*body, "error"), Json::ReadTextOr(*body, "error_description"));
        }
        return Finish({.status = OAuthStatus::Failed, .error = "The provider refused the code: " + error});
    }
    if (!body || !body->is_object()) {
        return Finish({.status = OAuthStatus::Failed, .error = "The token answer is not a JSON object"});
    }
    OAuthGrant grant;
    grant.accessToken = Json::ReadTextOr(*body, "access_token");
    grant.tokenType = Json::ReadTextOr(*body, "token_type");
    // The token type is compared without regard to case, so "Bearer" and "bearer" both pass; a
    // missing type is refused.
    if (grant.accessToken.empty() || LowerAscii(grant.tokenType) != "bearer") {
        return Finish({.status = OAuthStatus::Failed, .error = "The token answer carries no bearer token"});
    }
    // A negative lifetime becomes 0, which stands for an unknown one.
    grant.expiresInSeconds = std::max(0.0, Json::ReadDouble(*body, "expires_in"));
    const auto scope = Json::ReadText(*body, "scope");
    grant.grantedScopes = scope ? SplitScopes(*scope) : flow_->scopes;  // RFC 6749 §5.1
    grant.idToken = Json::ReadTextOr(*body, "id_token");
    // Has to be copied before Finish, which takes the flow away.
    grant.authorizationCode = flow_->code;
    Log::Info("Signed in with {} (token {})", options_.provider.name, Fingerprint(grant.accessToken));
    Finish({.status = OAuthStatus::Granted, .grant = std::move(grant)});
}

// Does nothing when no flow is left, so a sign-in is finished at most once.
void OAuthSignIn::Finish(OAuthOutcome outcome) {
    if (!flow_) {
        return;
    }
    // Taken out of the member first: a completion then sees InProgress() as false and may call
    // Start for a new sign-in.
    std::unique_ptr<Flow> flow = std::move(flow_);
    if (outcome.status == OAuthStatus::Failed) {
        Log::Warning("Sign-in with {} failed: {}", options_.provider.name, outcome.error);
    } else if (outcome.status == OAuthStatus::Cancelled) {
        Log::Info("Sign-in with {} cancelled in the browser", options_.provider.name);
    }
    // The listener may still be handing the browser its page (and this may run inside its callback): it is
    // kept until the next sign-in, and stops by itself once the page is sent.
    finishing_ = std::move(flow->listener);
    // Callers are told in the order they joined. The loop uses only locals, so it does not depend
    // on what a completion does to this object's members.
    for (auto& completion : flow->completions) {
        if (completion) {
            completion(outcome);
        }
    }
}

}  // namespace Orvanta::Platform::Social

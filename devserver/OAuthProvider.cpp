/*
 * Signs in the one configured identity by trading a browser request for a one-time code, and that
 * code for two bearer tokens. Authorize stores a Grant under the code's hash; Token spends it and
 * stores both tokens; Profile and VerifyToken hash what the caller presents to find one. The clear
 * secrets leave in the answers and are not kept. mutex_ guards both maps, while options_ is read
 * without it because nothing changes it after construction. Expired entries may linger until a new
 * code or token is stored, so lookups compare expiry times themselves.
 */
#include "devserver/OAuthProvider.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "json/Digest.h"
#include "json/Json.h"
#include "json/Text.h"

namespace Orvanta::DevServer {

namespace {

using Json::Ordered;

// Authorize drops a requested scope that is not in this list without an error, and the token
// answer's "scope" tells the client what was left.
const char* const kKnownScopes[] = {"email", "public_profile", "name", "openid"};

// Collects bytes in `bits` and emits a character for each 6 bits, with no '=' padding. Bits
// already emitted stay above `count` and are masked off by 63 or shifted out at the top, which is
// harmless because at most 13 bits are pending at a time.
std::string Base64Url(const unsigned char* bytes, size_t size) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (size_t i = 0; i < size; ++i) {
        bits = (bits << 8) | bytes[i];
        count += 8;
        while (count >= 6) {
            count -= 6;
            out += kAlphabet[(bits >> count) & 63];
        }
    }
    // The last bits are padded with zeros on the right: 32 bytes are 256 bits, which give 42 full
    // characters and 4 bits left over for a 43rd.
    if (count > 0) {
        out += kAlphabet[(bits << (6 - count)) & 63];
    }
    return out;
}

// Makes codes and tokens alike: 32 random bytes, so 43 URL-safe characters. It throws rather than
// hand out a predictable value when the generator fails.
std::string RandomSecret() {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        throw std::runtime_error("no random bytes available");
    }
    return Base64Url(bytes, sizeof bytes);
}

// The PKCE transform: the challenge is the base64url form of the raw digest, not of its hex text,
// so the 64 hex digits are first turned back into 32 bytes.
std::string S256(const std::string& verifier) {
    const std::string hex = Json::Sha256Hex(verifier);
    unsigned char digest[32];
    for (size_t i = 0; i < 32; ++i) {
        digest[i] = static_cast<unsigned char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    }
    return Base64Url(digest, sizeof digest);
}

// Checks the length, both ends included, and the characters RFC 7636 allows in a verifier. The
// ranges are spelled out so that the locale has no say, as it would with isalnum.
bool IsUnreserved(const std::string& text, size_t min, size_t max) {
    if (text.size() < min || text.size() > max) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '.' || c == '_' || c == '~';
    });
}

// Form decoding: '+' is a space and %XX a byte, so "a%20b+c" becomes "a b c". A '%' without two
// hex digits after it is kept as it stands, which also keeps stoi from throwing on "%zz" or a
// cut-off "%4".
std::string Decode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Splits at '&' and '=' before decoding, so an encoded %26 or %3D stays inside its value. "a=1&&b"
// gives a="1" and b="": empty pieces are skipped and a name without '=' gets an empty value.
// Repeated names are all kept, for Single to notice.
OAuthParams ParseForm(const std::string& body) {
    OAuthParams params;
    size_t at = 0;
    // `at` may equal the size, for an empty body or a trailing '&'; that pass sees an empty piece,
    // and end + 1 then ends the loop.
    while (at <= body.size()) {
        size_t end = body.find('&', at);
        if (end == std::string::npos) {
            end = body.size();
        }
        const std::string piece = body.substr(at, end - at);
        if (!piece.empty()) {
            const size_t eq = piece.find('=');
            params.emplace(Decode(piece.substr(0, eq)),
                           eq == std::string::npos ? "" : Decode(piece.substr(eq + 1)));
        }
        at = end + 1;
    }
    return params;
}

// The value of a parameter sent once; "" when absent. `repeated` turns true when it came more than once.
std::string Single(const OAuthParams& params, const std::string& name, bool& repeated) {
    // The flag is only ever raised, so a caller can read several parameters with one flag and test
    // it once afterwards.
    const auto count = params.count(name);
    if (count > 1) {
        repeated = true;
    }
    auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

// Takes both separators because scopes and field lists may come with spaces or commas. Runs of
// them yield no empty items: "name, email" gives two.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> out;
    std::string current;
    for (char c : text) {
        if (c == ' ' || c == ',') {
            if (!current.empty()) {
                out.push_back(current);
            }
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) {
        out.push_back(current);
    }
    return out;
}

// Writes the scopes back with single spaces, the form OAuth uses in "scope", whichever separator
// the request had.
std::string Join(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) {
        out += (out.empty() ? "" : " ") + item;
    }
    return out;
}

// Escapes both texts, since Share passes request values through here. Callers pass plain text, as
// markup would show up literally.
OAuthAnswer Page(int status, const std::string& title, const std::string& message) {
    OAuthAnswer answer;
    answer.status = status;
    answer.contentType = "text/html; charset=utf-8";
    answer.body = "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + Text::EscapeHtml(title) +
                  "</title></head><body><h1>" + Text::EscapeHtml(title) + "</h1><p>" +
                  Text::EscapeHtml(message) + "</p></body></html>\n";
    answer.headers.emplace_back("Cache-Control", "no-store");
    return answer;
}

// Appends the fields to whatever query the redirect URI already has: "/cb" becomes "/cb?code=..."
// and "/cb?x=1" becomes "/cb?x=1&code=...". Plain appending works because IsLoopbackRedirect has
// refused a '#', after which the fields would land in the fragment.
OAuthAnswer Redirect(const std::string& redirectUri,
                     const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string location = redirectUri + (redirectUri.find('?') == std::string::npos ? "?" : "&");
    bool first = true;
    for (const auto& [name, value] : fields) {
        location += (first ? "" : "&") + Text::PercentEncode(name) + "=" + Text::PercentEncode(value);
        first = false;
    }
    // Starts from a page so that a client which does not follow the redirect still shows
    // something, and so that the no-store header comes along; the code is in the Location.
    OAuthAnswer answer = Page(302, "Redirecting", "Back to the game.");
    answer.headers.emplace_back("Location", location);
    return answer;
}

// To be used only once the redirect URI has passed IsLoopbackRedirect. `state` goes back unchanged
// so that the client can match the answer to its request, and is left out when empty.
OAuthAnswer ErrorRedirect(const std::string& redirectUri, const std::string& state, const std::string& error,
                          const std::string& description) {
    std::vector<std::pair<std::string, std::string>> fields{{"error", error},
                                                            {"error_description", description}};
    if (!state.empty()) {
        fields.emplace_back("state", state);
    }
    return Redirect(redirectUri, fields);
}

OAuthAnswer TokenError(int status, const std::string& error, const std::string& description) {
    OAuthAnswer answer;
    answer.status = status;
    answer.body = Ordered{{"error", error}, {"error_description", description}}.dump();
    answer.headers.emplace_back("Cache-Control", "no-store");
    // HTTP wants a challenge header with a 401; in Token that status is used for an unknown client
    // alone.
    if (status == 401) {
        answer.headers.emplace_back("WWW-Authenticate", "Basic realm=\"oauth\"");
    }
    return answer;
}

// Differs in shape from TokenError: here "error" is an object with a code and a message, and the
// status is 401 in each case.
OAuthAnswer ProfileError(const std::string& message) {
    OAuthAnswer answer;
    answer.status = 401;
    answer.body = Ordered{{"error", {{"code", "invalid_token"}, {"message", message}}}}.dump();
    answer.headers.emplace_back("WWW-Authenticate", "Bearer error=\"invalid_token\"");
    return answer;
}

}  // namespace

OAuthProvider::OAuthProvider(OAuthOptions options, std::function<int64_t()> clock)
    : options_(std::move(options)), clock_(std::move(clock)) {}

// The pointer leads into options_.clients and stays valid for the provider's lifetime, as that
// list is not altered after construction. With duplicate ids the first entry wins.
const OAuthClient* OAuthProvider::FindClient(const std::string& id) const {
    auto it = std::find_if(options_.clients.begin(), options_.clients.end(),
                           [&](const OAuthClient& c) { return c.id == id; });
    return it == options_.clients.end() ? nullptr : &*it;
}

bool OAuthProvider::IsLoopbackRedirect(const std::string& uri) {
    std::string rest;
    if (uri.starts_with("http://127.0.0.1:")) {
        rest = uri.substr(17);
    } else if (uri.starts_with("http://[::1]:")) {
        rest = uri.substr(13);
    } else {
        return false;
    }
    const size_t slash = rest.find('/');
    const std::string port = rest.substr(0, slash);
    // The order matters: stoi throws on an empty or non-numeric text and on overflow, and it is
    // reached only with one to five digits.
    if (slash == std::string::npos || port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::stoi(port) < 1 || std::stoi(port) > 65535) {
        return false;
    }
    // Control characters and spaces must not get into the Location header, and the others could
    // change how the URI is read. The unsigned cast lets bytes from 0x80 up pass where char is
    // signed; without it they would be negative and count as control characters.
    return std::none_of(rest.begin(), rest.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '#' || c == '@' || c == '\\';
    });
}

// Validates in two stages: client and redirect URI first, answered with a page, then the rest,
// answered by redirect. Swapping the stages would send errors to an address not yet checked. On
// success it stores a Grant with all that Token must compare later.
OAuthAnswer OAuthProvider::Authorize(const OAuthParams& query) {
    bool repeated = false;
    const std::string clientId = Single(query, "client_id", repeated);
    const std::string redirectUri = Single(query, "redirect_uri", repeated);
    const OAuthClient* client = FindClient(clientId);
    // Without a known client and a loopback redirect, nobody can be told: the page says it (§4.1.2.1).
    if (repeated || client == nullptr) {
        return Page(400, "Sign-in refused", "Unknown application (client_id).");
    }
    if (!IsLoopbackRedirect(redirectUri)) {
        return Page(400, "Sign-in refused",
                    "The redirect_uri must be http on 127.0.0.1 or [::1] with a port.");
    }
    const std::string state = Single(query, "state", repeated);
    const std::string responseType = Single(query, "response_type", repeated);
    const std::string challenge = Single(query, "code_challenge", repeated);
    const std::string method = Single(query, "code_challenge_method", repeated);
    const std::string scope = Single(query, "scope", repeated);
    if (repeated) {
        return ErrorRedirect(redirectUri, state, "invalid_request", "A parameter was sent more than once");
    }
    if (responseType != "code") {
        return ErrorRedirect(redirectUri, state, "unsupported_response_type", "Only response_type=code");
    }
    // A SHA-256 digest in base64url is exactly 43 characters, so another length could never match
    // what S256 computes.
    if (method != "S256" || !IsUnreserved(challenge, 43, 43)) {
        return ErrorRedirect(redirectUri, state, "invalid_request",
                             "A code_challenge with method S256 is required");
    }
    if (Single(query, "test_decision", repeated) == "deny") {
        return ErrorRedirect(redirectUri, state, "access_denied", "The user denied the request");
    }
    // Keeps the requested order and drops unknown, declined and repeated scopes:
    // "email,foo,name,name" with test_decline=email grants just "name". An empty result is no
    // error; the code is issued all the same.
    const std::vector<std::string> declined = SplitList(Single(query, "test_decline", repeated));
    std::vector<std::string> granted;
    for (const auto& each : SplitList(scope)) {
        const bool known =
            std::find(std::begin(kKnownScopes), std::end(kKnownScopes), each) != std::end(kKnownScopes);
        const bool refused = std::find(declined.begin(), declined.end(), each) != declined.end();
        if (known && !refused && std::find(granted.begin(), granted.end(), each) == granted.end()) {
            granted.push_back(each);
        }
    }
    const std::string code = RandomSecret();
    {
        std::lock_guard lock(mutex_);
        // The clock runs with mutex_ held, so it must not call back into a method that locks it.
        const int64_t now = clock_();
        // A spent code is remembered as long as the token it gave may live, so that a replay is recognised.
        std::erase_if(codes_, [now, keep = options_.tokenLifetimeSeconds](const auto& entry) {
            return entry.second.expiresAt + keep <= now;
        });
        codes_[Json::Sha256Hex(code)] = Grant{.clientId = clientId,
                                              .redirectUri = redirectUri,
                                              .challenge = challenge,
                                              .scopes = granted,
                                              .expiresAt = now + options_.codeLifetimeSeconds};
    }
    std::vector<std::pair<std::string, std::string>> fields{{"code", code}};
    if (!state.empty()) {
        fields.emplace_back("state", state);
    }
    return Redirect(redirectUri, fields);
}

// Works in three steps: check the form, spend the code, then compare it with the request. The form
// checks come before the lookup, so a request that fails there leaves the code usable; after the
// lookup any failure costs the code.
OAuthAnswer OAuthProvider::Token(const std::string& contentType, const std::string& body) {
    // A prefix test, so that a "; charset=utf-8" after the type is accepted.
    if (!contentType.starts_with("application/x-www-form-urlencoded")) {
        return TokenError(400, "invalid_request", "The body must be application/x-www-form-urlencoded");
    }
    const OAuthParams form = ParseForm(body);
    bool repeated = false;
    const std::string grantType = Single(form, "grant_type", repeated);
    const std::string code = Single(form, "code", repeated);
    const std::string redirectUri = Single(form, "redirect_uri", repeated);
    const std::string clientId = Single(form, "client_id", repeated);
    const std::string verifier = Single(form, "code_verifier", repeated);
    if (repeated) {
        return TokenError(400, "invalid_request", "A parameter was sent more than once");
    }
    if (grantType != "authorization_code") {
        return TokenError(400, "unsupported_grant_type", "Only grant_type=authorization_code");
    }
    if (FindClient(clientId) == nullptr) {
        return TokenError(401, "invalid_client", "Unknown client_id");
    }
    if (code.empty() || !IsUnreserved(verifier, 43, 128)) {
        return TokenError(400, "invalid_request",
                          "code and a code_verifier of 43 to 128 characters are required");
    }
    // Held to the end, so that finding the code unused and marking it used is one step: of two
    // requests with the same code, just one gets tokens.
    std::lock_guard lock(mutex_);
    auto it = codes_.find(Json::Sha256Hex(code));
    if (it == codes_.end()) {
        return TokenError(400, "invalid_grant", "Unknown code");
    }
    Grant& grant = it->second;
    // When the first attempt failed, the hashes are empty and nothing is erased. Clearing them
    // makes a further replay answer the same without touching tokens_.
    if (grant.used) {
        tokens_.erase(grant.tokenHash);  // a replayed code takes back what it gave
        tokens_.erase(grant.idTokenHash);
        grant.tokenHash.clear();
        grant.idTokenHash.clear();
        return TokenError(400, "invalid_grant", "The code was already used");
    }
    grant.used = true;  // whatever follows, this code is spent
    const int64_t now = clock_();
    // The end is exclusive: a code that expires at 1060 works at 1059 and no longer at 1060.
    if (grant.expiresAt <= now) {
        return TokenError(400, "invalid_grant", "The code has expired");
    }
    if (grant.clientId != clientId) {
        return TokenError(400, "invalid_grant", "The code was issued to another client");
    }
    // Compared as exact text, so even an equivalent spelling of the same address is refused.
    if (grant.redirectUri != redirectUri) {
        return TokenError(400, "invalid_grant", "redirect_uri differs from the authorization request");
    }
    if (!Text::ConstantTimeEquals(S256(verifier), grant.challenge)) {
        return TokenError(400, "invalid_grant", "The code_verifier does not match the code_challenge");
    }
    const std::string token = RandomSecret();
    const std::string idToken = RandomSecret();
    // The grant remembers both hashes so that a later replay can find and revoke the tokens.
    grant.tokenHash = Json::Sha256Hex(token);
    grant.idTokenHash = Json::Sha256Hex(idToken);
    std::erase_if(tokens_, [now](const auto& entry) { return entry.second.expiresAt <= now; });
    // FindClient cannot return null here: the id was found above and the client list does not
    // change.
    const SocialNetwork network = FindClient(clientId)->network;
    const int64_t expiresAt = now + options_.tokenLifetimeSeconds;
    // Both tokens share scopes, expiry and network and differ in `use`, which keeps one from being
    // accepted where the other is asked for.
    tokens_[grant.tokenHash] = IssuedToken{
        .scopes = grant.scopes, .expiresAt = expiresAt, .use = TokenUse::Access, .network = network};
    tokens_[grant.idTokenHash] = IssuedToken{
        .scopes = grant.scopes, .expiresAt = expiresAt, .use = TokenUse::Identity, .network = network};
    OAuthAnswer answer;
    answer.body = Ordered{
        {"access_token", token},
        {"token_type", "Bearer"},
        {"expires_in", options_.tokenLifetimeSeconds},
        {"scope", Join(grant.scopes)},
        {"id_token",
         idToken}}.dump();
    answer.headers.emplace_back("Cache-Control", "no-store");
    answer.headers.emplace_back("Pragma", "no-cache");
    return answer;
}

// Answers the same 401 for an unknown, expired or identity token, so the caller cannot tell which
// it was. "Bearer " is 7 characters, hence the length test and the substr.
OAuthAnswer OAuthProvider::Profile(const std::string& authorization, const OAuthParams& query) {
    if (!authorization.starts_with("Bearer ") || authorization.size() <= 7) {
        return ProfileError("A bearer token is required");
    }
    std::vector<std::string> scopes;
    {
        std::lock_guard lock(mutex_);
        auto it = tokens_.find(Json::Sha256Hex(authorization.substr(7)));
        if (it == tokens_.end() || it->second.expiresAt <= clock_() || it->second.use != TokenUse::Access) {
            return ProfileError("The token is unknown, revoked or expired");
        }
        // Copied so that the lock can be released before the answer is built; a reference could
        // dangle once another thread erases the token.
        scopes = it->second.scopes;
    }
    auto has = [&](const char* scope) {
        return std::find(scopes.begin(), scopes.end(), scope) != scopes.end();
    };
    // Without "fields" both are returned, but an empty "fields=" yields an empty list and so the
    // id alone. Names other than these two are ignored.
    auto it = query.find("fields");
    const std::vector<std::string> fields =
        it == query.end() ? std::vector<std::string>{"name", "email"} : SplitList(it->second);
    const OAuthIdentity& who = options_.identity;
    Ordered profile{{"id", who.id}};
    for (const auto& field : fields) {
        if (field == "name") {
            profile["name"] = who.name;
        } else if (field == "email" && has("email")) {
            profile["email"] = who.email;
        }
    }
    OAuthAnswer answer;
    answer.body = profile.dump();
    return answer;
}

// Looks without consuming: the same token verifies again until it expires or is revoked. The id is
// the same for every token, as there is one identity; use and network decide whether it counts as
// proof.
std::optional<std::string> OAuthProvider::VerifyToken(TokenUse use, const std::string& token,
                                                      SocialNetwork network) {
    if (token.empty()) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    auto it = tokens_.find(Json::Sha256Hex(token));
    if (it == tokens_.end() || it->second.expiresAt <= clock_() || it->second.use != use ||
        it->second.network != network) {
        return std::nullopt;
    }
    return options_.identity.id;
}

// Stores nothing and takes no lock, since it reads just the options. Of the four texts, "name" is
// shown even when empty, the others only when given.
OAuthAnswer OAuthProvider::Share(const OAuthParams& query) const {
    auto value = [&](const char* name) {
        auto it = query.find(name);
        return it == query.end() ? std::string() : it->second;
    };
    const OAuthClient* client = FindClient(value("app_id"));
    if (client == nullptr) {
        return Page(400, "Sharing refused", "Unknown application (app_id).");
    }
    std::string message = "Posted to the test feed of " + options_.identity.name + ": " + value("name");
    for (const char* field : {"link", "caption", "picture"}) {
        if (!value(field).empty()) {
            message += std::string(" | ") + field + ": " + value(field);
        }
    }
    return Page(200, "Shared", message);
}

}  // namespace Orvanta::DevServer

/*
 * Builds a process-wide table of text settings on first use and converts its values on each read.
 * The readers go through Lookup, which triggers InitJsonDict and then finds the row through one
 * hash index that spans the default and the SDK rows. An address given to OverrideApiBase is used
 * only if it arrives before that first read, because the build copies it into several rows.
 * GetInt, GetBool and GetFloat tolerate surrounding blanks but throw on text they cannot parse
 * completely, while GetColor falls back to a transparent colour.
 */
#include "app/Config.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "content/Utils.h"
#include "platform/Device.h"

#ifndef ORVANTA_API_URL_BASE
#error "ORVANTA_API_URL_BASE must be defined by the build (see src/app/CMakeLists.txt)"
#endif

namespace Orvanta {
namespace {

// The state behind all the static methods of Config. Once built is true the vectors are not
// changed again, which keeps the positions in index and the pointers returned by Lookup valid.
struct Table {
    bool built = false;
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<std::pair<std::string, std::string>> sdkEntries;
    // Position in `entries`, or entries.size() + position in `sdkEntries`.
    std::unordered_map<std::string, size_t> index;
    // Kept apart from the rows because it is set before they exist; empty means that the compiled
    // address applies.
    std::optional<std::string> apiBaseOverride;
};

// A function-local static is constructed on the first call, so a setting can be read even while
// other files' static objects are still being initialised.
Table& T() {
    static Table table;
    return table;
}

// Returns a view into the caller's text without copying, so the result must not outlive that text.
// Text made only of blanks becomes empty. The casts are needed because std::isspace is undefined
// for negative char values.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())) != 0) {
        s.remove_prefix(1);
    }
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())) != 0) {
        s.remove_suffix(1);
    }
    return s;
}

// Returns null for an unknown key, which lets the readers tell a missing row from a row with empty
// text. The pointer leads into the table itself, so no value is copied here.
const std::string* Lookup(std::string_view key) {
    Config::InitJsonDict();
    const Table& t = T();
    auto it = t.index.find(std::string(key));
    if (it == t.index.end()) {
        return nullptr;
    }
    // Positions past the default rows belong to the SDK rows: with 100 default rows, position 99
    // is the last of them and position 102 is sdkEntries[2].
    return it->second < t.entries.size() ? &t.entries[it->second].second
                                         : &t.sdkEntries[it->second - t.entries.size()].second;
}

}  // namespace

std::string_view Config::CompiledApiBase() {
    return ORVANTA_API_URL_BASE;
}

bool Config::OverrideApiBase(std::string url) {
    Table& t = T();
    // After the build the old address is already part of many rows, so a late override is refused
    // instead of leaving the table half changed.
    if (t.built) {
        return false;
    }
    t.apiBaseOverride = std::move(url);
    return true;
}

void Config::InitJsonDict() {
    Table& t = T();
    if (t.built) {
        return;
    }
    // The SDK rows append paths such as "oauth/token" directly to this text, which is why the
    // address has to end in a slash.
    const std::string apiBase = t.apiBaseOverride.value_or(std::string(CompiledApiBase()));
    // Shared by "androidStorePage" and "otherStorePage", so the two rows stay equal.
    const std::string androidStore = "https://play.google.com/store/apps/developer?id=Orvanta+Stories";
    const std::string buildVersion = Platform::AppFacts{}.version;
    const std::string packageIdentifier = Platform::AppFacts{}.packageIdentifier;
    t.entries = {
        {"apiUrlBase", apiBase},
        {"apiUrlReporting", apiBase},
        {"devMode", "false"},
        {"debugScreen-enabled", "false"},
        {"enableFriendInvite", "false"},
        {"forceShowComment", "false"},
        {"gamePlay-inGameShopping", "false"},
        {"adsInterstitial_android", "4c1f8a2e9d7b3065e1a4c8f2b9d07e35"},
        {"adsInterstitial_ios", "a83e5d1c7f2b9046d8e1a5c3f7b20d94"},
        {"adsRewardedVideo_android", "e29b4f7a1c8d5036b2e9f4a7c1d85b60"},
        {"adsRewardedVideo_ios", "5d7c2e9a4b1f8063c5d2e7a9b4f18c27"},
        {"adsBanner_android", "b6f1a9d3e7c2508a4b6f1d9e3c7a25f8"},
        {"adsBanner_ios", "17e8c4b2a9d6f0357e1c8b4a2d9f60e3"},
        {"retryDelay", "5"},
        {"buildVersion", buildVersion},
        {"appleID", "1487203956"},
        {"termsOfService", "https://www.orvanta-stories.com/terms"},
        {"privacyPolicy", "https://www.orvanta-stories.com/privacy"},
        {"menu_pictures", "false"},
        {"menu_skins", "false"},
        {"menu_events", "true"},
        {"launchChapterOnAppStart", "false"},
        {"rateUsSpendingThreshold", "2000"},
        {"enableGDPR", "false"},
        {"GDPR-enableRefuse", "false"},
        {"enableDressup", "false"},
        {"enableGameplayDressup", "false"},
        {"enableAutoplay", "false"},
        {"enableGamePlayVideo", "false"},
        {"gamePlayVideoTapCount", "30"},
        {"inviteFriendCodeURL", "https://www.orvanta-stories.com/"},
        {"androidStorePage", androidStore},
        {"iOSStorePage", "https://apps.apple.com/developer/orvanta-stories/id1487203901"},
        {"otherStorePage", androidStore},
        {"localizationInStreamingAssets", "2019-08-25 23:20:00"},
        {"assets_expiration_default", "30"},
        {"assets_expiration_days_game_assets", "3"},
        {"assets_expiration_days_ui", "1"},
        {"assets_expiration_days_for_thumbs", "7"},
        {"attribution_appKey", "k7r2m9x4p1qz"},
        {"attribution_chapter_completed", "a1b2c3"},
        {"attribution_dressup_buy_item", "d4e5f6"},
        {"attribution_chapter_start", "g7h8i9"},
        {"attribution_ad_start", "j1k2l3"},
        {"attribution_ad_show_failed", "m4n5o6"},
        {"attribution_ad_chapter_completed", "p7q8r9"},
        {"attribution_ad_chapter_completed_double", "s1t2u3"},
        {"attribution_ad_gift_hard_currency", "v4w5x6"},
        {"attribution_ad_gift_soft_currency", "y7z8a9"},
        {"attribution_active_user", "b1c2d3"},
        {"pushAppId", "5f2c8e1a-9b4d-4c7e-a3f6-0d8b2e7c1a95"},
        {"ui-popupTitleFontSize", "50"},
        {"gamePlay-textTyperEnabled", "true"},
        {"gamePlay-textBubbleFadeIn", "0.0025"},
        {"gamePlay-textBubbleFadeOut", "0.0012"},
        {"gamePlay-typingSpeed", "0"},
        {"gamePlay-inputDialogOKButton", "FFFFFF"},
        {"gamePlay-smsIn-labelHeader", "808080"},
        {"gamePlay-smsOut-labelHeader", "2B9BE0"},
        {"gamePlay-answer-background", "870E0E"},
        {"gamePlay-paidAnswer-background", "ea8800"},
        {"gamePlay-labelMe", "true"},
        {"gamePlay-roundedBubbles", "false"},
        {"gamePlay-headerTextSkewAngles", "0"},
        {"gamePlay-animationsEnable", "true"},
        {"gamePlay-localSaveGame", "true"},
        {"gamePlay-bubbleFontSize", "60"},
        {"gamePlay-tapDelayOnUser", "0.2"},
        {"gamePlay-tapDelayOnCollection", "0.5"},
        {"gamePlay-avatarsInSmsMode", "true"},
        {"gamePlay-cameraZoomIn", "true"},
        {"gamePlay-npcScaleFactor", "0.72"},
        {"gamePlay-disableNoSpeakCharacters", "false"},
        {"gamePlay-npcEnterRight", "false"},
        {"ratingScreen-enableComments", "true"},
        {"ui-tapBarIconColor", "bcbcbc"},
        {"ui-tapBarIconColorSelected", "FF0000"},
        {"ui-tapBarBorderColor", "EBEDF2"},
        {"ui-topBarFontColor", "FFFFFF"},
        {"ui-topBarIconColor", "bcbcbc"},
        {"ui-topBarColor", "004C68"},
        {"ui-logoColor", "B2CBFF"},
        {"ui-panelContentBg", "FAFAFA"},
        {"ui-btnBgColor", "FFFFFF"},
        {"ui-color", "FF9200"},
        {"ui-greyScale", "DDDDDD"},
        {"ui-homescreenBtnColor", "FFFFFF"},
        {"ui-categoryTitleColor", "676767"},
        {"ui-bgcolor", "FFFFFF"},
        {"ui-titleTextColor", "555555"},
        {"ui-underlineColor", "CCCCCC"},
    };
    // Settings of the platform SDKs of this build. Social login: the sign-in providers are OAuth 2.0
    // authorisation servers (authorisation page, token endpoint, graph or profile address) whose client ids
    // are public; by default they are the reference server's test provider beside the game API, and a build
    // that signs in with the real networks sets their addresses and ids here. Review: the store page the
    // desktop opens when the player agrees to rate the game.
    t.sdkEntries = {
        {"fbAppId", "824613579024681"},
        {"fbAuthorizeUrl", apiBase + "oauth/authorize"},
        {"fbTokenUrl", apiBase + "oauth/token"},
        {"fbGraphUrl", apiBase + "oauth"},
        {"fbShareUrl", apiBase + "oauth/share"},
        {"appleServiceId", "com.orvanta.stories.signin"},
        {"appleAuthorizeUrl", apiBase + "oauth/authorize"},
        {"appleTokenUrl", apiBase + "oauth/token"},
        {"appleProfileUrl", apiBase + "oauth/me"},
        {"socialLoginTimeout", "300"},
        {"reviewStorePage", "https://play.google.com/store/apps/details?id=" + packageIdentifier},
    };
    // Together with the assignments above, which replace whole vectors, this lets a build that was
    // interrupted by an exception start again from nothing.
    t.index.clear();
    for (size_t i = 0; i < t.entries.size(); ++i) {
        // emplace leaves an existing key alone, so if a key stood twice in the table, the index
        // would lead to its first row, while Entries would still list both.
        t.index.emplace(t.entries[i].first, i);
    }
    for (size_t i = 0; i < t.sdkEntries.size(); ++i) {
        // A key of the default table keeps its row; no SDK setting may shadow it.
        t.index.emplace(t.sdkEntries[i].first, t.entries.size() + i);
    }
    // Set last, so that an exception during the build, such as a failed allocation, leaves the
    // flag false and the next read builds again.
    t.built = true;
}

// The reference points into the static table and stays valid after the call. It covers the default
// rows only; SdkEntries gives the others.
const std::vector<std::pair<std::string, std::string>>& Config::Entries() {
    InitJsonDict();
    return T().entries;
}

const std::vector<std::pair<std::string, std::string>>& Config::SdkEntries() {
    InitJsonDict();
    return T().sdkEntries;
}

// Returns the text as stored, without trimming. A missing key and a key with empty text give the
// same result here.
std::string Config::GetString(std::string_view key) {
    const std::string* v = Lookup(key);
    return v == nullptr ? std::string() : *v;
}

int Config::GetInt(std::string_view key) {
    const std::string* v = Lookup(key);
    if (v == nullptr) {
        return 0;
    }
    std::string_view text = Trim(*v);
    // std::from_chars does not accept a leading plus sign, so it is removed first: " +30 " is
    // trimmed to "+30", then cut to "30", and gives 30.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    int out = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // The end pointer must reach the end of the text, otherwise a valid beginning would pass:
    // "0.72" stops at the point after reading 0 and throws. A number too large for int throws as
    // well, through ec.
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) {
        throw FormatError("Config value of \"" + std::string(key) + "\" is not an integer: \"" + *v + "\"");
    }
    return out;
}

bool Config::GetBool(std::string_view key) {
    const std::string* v = Lookup(key);
    if (v == nullptr) {
        return false;
    }
    // Case and surrounding blanks do not matter, so " True " reads as true. Other spellings, "1"
    // and "yes" among them, reach the throw below.
    std::string lower = Helpers::Utils::ToLowerAscii(Trim(*v));
    if (lower == "true") {
        return true;
    }
    if (lower == "false") {
        return false;
    }
    throw FormatError("Config value of \"" + std::string(key) + "\" is not a boolean: \"" + *v + "\"");
}

float Config::GetFloat(std::string_view key) {
    const std::string* v = Lookup(key);
    if (v == nullptr) {
        return 0.0F;
    }
    std::string_view text = Trim(*v);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    float out = 0;
    // from_chars ignores the process locale: "." is always the decimal point.
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // As in GetInt, the whole text must be consumed: "0.2" gives 0.2F, while "0,2" stops at the
    // comma and throws.
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) {
        throw FormatError("Config value of \"" + std::string(key) + "\" is not a number: \"" + *v + "\"");
    }
    return out;
}

Engine::Color Config::GetColor(std::string_view key) {
    std::string text = GetString(key);
    // Stored colours have no "#", so "FF9200" becomes "#FF9200" before parsing, and text that
    // already has the sign is left as it is. The empty test comes first because front() on an
    // empty string is undefined.
    if (text.empty() || text.front() != '#') {
        text.insert(text.begin(), '#');
    }
    // Alpha 0 makes the fallback invisible, so a mistyped colour shows up as a missing element and
    // not as an exception.
    return Helpers::Utils::TryParseHtmlColor(text).value_or(Engine::Color{0, 0, 0, 0});
}

}  // namespace Orvanta

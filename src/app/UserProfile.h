#pragma once
// The current player: a copy of the server's user record plus the access token.

#include <optional>
#include <string>

#include "app/CurrencyType.h"
#include "json/Record.h"

namespace Orvanta {

struct UserProfile {
    int UserID = 0;
    std::optional<std::string> UDID;
    std::optional<std::string> FacebookID;
    std::optional<std::string> AppleID;
    std::optional<std::string> AuthToken;  // bearer token for the server; never logged (see ToString)
    std::optional<std::string> Username;
    std::optional<std::string> Email;
    std::optional<std::string> Picture;
    bool IsEmailEnabled = false;
    bool IsNotificationsEnabled = false;
    bool IsAppRated = false;
    int SoftCurrency = 0;
    int HardCurrency = 0;
    int LanguageID = 0;
    std::optional<std::string> ShareCode;
    bool isGDPREnabled = false;

    int Balance(CurrencyType type) const { return type == CurrencyType::HARD ? HardCurrency : SoftCurrency; }
    void SetBalance(CurrencyType type, int amount) {
        (type == CurrencyType::HARD ? HardCurrency : SoftCurrency) = amount;
    }

    // The profile as JSON with these field names. The token is replaced by its fingerprint (TokenTag), so
    // the text is safe to log.
    std::string ToString() const;
};
ORVANTA_RECORD(UserProfile, UserID, UDID, FacebookID, AppleID, AuthToken, Username, Email, Picture,
               IsEmailEnabled, IsNotificationsEnabled, IsAppRated, SoftCurrency, HardCurrency, LanguageID,
               ShareCode, isGDPREnabled)

// A short fingerprint of a token: the first 8 hexadecimal digits of its SHA-256. Enough to tell two
// tokens apart in reports and logs, useless as a credential.
std::string TokenTag(std::string_view token);

}  // namespace Orvanta

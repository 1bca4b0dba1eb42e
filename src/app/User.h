/*
 * Holds the user members of a server answer under their JSON names. GameData writes the record
 * back to JSON and copies it into the profile by those names, so a member renamed here has to be
 * renamed in CopyUser too. Only part of the members reaches the profile; the country, birth date
 * and platform, for example, do not.
 */
#pragma once
// The server's user record, met in several payloads (log-in, links, rewards, saves). Header-only.

#include <optional>
#include <string>

#include "json/Record.h"

namespace Orvanta::Api {

struct User {
    int id = 0;
    std::optional<std::string> username;
    std::optional<std::string> udid;
    std::optional<std::string> facebook_id;
    std::optional<std::string> apple_id;
    std::optional<std::string> email;
    std::optional<std::string> picture;
    std::optional<std::string> share_code;
    int guests_step = 0;
    int email_enabled = 0;          // 1 = yes
    int notifications_enabled = 0;  // 1 = yes
    int gdpr_enabled = 0;           // 1 = yes
    int app_rated = 0;              // 1 = yes
    int soft_currency = 0;
    int hard_currency = 0;
    // This and the next two members stay raw JSON, and the copy into the profile does not read
    // them.
    Json::Ordered rewards;
    Json::Ordered app_infos;
    Json::Ordered os_infos;
    std::optional<std::string> platform;
    std::optional<std::string> app_version;
    int language_id = 0;
    int country_id = 0;
    std::optional<std::string> country_code;
    int consent = 0;
    std::optional<std::string> birth_date;
    std::optional<std::string> gender;
    std::optional<std::string> deleted_at;
};
ORVANTA_RECORD(User, id, username, udid, facebook_id, apple_id, email, picture, share_code, guests_step,
               email_enabled, notifications_enabled, gdpr_enabled, app_rated, soft_currency, hard_currency,
               rewards, app_infos, os_infos, platform, app_version, language_id, country_id, country_code,
               consent, birth_date, gender, deleted_at)

}  // namespace Orvanta::Api

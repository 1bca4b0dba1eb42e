#pragma once
// Request bodies of the game server's endpoints. Records are written with every declared field in this
// order, set or not (unset text as ""); the ad-hoc bodies hold exactly the keys their builders write.

#include <string>
#include <vector>

#include "json/Record.h"

namespace Orvanta::Api {

namespace LinkAccountResponse {

struct AssignFbInputParams {
    std::string facebook_id;
    std::string email;
    std::string username;
    int language_id = 0;
    std::string platform;
    std::string access_token;  // the social network's proof of facebook_id; a secret
};
ORVANTA_RECORD(AssignFbInputParams, facebook_id, email, username, language_id, platform, access_token)

struct LoginAppleInputParams {
    std::string apple_id;
    std::string email;
    std::string name;
    std::string identity_token;
    std::string auth_code;
    int language_id = 0;
    std::string platform;
};
ORVANTA_RECORD(LoginAppleInputParams, apple_id, email, name, identity_token, auth_code, language_id, platform)

struct LoginEmailInputParams {
    std::string facebook_id;  // the current user's social-network id, "" when none
    std::string email;
    std::string password;
};
ORVANTA_RECORD(LoginEmailInputParams, facebook_id, email, password)

}  // namespace LinkAccountResponse

namespace LoginResponse {

struct InputParams {
    std::string platform;
};
ORVANTA_RECORD(InputParams, platform)

struct ChangeLanguageInputParams : InputParams {
    std::string language_id;  // the language id as decimal text
    std::string locale_code;
};
ORVANTA_RECORD(ChangeLanguageInputParams, platform, language_id, locale_code)

}  // namespace LoginResponse

// Ad-hoc bodies, with exactly the keys the server reads.
namespace Bodies {

struct SupportRequest {
    std::string category_id;
    std::string email;
    int user_id = 0;
    std::string message;
    std::string name;
    std::string app_version;
    std::string bundle_version;
};
// {"category_id","email","user_id","message","name","infos":{"app_version","bundle_version"},"data":{}}
Json::Ordered Support(const SupportRequest& request);
Json::Ordered UnlockCollection(const std::string& mediaToken);  // {"token"}
// {"chapter","sequence","plan","choice","price"}
Json::Ordered UnlockChoice(const std::string& chapter, int sequence, int plan, int choice, int price);
Json::Ordered UnlockWearItem(int itemId);  // {"item_id"}
struct WornItem {
    int id = 0;
    std::string variant;
};
// {"items_id":[{"id","variant"}],"options": the options value of the first wardrobe choice}
Json::Ordered SaveWearedItems(const std::vector<WornItem>& items, const Json::Ordered& options);
Json::Ordered ReportError(const std::string& message);  // {"message"}

}  // namespace Bodies

}  // namespace Orvanta::Api

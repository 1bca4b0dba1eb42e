/*
 * Compares the addresses built by RestApi and the JSON text of the request bodies with literals,
 * so a changed path, field name or field order fails a test. Nothing is sent: each test fills a
 * table with produced and expected strings and loops over it. The base addresses come from Config,
 * so only the parts after them are fixed here.
 */
#include <gtest/gtest.h>

#include "app/AppData.h"
#include "app/Config.h"
#include "server/Requests.h"
#include "server/RestApi.h"

namespace Orvanta::Api {
namespace {

// Arguments go into the path in the order given: PutAPI_RestartChapter(12, 345) ends in
// story/12/chapters/345/restart. An id such as 1234567 is written without separators. Wear items
// are unlocked under games/, unlike choices and media, which are under story/.
TEST(RestApi, EveryEndpointAddress) {
    // The path is appended directly, so the configured base has to bring its own trailing slash.
    const std::string base = Config::GetString("apiUrlBase");
    struct Case {
        std::string address;
        std::string path;
    } cases[] = {
        {RestApi::PostAPI_Auth(), "auth/join"},
        {RestApi::PutAPI_AssignFB(), "users/current/assign/fb"},
        {RestApi::PutAPI_LoginApple(), "users/current/assign/apple"},
        {RestApi::PutAPI_AssignEmail(), "users/current/assign"},
        {RestApi::PutAPI_UserCurrentLanguageChanged(), "users/current/language"},
        {RestApi::DeleteAPI_RemoveAccount(), "users/current/remove"},
        {RestApi::PostAPI_ReportSupport(), "support/conversations"},
        {RestApi::PutAPI_StartStory(12), "story/12/play"},
        {RestApi::PutAPI_RestartStory(12), "story/12/restart"},
        {RestApi::PutAPI_RestartChapter(12, 345), "story/12/chapters/345/restart"},
        {RestApi::PutAPI_SaveStory(12, 1), "story/12/save?leave=1"},
        {RestApi::PutAPI_SaveStory(1234567, 0), "story/1234567/save?leave=0"},
        {RestApi::PostAPI_UnlockCollection(12, 345), "story/12/chapters/345/unlock/media"},
        {RestApi::PutAPI_UnlockChoice(12, 345), "story/12/chapters/345/unlock/choice"},
        {RestApi::PutAPI_UnlockWearItem(12, 345), "games/12/chapters/345/unlock/wear"},
        {RestApi::PutAPI_SaveWearedItems(), "store/me/1"},
        {RestApi::GetAPI_RewardedBackFill(), "ad/rewarded/backfill?os=android"},
        {RestApi::PostAPI_DailyReward(), "rewards/store/daily"},
        {RestApi::PostAPI_VideoReward(), "rewards/store/video"},
        {RestApi::GetAPI_Notification("n-7"), "notification/open/n-7"},
        {RestApi::GetAPI_DownloadLocalizationJson("fr-FR"), "translations/i18n/files/fr-FR"},
        {RestApi::ActionUrl("events/open?x=1"), "events/open?x=1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.address, base + c.path);
    }
    // Error reports have a base address of their own, so they are compared outside the table.
    EXPECT_EQ(RestApi::PostAPI_ReportError(), Config::GetString("apiUrlReporting") + "logs/track/critical");
    EXPECT_EQ(RestApi::GetPlatform(), "android");
}

// The bodies are compared as text because a comparison of parsed objects could overlook the order
// of the fields. Fields that were not set are still written, text as "" and numbers as 0.
TEST(RestApi, RequestBodiesHoldEveryFieldInOrder) {
    LinkAccountResponse::AssignFbInputParams fb;
    fb.language_id = 2;
    LinkAccountResponse::LoginAppleInputParams apple;
    apple.apple_id = "a";
    LinkAccountResponse::LoginEmailInputParams email;
    email.email = "e@x";
    // Here language_id is text and comes out as "3" in quotes, while in the fb record it is a
    // number and comes out as 2.
    LoginResponse::ChangeLanguageInputParams language;
    language.platform = "android";
    language.language_id = "3";
    language.locale_code = "de-DE";
    // Some bodies differ in shape from their input. Support moves app_version and bundle_version
    // into "infos" and adds an empty "data" object. SaveWearedItems turns each pair into an
    // object, {1, "red"} into {"id":1,"variant":"red"}, and writes the options as given.
    struct Case {
        std::string written;
        std::string expected;
    } cases[] = {
        {Json::WriteText(AppData::InputParams{}),
         R"({"udid":"","language_id":0,"platform":"","gameId":"","adjust_id":"","app_version":""})"},
        {Json::WriteText(fb),
         R"({"facebook_id":"","email":"","username":"","language_id":2,"platform":"","access_token":""})"},
        {Json::WriteText(apple),
         R"({"apple_id":"a","email":"","name":"","identity_token":"","auth_code":"","language_id":0,"platform":""})"},
        {Json::WriteText(email), R"({"facebook_id":"","email":"e@x","password":""})"},
        {Json::WriteText(language), R"({"platform":"android","language_id":"3","locale_code":"de-DE"})"},
        {Bodies::Support({.category_id = "2",
                          .email = "e",
                          .user_id = 9,
                          .message = "m",
                          .name = "n",
                          .app_version = "1.0",
                          .bundle_version = "7"})
             .dump(),
         R"({"category_id":"2","email":"e","user_id":9,"message":"m","name":"n","infos":{"app_version":"1.0","bundle_version":"7"},"data":{}})"},
        {Bodies::UnlockCollection("mt").dump(), R"({"token":"mt"})"},
        {Bodies::UnlockChoice("ch-1", 2, 3, 4, 50).dump(),
         R"({"chapter":"ch-1","sequence":2,"plan":3,"choice":4,"price":50})"},
        {Bodies::UnlockWearItem(11).dump(), R"({"item_id":11})"},
        {Bodies::SaveWearedItems({{1, "red"}, {2, ""}}, Json::Ordered::parse(R"({"o":1})")).dump(),
         R"({"items_id":[{"id":1,"variant":"red"},{"id":2,"variant":""}],"options":{"o":1}})"},
        {Bodies::ReportError("x").dump(), R"({"message":"x"})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.written, c.expected);
    }
}

}  // namespace
}  // namespace Orvanta::Api

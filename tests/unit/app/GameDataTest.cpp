/*
 * Tests the game's session state: the start counter kept in the settings, the user with the
 * authorization map built from the token, and the cached payload of the join answer. GameData gets
 * its services from the fixture, which uses real settings and data folders and records error
 * reports and restarts. The last test covers ActionEvents on its own; its listeners are shared by
 * the whole process, so each test that adds some has to leave none behind.
 */
#include <gtest/gtest.h>

#include "support/TempFolder.h"
#include "app/ActionEvents.h"
#include "app/GameData.h"
#include "json/Log.h"
#include "platform/DataFolder.h"
#include "platform/Settings.h"

namespace Orvanta {
namespace {

class GameDataTest : public ::testing::Test {
protected:
    // Listeners capture local variables of a test by reference. One that outlived its test would
    // write to a variable that no longer exists on the next raise.
    void TearDown() override { ActionEvents::ClearAll(); }

    // Each call acts as one more start of the app over the same settings. The callbacks capture
    // the fixture, so the result must not outlive the test.
    GameData Make() {
        return GameData(
            GameDataServices{.settings = &settings,
                             .dataFolder = &data,
                             .reportError = [this](const std::string& t) { reports.push_back(t); },
                             .restartStartUp = [this] { ++restarts; }});
    }

    // Declared first because `settings` and `data` below are built from its path.
    Testing::TempFolder folder;
    Platform::Settings settings{folder.Path() / "settings"};
    Platform::DataFolder data{folder.Path() / "data"};
    std::vector<std::string> reports;
    int restarts = 0;
};

TEST_F(GameDataTest, EveryStartIsCounted) {
    {
        GameData first = Make();
        EXPECT_EQ(first.DataPersistent.AppStartCount(), 1);
        // The key is checked by its literal name, since a renamed key would start counting from 1
        // again on devices that already hold a value.
        EXPECT_EQ(settings.GetInt("_playload_user_app_start_count"), 1);
        first.DataPersistent.SetDefaultUserFirstname("Ada");
    }
    // A fresh Settings object over the same path has to read from the disk, so the 2 and "Ada"
    // below prove that the first start was written and not only held in memory.
    Platform::Settings reopened(folder.Path() / "settings");
    GameData second(GameDataServices{.settings = &reopened, .dataFolder = &data});
    EXPECT_EQ(second.DataPersistent.AppStartCount(), 2);
    EXPECT_EQ(second.DataPersistent.DefaultUserFirstname(), "Ada");
    EXPECT_FALSE(second.User.has_value());
    EXPECT_FALSE(second.appData.has_value());
}

TEST_F(GameDataTest, AuthorizationMapIsCachedUntilForced) {
    GameData game = Make();
    game.User.emplace();
    game.User->AuthToken = "first";
    auto a = game.BuildAuthDict(false);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->at("Authorization"), "Bearer first");
    game.User->AuthToken = "second";
    // The map is built once and kept, so a changed token is not seen until the caller forces a
    // rebuild. Code that replaces the token has to pass true once.
    EXPECT_EQ(game.BuildAuthDict(false)->at("Authorization"), "Bearer first");
    EXPECT_EQ(game.BuildAuthDict(true)->at("Authorization"), "Bearer second");
    // A rebuild replaces the entry and does not add a second one.
    EXPECT_EQ(game.BuildAuthDict(true)->size(), 1U);
}

TEST_F(GameDataTest, NoUserReportsRelogsAndSendsWithoutAuthorization) {
    GameData game = Make();
    int logouts = 0;
    // The reference to `logouts` is dropped by ClearAll in TearDown.
    ActionEvents::OnLogoutPlayer.Add([&] { ++logouts; });
    // Has to exist before the call below, or the error is logged with nobody collecting it.
    Log::Capture log;
    EXPECT_FALSE(game.BuildAuthDict(false).has_value());
    EXPECT_TRUE(log.Contains(Log::Level::Error,
                             "User is null at the time of BuildAuthDict, relog user. \n - Stack Trace = "));
    ASSERT_EQ(reports.size(), 1U);
    // Only the start is compared, because the stack trace that follows differs between builds.
    EXPECT_TRUE(
        reports[0].starts_with("User is null at the time of BuildAuthDict, relog user. \n - Stack Trace = "));
    EXPECT_EQ(logouts, 1);
    EXPECT_EQ(restarts, 1);
}

// IsAuthTokenOK asks only whether a token is set, while IsUserLoggedIn also wants it to hold text.
// A user without any token fails both.
TEST_F(GameDataTest, EmptyTokenIsPresentButNotLoggedIn) {
    GameData game = Make();
    EXPECT_FALSE(game.IsAuthTokenOK());
    EXPECT_FALSE(game.IsUserLoggedIn());
    game.User.emplace();
    EXPECT_FALSE(game.IsAuthTokenOK());
    game.User->AuthToken = "";
    EXPECT_TRUE(game.IsAuthTokenOK());
    EXPECT_FALSE(game.IsUserLoggedIn());
    game.User->AuthToken = "t";
    EXPECT_TRUE(game.IsUserLoggedIn());
}

TEST_F(GameDataTest, UserStatsCopyTheFifteenKeysAndKeepTheToken) {
    GameData game = Make();
    // The cast picks the overload that takes a JSON pointer; the other one takes an optional
    // Api::User. A null pointer must not create a user.
    game.UpdateUserStats(static_cast<const Json::Value*>(nullptr));
    EXPECT_FALSE(game.User.has_value());

    // Ids and flags come as text or as numbers: "42" reads as 42, and "1" counts as set for
    // app_rated. "soft_currency" is left out and apple_id is null, to show how each reads.
    auto user = Json::Value::parse(R"({"id":"42","udid":"d-1","facebook_id":"fb","apple_id":null,
        "username":"Ada","email":"a@b.c","picture":"p.png","email_enabled":2,"notifications_enabled":1,
        "app_rated":"1","hard_currency":7,"language_id":3,"share_code":"XYZ","gdpr_enabled":1})");
    game.UpdateUserStats(&user);
    ASSERT_TRUE(game.User);
    const UserProfile& u = *game.User;
    EXPECT_EQ(u.UserID, 42);
    EXPECT_EQ(u.UDID, "d-1");
    EXPECT_EQ(u.FacebookID, "fb");
    // A JSON null leaves the optional empty and does not turn into text.
    EXPECT_FALSE(u.AppleID.has_value());
    EXPECT_FALSE(u.IsEmailEnabled);  // only 1 counts
    EXPECT_TRUE(u.IsNotificationsEnabled);
    EXPECT_TRUE(u.IsAppRated);
    EXPECT_EQ(u.SoftCurrency, 0);  // missing
    EXPECT_EQ(u.HardCurrency, 7);
    EXPECT_EQ(u.Balance(CurrencyType::HARD), 7);
    EXPECT_EQ(u.LanguageID, 3);
    EXPECT_EQ(u.ShareCode, "XYZ");
    EXPECT_TRUE(u.isGDPREnabled);

    game.User->AuthToken = "keep-me";
    Api::User typed;
    typed.id = 5;
    typed.soft_currency = 100;
    // The typed overload replaces the profile as a whole: Username was "Ada" and becomes empty
    // because the new record has none. Only the token is carried over, since otherwise each stats
    // update would log the player out.
    game.UpdateUserStats(std::optional<Api::User>(typed));
    EXPECT_EQ(game.User->UserID, 5);
    EXPECT_EQ(game.User->SoftCurrency, 100);
    EXPECT_FALSE(game.User->Username.has_value());
    EXPECT_EQ(game.User->AuthToken, "keep-me");
}

TEST_F(GameDataTest, ProfileTextNamesTheFieldsButNotTheToken) {
    UserProfile u;
    u.UserID = 9;
    u.AuthToken = "secret-bearer-token";
    std::string text = u.ToString();
    EXPECT_NE(text.find("\"UserID\":9"), std::string::npos);
    EXPECT_EQ(text.find("secret-bearer-token"), std::string::npos);
    // The text shows an eight-character tag in place of the token, so logs can tell two tokens
    // apart without giving either away.
    EXPECT_NE(text.find(TokenTag("secret-bearer-token")), std::string::npos);
    EXPECT_EQ(TokenTag("secret-bearer-token").size(), 8U);
}

TEST_F(GameDataTest, CacheAppDataKeepsThePayload) {
    GameData game = Make();
    // An empty answer leaves the cache as it was, here still unset.
    game.CacheAppData(std::nullopt);
    EXPECT_FALSE(game.appData);
    auto root = Json::Read<AppData::RootObject>(Json::Value::parse(R"({"payload":{"token":"t"}})"));
    game.CacheAppData(root);
    ASSERT_TRUE(game.appData);
    EXPECT_EQ(game.appData->token, "t");
}

// Runs without the fixture, so no TearDown clears the listeners, and the ClearAll near the end is
// needed as cleanup as well as being tested.
TEST(ActionEvents, ListenersRunInOrderOfSubscription) {
    std::string calls;
    ActionEvents::CurrencyAmountUpdated();  // no listener: nothing happens
    auto a = ActionEvents::OnCurrencyAmountUpdated.Add([&] { calls += "a"; });
    // This listener subscribes another one while the event is being raised. The list grows during
    // the loop, and the newcomer waits for the next raise: the result is "ab" and not "ablate".
    ActionEvents::OnCurrencyAmountUpdated.Add([&] {
        calls += "b";
        ActionEvents::OnCurrencyAmountUpdated.Add([&] { calls += "late"; });  // from the next raise on
    });
    ActionEvents::CurrencyAmountUpdated();
    EXPECT_EQ(calls, "ab");
    // Add returns a handle that works for one removal; the second attempt finds nothing and
    // returns false.
    EXPECT_TRUE(ActionEvents::OnCurrencyAmountUpdated.Remove(a));
    EXPECT_FALSE(ActionEvents::OnCurrencyAmountUpdated.Remove(a));
    calls.clear();
    // The second listener and the late one are still subscribed here, so `calls` would fill up if
    // the events shared one list.
    ActionEvents::LogoutPlayer();  // another event
    EXPECT_EQ(calls, "");
    ActionEvents::ClearAll();
    ActionEvents::CurrencyAmountUpdated();
    EXPECT_EQ(calls, "");
}

}  // namespace
}  // namespace Orvanta

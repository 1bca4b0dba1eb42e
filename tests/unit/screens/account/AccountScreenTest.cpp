// The account screen from its layout: which link offers show, the e-mail entry with its checks before
// sending, the links' answers (success, the server's refusals, the generic failure), the social sign-ins
// cancelled or refused, and the account deletion (declined, failing, succeeding).

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/ActionEvents.h"
#include "app/UserProfile.h"
#include "content/ContentHost.h"
#include "engine/layout/LayoutLoader.h"
#include "json/Json.h"
#include "platform/DataFolder.h"
#include "platform/Settings.h"
#include "platform/http/FakeClient.h"
#include "screens/ScreensComponents.h"
#include "screens/account/AccountScreen.h"
#include "server/ClientServerManager.h"
#include "server/RestApi.h"
#include "ui/DynamicButtons.h"
#include "ui/UiComponents.h"
#include "unit/content/ContentHostFixture.h"
#include "unit/screens/ScreenHostFixture.h"
#include "unit/ui/UiFixture.h"

namespace Orvanta::Screens {
namespace {

using Engine::SceneObject;
using Engine::World;
namespace Http = Platform::Http;

// Builds the body of a successful link answer. `user` is spliced in as raw JSON, so it must be a
// complete object, while `code` lands between quotes and may hold no quote itself. The code
// doubles as a dictionary key: EMAIL_SIGNIN_SUCCESS ends up in the box as "Saved with your
// e-mail".
std::string LinkSuccess(const std::string& code, const std::string& user) {
    return R"({"status": "ok", "payload": {"message": {"code": ")" + code +
           R"(", "message": "linked"}, "data": {"user": )" + user + R"(, "token": "new-t0k"}}})";
}
// Builds the error body, where the code sits in a list under `errors` instead of under `payload`.
// The code is not escaped, so it has to be plain text.
std::string Refusal(const std::string& code) {
    return R"({"status": "error", "errors": {"messages": [{"code": ")" + code + R"(", "message": "no"}]}})";
}

// Runs the real screen against hooks that only record what was asked of them. The hooks count
// their calls or keep the callbacks, so a test can tell what happens when an answer arrives from
// what happens after the player presses OK.
class AccountScreenTest : public Testing::ScreenHostTest {
protected:
    void SetUp() override {
        SetUpHost("orvanta-account");
        // Polling in this phase lets scripted answers arrive while the world runs its frames,
        // which is what Settle waits for.
        World::AddPhaseHook(Engine::Phase::HttpCompletions, [this] { http.Poll(); });
        Api::ClientServerManager::Instance().Setup({.http = &http});
        UI::RegisterUiComponents();
        RegisterScreenComponents();
        Engine::LayoutLoader::SetAssetsRoot(ORVANTA_TEST_ASSETS_DIR);
        // Only these keys have texts. A key left out is shown as itself, and tests rely on that
        // for SETTINGS_ACCOUNT, DELETE_WARNING_TITLE and ERROR_NOT_IN_THE_DICTIONARY.
        dictionary.insert({{"FB_SIGNIN_SUCCESS_TITLE", "Facebook linked"},
                           {"FB_SIGNIN_SUCCESS", "Saved with Facebook"},
                           {"EMAIL_SIGNIN_SUCCESS_TITLE", "E-mail linked"},
                           {"EMAIL_SIGNIN_SUCCESS", "Saved with your e-mail"},
                           {"ERROR_EMAIL_SIGNIN_TITLE", "E-mail sign-in failed"},
                           {"ERROR_EMAIL_SIGNIN", "Could not link the e-mail"},
                           {"ERROR_FB_SIGNIN_TITLE", "Facebook sign-in failed"},
                           {"ERROR_FB_SIGNIN", "Could not link Facebook"},
                           {"ERROR_APPLE_SIGNIN_TITLE", "Apple sign-in failed"},
                           {"ERROR_APPLE_SIGNIN", "Could not link Apple"},
                           {"ERROR_EMAIL_INVALID", "Bad address"},
                           {"ERROR_PASSWORD_TOO_SHORT", "Password too short"},
                           {"ERROR_EMAIL_TAKEN", "Address taken"},
                           {"ACC_REMOVE_SUCCESS", "Account deleted"}});

        profile.UserID = 7;
        profile.AuthToken = "t0k";
        // The connections are global, so they are emptied first to keep a hook of an earlier test
        // from staying in place.
        AccountConnections() = {};
        AccountConnections().currentUser = [this] { return &profile; };
        // The header is fixed and does not follow `profile.AuthToken`; it stays "Bearer t0k" even
        // after a link has stored "new-t0k".
        AccountConnections().authorization = [] {
            return std::optional(AccountHooks::HeaderMap{{"Authorization", "Bearer t0k"}});
        };
        // Copies just the two ids that the link tests change. Without a user the ids stay as they
        // are, but the token is overwritten in either case, even by an empty one.
        AccountConnections().refreshUser = [this](const std::optional<Api::User>& user,
                                                  const std::optional<std::string>& token) {
            ++refreshes;
            if (user) {
                profile.FacebookID = user->facebook_id;
                profile.Email = user->email;
            }
            profile.AuthToken = token;
        };
        AccountConnections().relogUser = [this] { ++relogs; };
        AccountConnections().restartAsNewPlayer = [this] { ++restarts; };
        // Keeps both callbacks instead of answering, so the test decides when the sign-in ends and
        // how. A second click replaces the pair of the first.
        AccountConnections().facebookLogin = [this](auto loaded, SocialError failed) {
            facebookLoaded = std::move(loaded);
            facebookFailed = std::move(failed);
        };

        MakeBlocker();
        box = MakeMessageBox();
        home = MakeScreen("Home");
        // Home lies at the bottom of the stack, so a test can recognise that the account screen
        // has closed by finding Home on top again.
        UI::BackStackManager::Instance().PushScene(home, false);
        std::string error;
        // A fatal failure here makes the test framework skip the test body, so no test runs with a
        // null `screen`.
        ASSERT_TRUE(LoadAccountScreen(error)) << error;
        screen = LoginScreen::Instance();
        ASSERT_NE(screen, nullptr);
    }
    void TearDown() override {
        // The hooks capture this fixture, so they are dropped before the base class takes the host
        // apart.
        AccountConnections() = {};
        ScreenHostTest::TearDown();
    }

    void Open() {
        OpenAccountScreen();
        World::RunFor(0.5);
    }
    // Runs the world until no request is in flight. The limit of 120 is generous because a request
    // without an answer is tried several times before it is given up. The two extra frames let the
    // screen react to the last answer.
    void Settle() {
        World::RunUntil([] { return Api::ClientServerManager::Instance().InFlight() == 0; }, 120.0);
        World::RunFrames(2);
    }
    // Opens the entry panel through its click handler, as a player would, and then replaces
    // whatever an earlier round left in the fields. Nothing is sent yet; the test presses Continue
    // itself.
    void TypeEmail(const std::string& email, const std::string& password) {
        screen->OnLinkWithEmailClickEvent();
        screen->inputEmail->SetText(email);
        screen->inputPassword->SetText(password);
    }
    bool BoxOpen() const { return box->PopupState(); }
    std::string BoxTitle() const { return box->txtTitle->GetText(); }
    std::string BoxText() const { return box->txtMessage->GetText(); }
    // The box's OK is its "yes" handler. The half second afterwards gives the box time to close
    // before the next check or the next round.
    void PressOk() {
        box->OnYesClickEvent();
        World::RunFor(0.5);
    }
    // A destroyed object counts as hidden, and so does an active one under an inactive parent. The
    // handle is tested first because a dead one must not be followed.
    static bool Shown(const Engine::Handle<SceneObject>& object) {
        return object.IsAlive() && object->ActiveInHierarchy();
    }
    // Returns the requests for exactly this address in the order they were sent. Each retry is an
    // entry of its own, so the size tells how many attempts were made.
    std::vector<Http::Request> SentTo(const std::string& url) const {
        std::vector<Http::Request> found;
        for (const Http::Request& request : http.Sent()) {
            if (request.url == url) {
                found.push_back(request);
            }
        }
        return found;
    }
    // Gives the first header whose name matches exactly, including upper and lower case. A missing
    // header and an empty one both read as "".
    static std::string Header(const Http::Request& request, const std::string& name) {
        for (const auto& header : request.headers) {
            if (header.name == name) {
                return header.value;
            }
        }
        return "";
    }

    UserProfile profile;
    UI::MessageBoxScreen* box = nullptr;
    UI::Testing::TestScreen* home = nullptr;
    LoginScreen* screen = nullptr;
    // These count hook calls. Each test gets a new fixture, so they start at zero.
    int refreshes = 0;
    int relogs = 0;
    int restarts = 0;
    // Empty until the Facebook link has been clicked. Calling an empty std::function throws, so a
    // test should assert that it is set first.
    std::function<void(const FacebookProfile&)> facebookLoaded;
    SocialError facebookFailed;
};

TEST_F(AccountScreenTest, ShowsExactlyTheLinksThePlayerLacks) {
    struct Case {
        std::optional<std::string> facebook, email, apple;
        bool appleSupported;
        bool fbShown, emailShown, appleShown;
    };
    // In the first row Apple is missing as well, but the platform does not support it, so that
    // offer stays hidden. In the last row only Facebook is missing, and only Facebook is offered.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, false, true, true, false},
        {"10001", "me@example.org", std::nullopt, false, false, false, false},  // neither offer
        {"  ", "", std::nullopt, true, true, true, true},                       // blank counts as none
        {std::nullopt, "me@example.org", "apple.1", true, true, false, false},
    };
    for (const Case& c : cases) {
        profile.FacebookID = c.facebook;
        profile.Email = c.email;
        profile.AppleID = c.apple;
        // Set before Open, like the profile, because the offers are expected to reflect the state
        // at the moment the screen opens.
        AccountConnections().appleSupported = [&c] { return c.appleSupported; };
        Open();
        EXPECT_EQ(Shown(screen->fbSection), c.fbShown) << c.facebook.value_or("-");
        EXPECT_EQ(Shown(screen->emailSection), c.emailShown) << c.email.value_or("-");
        EXPECT_EQ(Shown(screen->appleIdSection), c.appleShown) << c.apple.value_or("-");
        EXPECT_FALSE(Shown(screen->emailPanel));
        // Closes the screen so that the next round opens it afresh with the new profile.
        UI::BackStackManager::Instance().PopScene();
        World::RunFor(0.5);
    }
    EXPECT_EQ(screen->txtTitle->GetText(), "SETTINGS_ACCOUNT");  // a key the test dictionary lacks
}

TEST_F(AccountScreenTest, RefusesABadAddressOrAShortPasswordBeforeSending) {
    struct Case {
        const char* email;
        const char* password;
        const char* text;
    };
    // Each row has a single fault, so the text shows which check refused it: no address, no @, no
    // dot after the @, a space inside, then passwords of zero and five letters. The last password
    // is five letters in ten bytes, which proves that letters are counted and not bytes.
    const Case cases[] = {
        {"", "secret1", "Bad address"},
        {"player.example.org", "secret1", "Bad address"},
        {"player@example", "secret1", "Bad address"},
        {"pla yer@example.org", "secret1", "Bad address"},
        {"player@example.org", "", "Password too short"},
        {"player@example.org", "12345", "Password too short"},
        {"player@example.org", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         "Password too short"},  // 5 letters
    };
    Open();
    for (const Case& c : cases) {
        TypeEmail(c.email, c.password);
        screen->OnContinueEmailClickEvent();
        Settle();
        EXPECT_TRUE(BoxOpen()) << c.email << " / " << c.password;
        EXPECT_EQ(BoxTitle(), "E-mail sign-in failed");
        EXPECT_EQ(BoxText(), c.text) << c.email << " / " << c.password;
        PressOk();
        EXPECT_TRUE(Shown(screen->emailPanel)) << "what was typed stays for correcting";
    }
    // Checked after every round has settled, so a request sent late would be noticed too.
    EXPECT_TRUE(http.Sent().empty());
}

// Follows a link from typing to the new sign-in. The profile is refreshed when the answer arrives,
// but signing in again waits for the OK.
TEST_F(AccountScreenTest, EmailLinkSendsTheCredentialsAndSignsInAgainOnOk) {
    // The player already has Facebook, so its id must go out with the request. The answer repeats
    // it because the refresh hook overwrites both ids with those of the answer.
    profile.FacebookID = "10001";
    http.Answer(Api::RestApi::PutAPI_AssignEmail(),
                {.body = LinkSuccess("EMAIL_SIGNIN_SUCCESS",
                                     R"({"id": 7, "facebook_id": "10001", "email": "player@example.org"})")});
    Open();
    // The spaces around the address are deliberate: the body checked below must hold it trimmed.
    TypeEmail("  player@example.org ", "s3cret-pw");
    screen->OnContinueEmailClickEvent();
    Settle();

    const auto sent = SentTo(Api::RestApi::PutAPI_AssignEmail());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, Http::Method::Put);
    EXPECT_EQ(Header(sent[0], "Authorization"), "Bearer t0k");
    // Comparing the whole parsed body also fails on an unexpected extra member, which checks of
    // single members would miss.
    EXPECT_EQ(*Json::Parse<Json::Ordered>(sent[0].body),
              Json::Ordered::parse(
                  R"({"facebook_id": "10001", "email": "player@example.org", "password": "s3cret-pw"})"));
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(profile.AuthToken, "new-t0k");
    // The refreshed profile now has an e-mail, so its offer disappears while the box is still
    // open.
    EXPECT_FALSE(Shown(screen->emailSection));
    EXPECT_FALSE(Shown(screen->emailPanel));
    EXPECT_EQ(BoxTitle(), "E-mail linked");
    EXPECT_EQ(BoxText(), "Saved with your e-mail");
    // Checked on both sides of the OK to pin down that the press, not the answer, triggers the new
    // sign-in.
    EXPECT_EQ(relogs, 0);
    PressOk();
    EXPECT_EQ(relogs, 1);
}

TEST_F(AccountScreenTest, ShowsTheServersRefusalOrTheGenericText) {
    struct Case {
        int status;
        std::string body;
        const char* text;
    };
    // A known code gives its dictionary text, and an unknown one is shown as it stands. The last
    // two rows have status 200 but no usable code, one lacking the payload and one holding only
    // blanks. Both count as failures with the generic text, so the status alone does not make a
    // success.
    const Case cases[] = {
        {409, Refusal("ERROR_EMAIL_TAKEN"), "Address taken"},
        {422, Refusal("ERROR_NOT_IN_THE_DICTIONARY"), "ERROR_NOT_IN_THE_DICTIONARY"},
        {200, R"({"status": "ok"})", "Could not link the e-mail"},
        {200, R"({"payload": {"message": {"code": "  "}}})", "Could not link the e-mail"},
    };
    Open();
    for (const Case& c : cases) {
        // Removes the previous round's rule, so that only this row's answer applies.
        http.ClearAnswers();
        http.Answer(Api::RestApi::PutAPI_AssignEmail(), {.status = c.status, .body = c.body});
        TypeEmail("player@example.org", "s3cret-pw");
        screen->OnContinueEmailClickEvent();
        Settle();
        EXPECT_EQ(BoxTitle(), "E-mail sign-in failed") << c.body;
        EXPECT_EQ(BoxText(), c.text) << c.body;
        PressOk();
        // After a refusal the OK leaves the player on the account screen, free to try again.
        EXPECT_EQ(UI::BackStackManager::Instance().PeekScene(), screen);
    }
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(relogs, 0);
    // One request per row, four in all. A retry of any refusal would raise the count.
    EXPECT_EQ(SentTo(Api::RestApi::PutAPI_AssignEmail()).size(), std::size(cases));  // none re-sent
}

// Leaving the entry must not keep the password around, and the address goes with it.
TEST_F(AccountScreenTest, CancellingTheEmailEntryClearsBothFields) {
    Open();
    TypeEmail("player@example.org", "s3cret-pw");
    screen->OnCancelEmailClickEvent();
    EXPECT_FALSE(Shown(screen->emailPanel));
    EXPECT_EQ(screen->inputEmail->GetText(), "");
    EXPECT_EQ(screen->inputPassword->GetText(), "");
    EXPECT_TRUE(http.Sent().empty());
}

TEST_F(AccountScreenTest, PasswordFieldShowsBulletsOnly) {
    Open();
    screen->OnLinkWithEmailClickEvent();
    Engine::InputField& field = *screen->inputPassword;
    // Goes through the typing path rather than SetText. The accented letter takes two bytes, so
    // the text has six letters in seven bytes and must give six bullets.
    field.OnTextInput("s3cr\xC3\xA9t");
    World::RunFrames(1);
    EXPECT_EQ(field.GetText(), "s3cr\xC3\xA9t");
    std::string bullets;
    for (int i = 0; i < 6; ++i) {
        bullets += PasswordMask::BULLET;
    }
    // The field keeps the real text; only the text component that draws it holds the bullets.
    EXPECT_EQ(field.textComponent->GetText(), bullets);
}

TEST_F(AccountScreenTest, FacebookLinkHidesItsOfferAndClosesOnOk) {
    http.Answer(Api::RestApi::PutAPI_AssignFB(),
                {.body = LinkSuccess("FB_SIGNIN_SUCCESS", R"({"id": 7, "facebook_id": "10001"})")});
    Open();
    screen->LinkWithFBClickEvent();
    ASSERT_TRUE(facebookLoaded);
    // Plays the part of the finished Facebook login. The link request goes out only from this
    // call, not from the click.
    facebookLoaded({.token = "fb-secret", .id = "10001", .email = "fb@example.org", .name = "Ana"});
    Settle();

    const auto sent = SentTo(Api::RestApi::PutAPI_AssignFB());
    ASSERT_EQ(sent.size(), 1u);
    const auto body = *Json::Parse<Json::Ordered>(sent[0].body);
    EXPECT_EQ(body["facebook_id"], "10001");
    EXPECT_EQ(body["email"], "fb@example.org");
    EXPECT_EQ(body["username"], "Ana");
    EXPECT_EQ(body["platform"], Api::RestApi::GetPlatform());
    EXPECT_EQ(body["access_token"], "fb-secret");  // the server checks the id against it
    EXPECT_FALSE(Shown(screen->fbSection));
    EXPECT_EQ(BoxTitle(), "Facebook linked");
    EXPECT_EQ(BoxText(), "Saved with Facebook");
    PressOk();
    // Here the OK also closes the account screen, leaving Home on top.
    EXPECT_EQ(UI::BackStackManager::Instance().PeekScene(), home);
}

// Only the cancel code is passed over in silence, since the player chose it. Other failures open a
// box with the dictionary text, and the detail given to the callback is not shown.
TEST_F(AccountScreenTest, SocialSignInCancelledSaysNothingRefusedSaysSo) {
    AccountConnections().appleSupported = [] { return true; };
    std::function<void(const AppleProfile&)> appleLoaded;
    SocialError appleFailed;
    AccountConnections().appleSignIn = [&](auto loaded, SocialError failed) {
        appleLoaded = std::move(loaded);
        appleFailed = std::move(failed);
    };
    Open();
    screen->LinkWithFBClickEvent();
    facebookFailed(SOCIAL_ERROR_USER_CANCELLED, "User Cancelled.");
    World::RunFrames(2);
    EXPECT_FALSE(BoxOpen());

    // Clicking again after a cancel has to start a new sign-in, which hands over fresh callbacks.
    screen->LinkWithFBClickEvent();
    facebookFailed(2, "Email is null.");
    World::RunFrames(2);
    EXPECT_EQ(BoxTitle(), "Facebook sign-in failed");
    EXPECT_EQ(BoxText(), "Could not link Facebook");
    PressOk();

    screen->LoginWithAppleIdClickEvent();
    ASSERT_TRUE(appleFailed);
    appleFailed(7, "The sign-in failed");
    World::RunFrames(2);
    EXPECT_EQ(BoxTitle(), "Apple sign-in failed");
    EXPECT_EQ(BoxText(), "Could not link Apple");
    PressOk();

    // Lets a request that was started by mistake show up before the list is checked for being
    // empty.
    Settle();
    EXPECT_TRUE(http.Sent().empty());
    EXPECT_TRUE(Shown(screen->fbSection));
    EXPECT_TRUE(Shown(screen->appleIdSection));
}

class AccountDeletionTest : public AccountScreenTest {
protected:
    // The base set-up comes first because it creates `settings` and `data`. The locale and the
    // game file are then planted as traces of the player, whose presence or absence later shows
    // whether the wipe has run.
    void SetUp() override {
        AccountScreenTest::SetUp();
        settings->SetText("_locale", "fr-FR");
        ASSERT_TRUE(data->WriteText("gameDataLocal.dat", "player").Ok());
        ActionEvents::OnUserDeleted.Add([this] { ++userDeleted; });  // cleared by the fixture
        Open();
    }
    // Any answer other than DIALOG_YES is given as "no". The ASSERT ends only this helper, not the
    // calling test, which goes on with its own checks.
    void AskAndAnswer(int answer) {
        screen->OnDeleteAccountClickEvent();
        World::RunFor(0.5);
        ASSERT_TRUE(BoxOpen());
        EXPECT_EQ(BoxTitle(), "DELETE_WARNING_TITLE");
        answer == UI::MessageBoxScreen::DIALOG_YES ? box->OnYesClickEvent() : box->OnNoClickEvent();
        Settle();
    }
    // Shared by the declined and the failed deletions: local data, token and open screen must all
    // be as before, and neither the deletion event nor the restart may have happened.
    void ExpectNothingLost() {
        EXPECT_EQ(settings->GetText("_locale"), "fr-FR");
        EXPECT_TRUE(data->Exists("gameDataLocal.dat"));
        EXPECT_EQ(userDeleted, 0);
        EXPECT_EQ(restarts, 0);
        EXPECT_EQ(profile.AuthToken, "t0k");
        EXPECT_EQ(UI::BackStackManager::Instance().PeekScene(), screen);
    }

    int userDeleted = 0;
};

TEST_F(AccountDeletionTest, DecliningSendsNothing) {
    AskAndAnswer(UI::MessageBoxScreen::DIALOG_NO);
    EXPECT_TRUE(http.Sent().empty());
    ExpectNothingLost();
}

TEST_F(AccountDeletionTest, AFailingDeleteKeepsThePlayerSignedIn) {
    http.Answer(Api::RestApi::DeleteAPI_RemoveAccount(), {.status = 409, .body = Refusal("ERROR")});
    AskAndAnswer(UI::MessageBoxScreen::DIALOG_YES);
    const auto sent = SentTo(Api::RestApi::DeleteAPI_RemoveAccount());
    // Exactly one request: a refusal by the server is final and is not retried, unlike the failed
    // connections in the next test. The box shows the screen's own fixed text, not the code sent
    // by the server.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, Http::Method::Delete);
    EXPECT_EQ(Header(sent[0], "Authorization"), "Bearer t0k");
    EXPECT_EQ(BoxText(), LoginScreen::DELETE_FAILED_TEXT);
    PressOk();
    ExpectNothingLost();
}

TEST_F(AccountDeletionTest, NoAnswerAtAllLeavesEverythingInPlace) {
    // No rule: every attempt fails to connect; the pipeline gives up with its own notice.
    AskAndAnswer(UI::MessageBoxScreen::DIALOG_YES);
    // More than one attempt shows that failed connections are retried. Even after the last one
    // nothing local may be touched.
    EXPECT_GT(SentTo(Api::RestApi::DeleteAPI_RemoveAccount()).size(), 1u);
    ExpectNothingLost();
}

// The deletion has two stages. The answer raises the event and wipes settings and files at once;
// the restart follows only when the player confirms the box.
TEST_F(AccountDeletionTest, SuccessWipesTheLocalDataAndRestartsOnceAsANewPlayer) {
    http.Answer(Api::RestApi::DeleteAPI_RemoveAccount(),
                {.body = R"({"status": "ok", "payload": {"message": {"code": "ACC_REMOVE_SUCCESS"}}})"});
    AskAndAnswer(UI::MessageBoxScreen::DIALOG_YES);
    EXPECT_EQ(userDeleted, 1);
    EXPECT_FALSE(settings->Has("_locale"));
    EXPECT_FALSE(data->Exists("gameDataLocal.dat"));
    // The background covers the account screen between the wipe and the restart, and is gone again
    // at the end.
    EXPECT_TRUE(Shown(screen->removeAccountBG));
    EXPECT_EQ(BoxText(), "Account deleted");
    EXPECT_EQ(restarts, 0);
    PressOk();
    box->OnYesClickEvent();  // a second tap while the box fades out
    World::RunFor(0.5);
    // Two presses, one restart: the second tap must have no effect.
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(Shown(screen->removeAccountBG));
}

}  // namespace
}  // namespace Orvanta::Screens

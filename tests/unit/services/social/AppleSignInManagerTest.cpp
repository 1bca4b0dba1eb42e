/*
 * Runs Sign in with Apple against a scripted provider and compares what the manager reports. Its
 * success and error events are both written as text into one list, so a single comparison covers
 * their kind, content and number. The provider's replies come from the frame loop, so tests
 * advance the world between SignIn and the check.
 */
#include <gmock/gmock.h>

#include "SocialFixture.h"
#include "services/social/AppleSignInManager.h"

namespace Orvanta::Services::Testing {
namespace {

using Platform::Social::AppleCredential;
using Platform::Social::Scripted;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class AppleSignInManagerTest : public SocialTest {
protected:
    void SetUp() override { Restart(); }
    // Gives each case a new world. The manager pointer is fetched and the handlers are added
    // again, because those from the world before do not carry over.
    void Restart() {
        SocialTest::Restart();
        manager = &AppleSignInManager::Instance();
        // Empty fields stay visible between the bars: with e-mail and name kept private, the id is
        // followed by "|||" and then the identity token.
        manager->OnAppleProfileLoaded.Add([this](const std::string& id, const std::string& email,
                                                 const std::string& name, const std::string& identity,
                                                 const std::string& code) {
            events.push_back("loaded " + id + "|" + email + "|" + name + "|" + identity + "|" + code);
        });
        manager->OnAppleProfileError.Add([this](int code, const std::string& message) {
            events.push_back(std::to_string(code) + " " + message);
        });
    }

    AppleSignInManager* manager = nullptr;
};

TEST_F(AppleSignInManagerTest, ReportsTheCredentialOrWhyThereIsNone) {
    struct Case {
        const char* label;
        Scripted signIn;
        // Edits the provider's credential before signing in; null leaves it complete. Clearing the
        // user id or identity token turns a successful reply into an error, while a missing name
        // or e-mail does not.
        std::function<void(AppleCredential&)> change;
        std::string event;
    };
    const Case cases[] = {
        {"signed in",
         {},
         nullptr,
         "loaded 001234.apple-player|player@privaterelay.example.test|Test Player|fake-identity-token|"
         "fake-authorization-code"},
        {"name and e-mail kept private",
         {},
         [](AppleCredential& c) { c.email.clear(), c.fullName.clear(); },
         "loaded 001234.apple-player|||fake-identity-token|fake-authorization-code"},
        {"cancelled", {.reply = Platform::Social::Reply::Cancel}, nullptr, "5 User Cancelled."},
        {"failed",
         {.reply = Platform::Social::Reply::Fail, .error = "Provider refused the code"},
         nullptr,
         "7 Provider refused the code"},
        {"no id", {}, [](AppleCredential& c) { c.userId.clear(); }, "3 Apple ID is null."},
        {"no identity token",
         {},
         [](AppleCredential& c) { c.identityToken.clear(); },
         "6 Identity Token is null."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Restart();
        apple->signIn = c.signIn;
        // Calling an empty std::function would throw, and most rows leave it null.
        if (c.change) {
            c.change(apple->credential);
        }
        manager->SignIn();
        EXPECT_THAT(events, IsEmpty());  // later, from the frame loop
        World::RunFrames(1);
        EXPECT_THAT(events, ElementsAre(c.event));
        ASSERT_EQ(apple->requests.size(), 1U);
        EXPECT_THAT(apple->requests[0], ElementsAre("name", "email"));
    }
}

TEST_F(AppleSignInManagerTest, WithoutSignInWithAppleTheErrorComesAtOnce) {
    // Covers both ways of being unavailable: no provider at all, and a provider that says it is
    // not supported.
    for (bool absent : {true, false}) {
        Restart();
        if (absent) {
            SocialServices().apple = nullptr;
        } else {
            apple->supported = false;
        }
        EXPECT_FALSE(manager->IsSupported());
        manager->SignIn();
        // No frame has run, so this error comes from within SignIn itself, unlike the provider's
        // replies.
        EXPECT_THAT(events, ElementsAre("7 Sign in with Apple is not available"));
    }
}

TEST_F(AppleSignInManagerTest, LateAndNeverAnswers) {
    apple->signIn = {.delaySeconds = 4};
    manager->SignIn();
    // 3.95 and then 0.1 more seconds step across the 4-second delay.
    World::RunFor(3.95);
    EXPECT_THAT(events, IsEmpty());
    World::RunFor(0.1);
    EXPECT_EQ(events.size(), 1U);
    EXPECT_EQ(manager->appleId, "001234.apple-player");

    events.clear();
    apple->signIn = {.reply = Platform::Social::Reply::Never};
    manager->SignIn();
    // Five minutes without a reply produce no event, so the manager does not give up by itself.
    // The one unanswered request is this second sign-in; the first was answered above.
    World::RunFor(300);
    EXPECT_THAT(events, IsEmpty());
    EXPECT_EQ(apple->Unanswered(), 1U);
}

}  // namespace
}  // namespace Orvanta::Services::Testing

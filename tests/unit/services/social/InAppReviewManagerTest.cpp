/*
 * Checks the rating flow, in which the manager asks a review service for information and then
 * launches the dialog with it, awaiting both steps in a task. The first fixture scripts a service
 * double; the second puts the desktop service, with its message box and a recording browser,
 * behind the same seam. Tests open the dialog, advance World and judge by the recorded calls, the
 * error lines and the number of tasks still running. A count of zero means that the flow has
 * ended, one that it is still waiting.
 */
#include <gmock/gmock.h>

#include "SocialFixture.h"
#include "engine/Singleton.h"
#include "engine/Task.h"
#include "json/Log.h"
#include "platform/UrlOpener.h"
#include "platform/social/DesktopReviewService.h"
#include "services/social/InAppReviewManager.h"
#include "services/social/RatingQuestion.h"
#include "unit/ui/UiFixture.h"

namespace Orvanta::Services::Testing {
namespace {

using Platform::Social::ReviewError;
using Platform::Social::Scripted;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// No manager is kept in the fixture, because Restart replaces the world it lives in. Tests fetch
// it with Instance() once the doubles are ready.
class InAppReviewManagerTest : public SocialTest {
protected:
    // The error lines logged while `run` runs.
    static std::vector<std::string> Errors(const Log::Capture& log) {
        std::vector<std::string> lines;
        for (const auto& entry : log.Entries()) {
            // Lines of other levels are dropped, so a new debug line would not upset the
            // comparisons, which are exact in text and order.
            if (entry.level == Log::Level::Error) {
                lines.push_back(entry.message);
            }
        }
        return lines;
    }
};

TEST_F(InAppReviewManagerTest, IsTheOneManagerCreatedOnFirstUse) {
    EXPECT_EQ(InAppReviewManager::Instance().GetSceneObject().Name(), "_InAppReviewManager");
    // The line above has already created the manager, so the order in which these two arguments
    // are evaluated does not matter.
    EXPECT_EQ(&InAppReviewManager::Instance(), Engine::Singleton<InAppReviewManager>::Existing());
}

// A failed request must prevent the launch, so it expects 0 launches. A failed launch was still
// attempted and counts as 1. In both cases one error line names the step and the error.
TEST_F(InAppReviewManagerTest, RequestsThenLaunchesAndLogsAFailingStep) {
    struct Case {
        const char* label;
        Scripted request;
        Scripted launch;
        ReviewError requestError;
        ReviewError launchError;
        size_t launches;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"both succeed", {}, {}, {}, {}, 1, {}},
        {"the request fails",
         {.reply = Platform::Social::Reply::Fail},
         {},
         ReviewError::InternalError,
         {},
         0,
         {"@@@ Error while requesting Review flow: INTERNAL_ERROR"}},
        {"no store",
         {.reply = Platform::Social::Reply::Fail},
         {},
         ReviewError::StoreNotFound,
         {},
         0,
         {"@@@ Error while requesting Review flow: STORE_NOT_FOUND"}},
        {"the launch fails",
         {},
         {.reply = Platform::Social::Reply::Fail},
         {},
         ReviewError::InvalidRequest,
         1,
         {"@@@ Error while launching Review flow: INVALID_REQUEST"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Restart();
        review->request = c.request;
        review->requestError = c.requestError;
        review->launch = c.launch;
        review->launchError = c.launchError;
        Log::Capture log;
        // Taken after Restart, since a reference from the case before would point to a manager of
        // the old world.
        InAppReviewManager& manager = InAppReviewManager::Instance();
        manager.ShowReviewDialog();
        // Enough frames for the request's answer, the launch's answer and the end of the task.
        World::RunFrames(3);
        EXPECT_EQ(review->requestCalls, 1);
        EXPECT_EQ(review->launched.size(), c.launches);
        if (c.launches == 1) {
            EXPECT_EQ(review->launched[0], 1U);  // the information the request gave
        }
        EXPECT_EQ(Errors(log), c.errors);
        // The task must finish after a failure too, not only when both steps succeed.
        EXPECT_EQ(Engine::RunningTaskCount(&manager), 0U);
    }
}

TEST_F(InAppReviewManagerTest, EachStepIsAwaitedHoweverLateAndANeverAnsweringServiceKeepsTheTaskWaiting) {
    review->request = {.delaySeconds = 2};
    review->launch = {.delaySeconds = 1};
    InAppReviewManager& manager = InAppReviewManager::Instance();
    manager.ShowReviewDialog();
    // The request is answered at 2 seconds: nothing is launched at 1.95, but the launch has
    // happened by 2.05. Its own answer takes one more second, so the task still runs at 2.05 and
    // is over by 3.05.
    World::RunFor(1.95);
    EXPECT_THAT(review->launched, IsEmpty());
    World::RunFor(0.1);
    EXPECT_THAT(review->launched, ElementsAre(1U));
    EXPECT_EQ(Engine::RunningTaskCount(&manager), 1U);
    World::RunFor(1);
    EXPECT_EQ(Engine::RunningTaskCount(&manager), 0U);

    Log::Capture log;
    review->request = {.reply = Platform::Social::Reply::Never};
    manager.ShowReviewDialog();
    // Two minutes of silence are neither an error nor a timeout. The task stays at the request and
    // never gets to the launch.
    World::RunFor(120);
    EXPECT_EQ(Engine::RunningTaskCount(&manager), 1U);
    EXPECT_EQ(review->Unanswered(), 1U);
    EXPECT_THAT(Errors(log), IsEmpty());
}

TEST_F(InAppReviewManagerTest, WithoutAReviewServiceTheRequestFails) {
    SocialServices().review = nullptr;
    Log::Capture log;
    InAppReviewManager::Instance().ShowReviewDialog();
    // No frame is run before this check: without a service the failure is logged inside
    // ShowReviewDialog itself.
    EXPECT_THAT(Errors(log), ElementsAre("@@@ Error while requesting Review flow: SERVICE_UNAVAILABLE"));
}

// The desktop review service with the message box question, as the game wires it.
class DesktopReviewTest : public UI::Testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        box = MakeMessageBox();
        service = std::make_unique<Platform::Social::DesktopReviewService>(
            Platform::Social::DesktopReviewServiceOptions{.storeAddress = "https://store.example/orvanta",
                                                          .browser = &browser,
                                                          .askToRate = MessageBoxRatingQuestion()});
        // The whole set is replaced, so the other services are null in these tests. The seam holds
        // a plain pointer and the fixture keeps the ownership.
        SocialServices() = {.review = service.get()};
    }
    void TearDown() override {
        // The UI world is taken down while the service is still in place, and the seam is emptied
        // before the fixture's members are destroyed.
        UiTest::TearDown();
        SocialServices() = {};
    }

    UI::MessageBoxScreen* box = nullptr;
    // Declared before the service, which holds a pointer to it, so that it is destroyed after the
    // service.
    Platform::RecordingUrlOpener browser;
    std::unique_ptr<Platform::Social::DesktopReviewService> service;
};

// Both answers run in one world, so each must close its question and end its task before the next
// begins. A "no" is a normal outcome: it opens nothing and logs no error.
TEST_F(DesktopReviewTest, TheRatingQuestionOpensTheStoreOnYesOnly) {
    struct Case {
        bool yes;
        size_t opened;
    };
    for (const Case c : {Case{true, 1}, Case{false, 0}}) {
        SCOPED_TRACE(c.yes ? "yes" : "no");
        browser.Clear();
        Log::Capture log;
        InAppReviewManager::Instance().ShowReviewDialog();
        World::RunFrames(2);
        ASSERT_TRUE(box->PopupState());
        EXPECT_EQ(box->txtTitle->GetText(), "Enjoying Orvanta?");  // the dictionary has no rating texts
        EXPECT_EQ(box->txtMessage->GetText(), "Would you rate us in the store? It helps a lot.");
        EXPECT_EQ(box->txtYes->GetText(), "Yes");
        // The box gets its full fade time before a button is pressed.
        World::RunFor(UI::MessageBoxScreen::FADE_TIME);
        (c.yes ? box->btnYes : box->btnNo)->Press();
        // Leaves time for the answer to travel from the box through the service back to the
        // waiting task.
        World::RunFor(0.5);
        EXPECT_EQ(browser.Opened().size(), c.opened);
        if (c.opened == 1) {
            EXPECT_EQ(browser.Opened()[0], "https://store.example/orvanta");
        }
        EXPECT_EQ(log.Count(Log::Level::Error), 0U);
        EXPECT_EQ(Engine::RunningTaskCount(&InAppReviewManager::Instance()), 0U);
    }
}

// The texts are set before the dialog opens, and they take the place of the built-in English ones
// checked in the test above.
TEST_F(DesktopReviewTest, TheQuestionUsesTheDictionaryWhenItHasTheTexts) {
    dictionary[RATE_US_TITLE] = "Une note ?";
    dictionary[RATE_US_TEXT] = "Notez-nous dans la boutique.";
    InAppReviewManager::Instance().ShowReviewDialog();
    World::RunFrames(2);
    EXPECT_EQ(box->txtTitle->GetText(), "Une note ?");
    EXPECT_EQ(box->txtMessage->GetText(), "Notez-nous dans la boutique.");
}

}  // namespace
}  // namespace Orvanta::Services::Testing

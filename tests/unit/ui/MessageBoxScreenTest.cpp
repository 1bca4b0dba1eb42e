/*
 * Covers the shared message box, from the static Show functions that open it to the answer handed
 * to the caller's callback. Showing fills in the texts and buttons and starts a fade-in; a button
 * or the back key answers at once and starts a fade-out, after which the object is inactive. The
 * tests collect answers in a vector, so that a missing, doubled or misordered answer is visible.
 * The box is a single instance, so a new question reuses it and must cancel what the previous one
 * left running.
 */
#include <gmock/gmock.h>

#include "UiFixture.h"
#include "ui/MessageBoxScreen.h"

namespace Orvanta::UI::Testing {
namespace {

using ::testing::ElementsAre;

class MessageBoxTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        box = MakeMessageBox();
    }
    // The callback captures the fixture and appends to answers, so checks can compare the number
    // and the order of answers as well as the values.
    std::function<void(int)> Record() {
        return [this](int answer) { answers.push_back(answer); };
    }
    bool Shown() const { return box->GetSceneObject().ActiveSelf(); }

    MessageBoxScreen* box = nullptr;
    std::vector<int> answers;
};

TEST_F(MessageBoxTest, StartsHiddenAsTheOneInstance) {
    EXPECT_EQ(MessageBoxScreen::Instance(), box);
    EXPECT_FALSE(Shown());
    EXPECT_FALSE(box->PopupState());
}

TEST_F(MessageBoxTest, EmptyTitleAndDashLabelsShowTheLocalizedDefaults) {
    // The flag before the labels decides whether the No button is there. The second dialog passes
    // false, and No is hidden although its label is still filled in.
    MessageBoxScreen::ShowDialogYesNo("", "Restart the chapter?", Record(), true, "-", "-");
    EXPECT_TRUE(box->PopupState());
    EXPECT_EQ(box->txtTitle->GetText(), "Confirmation");
    EXPECT_EQ(box->txtMessage->GetText(), "Restart the chapter?");
    EXPECT_EQ(box->txtNo->GetText(), "No");
    EXPECT_EQ(box->txtYes->GetText(), "Yes");
    EXPECT_TRUE(box->btnNo->GetSceneObject().ActiveSelf());

    MessageBoxScreen::ShowRemoveAccountDialog("Delete?", "Gone for good.", Record(), false, "Keep", "Delete");
    EXPECT_EQ(box->txtTitle->GetText(), "Delete?");
    EXPECT_EQ(box->txtNo->GetText(), "Keep");
    EXPECT_EQ(box->txtYes->GetText(), "Delete");
    EXPECT_FALSE(box->btnNo->GetSceneObject().ActiveSelf());
    EXPECT_TRUE(box->btnYes->GetSceneObject().ActiveSelf());
}

TEST_F(MessageBoxTest, OpensGrowingAndFadingInOverTwoTenths) {
    MessageBoxScreen::ShowDialogYesNo("T", "M", Record());
    // The starting values are set by the call itself, before a frame runs, so the box cannot flash
    // at full size.
    EXPECT_EQ(box->canvasGroup->Alpha(), 0);
    EXPECT_EQ(box->animatingTransform->Scale().x, 0.01f);
    World::RunFor(MessageBoxScreen::FADE_TIME);
    EXPECT_EQ(box->canvasGroup->Alpha(), 1);
    EXPECT_EQ(box->animatingTransform->Scale(), (Engine::Vec3{1, 1, 1}));
}

TEST_F(MessageBoxTest, YesAnswersAtOnceWhileTheBoxFadesOutAndOnlyOnce) {
    MessageBoxScreen::ShowDialogYesNo("T", "M", Record());
    World::RunFor(MessageBoxScreen::FADE_TIME);

    box->btnYes->Press();
    // The callback runs inside Press; waiting for the fade-out would delay the caller.
    EXPECT_THAT(answers, ElementsAre(MessageBoxScreen::DIALOG_YES));
    EXPECT_EQ(sounds, 1);
    EXPECT_TRUE(Shown());  // still fading out
    box->btnNo->Press();   // a late tap during the fade-out
    // The back key is another way to answer and must be ignored during the fade-out just like the
    // late tap.
    PressBack();
    EXPECT_THAT(answers, ElementsAre(1));

    World::RunFor(MessageBoxScreen::FADE_TIME);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(box->canvasGroup->Alpha(), 0);
}

TEST_F(MessageBoxTest, OkFormHidesNoAndTheBackKeyStillAnswersNo) {
    MessageBoxScreen::ShowDialogOK("Error", "Disk full", Record());
    EXPECT_FALSE(box->btnNo->GetSceneObject().ActiveSelf());
    EXPECT_EQ(box->txtYes->GetText(), "Ok");

    // Dismissing the OK form by the back key reports DIALOG_NO, so a caller cannot take every
    // answer of an OK dialog as an agreement.
    PressBack();
    EXPECT_THAT(answers, ElementsAre(MessageBoxScreen::DIALOG_NO));
}

TEST_F(MessageBoxTest, ASecondShowingReplacesTheQuestionAndSurvivesTheFirstFadeOut) {
    MessageBoxScreen::ShowDialogYesNo("First", "1", [this](int a) {
        answers.push_back(a);
        MessageBoxScreen::ShowDialogOK("Second", "2", Record());  // shown from inside the answer
    });
    box->btnNo->Press();
    // Twice the fade time is more than the first box's fade-out needs. If that were still running,
    // it would have hidden the second question by now.
    World::RunFor(2 * MessageBoxScreen::FADE_TIME);

    EXPECT_TRUE(Shown());
    EXPECT_EQ(box->txtTitle->GetText(), "Second");
    EXPECT_EQ(box->canvasGroup->Alpha(), 1);
    box->btnYes->Press();
    // 0 is No to the first question and 1 is Yes to the second.
    EXPECT_THAT(answers, ElementsAre(0, 1));
}

TEST_F(MessageBoxTest, NoBoxInTheSceneIsLoggedAndAnswersNothing) {
    // With the box gone, the static call finds no instance: it logs an error and drops the
    // callback without calling it.
    World::Destroy(&box->GetSceneObject());
    World::RunFrames(1);
    Log::Capture log;
    MessageBoxScreen::ShowDialogOK("T", "M", Record());
    EXPECT_TRUE(log.Contains(Log::Level::Error, "No message box"));
    EXPECT_TRUE(answers.empty());
}

}  // namespace
}  // namespace Orvanta::UI::Testing

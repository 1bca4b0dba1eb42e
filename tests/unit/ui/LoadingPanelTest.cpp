/*
 * Checks the loading overlay and the connections that lead to it from the server pipeline, the
 * error reporting and the content host. The fixture builds a panel with a splash, a blocker and a
 * network notice, and the tests call the panel directly or through the service objects filled by
 * the Connect functions. The notice runs on world time, so its tests step through fade-in, hold
 * and fade-out with World::RunFor. Callbacks from the pipeline go to the back stack, and the disk
 * questions go to the message box instead of the panel.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "server/ClientServerManager.h"
#include "ui/LoadingPanel.h"
#include "ui/PipelineConnections.h"

namespace Orvanta::UI::Testing {
namespace {

class LoadingPanelTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        {
            // Built in one piece, as its layout is: it wakes with its parts set.
            World::ActivationBatch batch;
            SceneObject* root = World::CreateObject("LoadingPanel-Canvas");
            root->AddComponent<Engine::RectTransform>();
            root->AddComponent<Engine::Canvas>();
            splash = root->CreateChild("Splash");
            blocker = root->CreateChild("Blocker");
            SceneObject* notice = root->CreateChild("NetworkError");
            panel = root->AddComponent<LoadingPanel>();
            panel->imgSplashBackground = splash;
            panel->uiBlocker = blocker;
            panel->networkErrorPanel = notice->AddComponent<Engine::CanvasGroup>();
        }
        World::RunFrames(1);
    }
    float NoticeAlpha() const { return panel->networkErrorPanel->Alpha(); }

    LoadingPanel* panel = nullptr;
    SceneObject* splash = nullptr;
    SceneObject* blocker = nullptr;
};

TEST_F(LoadingPanelTest, StartsWithNothingShown) {
    EXPECT_EQ(LoadingPanel::Instance(), panel);
    EXPECT_FALSE(panel->IsLoading());
    EXPECT_FALSE(splash->ActiveSelf());
    EXPECT_FALSE(blocker->ActiveSelf());
    EXPECT_FALSE(panel->IsErrorNetworkShown());
}

TEST_F(LoadingPanelTest, ShowLoadingSetsTheFlagTheSplashAndTheBlocker) {
    // The arguments stand for the loading flag, the splash and the blocker, in that order. The
    // second call inverts all three, so a value left over from the first would show.
    panel->ShowLoading(true, true, false);
    EXPECT_TRUE(panel->IsLoading());
    EXPECT_TRUE(splash->ActiveSelf());
    EXPECT_FALSE(blocker->ActiveSelf());
    panel->ShowLoading(false, false, true);
    EXPECT_FALSE(panel->IsLoading());
    EXPECT_FALSE(splash->ActiveSelf());
    EXPECT_TRUE(blocker->ActiveSelf());
}

TEST_F(LoadingPanelTest, NetworkNoticeFadesInHoldsFadesOutAndHides) {
    panel->ShowErrorNetwork();
    EXPECT_TRUE(panel->IsErrorNetworkShown());
    EXPECT_EQ(NoticeAlpha(), 0);
    World::RunFor(LoadingPanel::NOTICE_FADE_IN);
    EXPECT_EQ(NoticeAlpha(), 1);
    // The start of the fade-out is counted from the moment the notice was shown, so the fade-in
    // already run is subtracted.
    World::RunFor(LoadingPanel::NOTICE_FADE_OUT_AT - LoadingPanel::NOTICE_FADE_IN);
    EXPECT_EQ(NoticeAlpha(), 1);
    World::RunFor(LoadingPanel::NOTICE_FADE_OUT / 2);
    EXPECT_GT(NoticeAlpha(), 0);
    EXPECT_LT(NoticeAlpha(), 1);
    World::RunFor(LoadingPanel::NOTICE_FADE_OUT / 2);
    EXPECT_EQ(NoticeAlpha(), 0);
    EXPECT_FALSE(panel->IsErrorNetworkShown());
}

TEST_F(LoadingPanelTest, ANoticeWhileShowingRestartsFromTransparent) {
    panel->ShowErrorNetwork();
    // At 3.2 s the first run is already fading out. Its hide, due by 3.5 s, would strike 0.3 s
    // into the second run if it were still pending.
    World::RunFor(3.2);
    panel->ShowErrorNetwork();
    EXPECT_EQ(NoticeAlpha(), 0);
    // The first run's fade-out and hide no longer apply: the second one holds for its own 3 s.
    World::RunFor(3.0);
    EXPECT_TRUE(panel->IsErrorNetworkShown());
    EXPECT_EQ(NoticeAlpha(), 1);
    World::RunFor(0.5);
    EXPECT_FALSE(panel->IsErrorNetworkShown());
}

TEST_F(LoadingPanelTest, ThePipelinesNoticeAndQueueReachThePanelAndTheStack) {
    Api::ClientServerManagerServices services;
    ConnectPipeline(services);
    // Asserted, not expected, because the lines below dereference both.
    ASSERT_NE(services.networkError, nullptr);
    ASSERT_NE(services.callbackQueue, nullptr);

    // Empty texts still bring up the notice, which has its own content in the layout.
    services.networkError->NewNetworkError("", "");
    EXPECT_TRUE(panel->IsErrorNetworkShown());

    Api::Callback callback;
    callback.type = "message";
    services.callbackQueue->AddCallbackList({callback});
    EXPECT_EQ(BackStackManager::Instance().PendingCallbacks().size(), 1u);  // no dispatcher yet: it waits
}

TEST_F(LoadingPanelTest, TheDiskQuestionsAreAskedInTheMessageBox) {
    // Translates the title alone. The message key has no entry, so the box shows the key itself.
    dictionary["DISK_SPACE_ALERT_TITLE"] = "Low storage";
    MessageBoxScreen* box = MakeMessageBox();
    Api::ErrorReportingServices services;
    ConnectErrorReporting(services);
    // -1 is no answer of the box, so the 1 expected later proves that the callback ran and carried
    // DIALOG_YES.
    int answer = -1;
    services.diskDialog->AskYesNo("DISK_SPACE_ALERT_TITLE", "DISK_SPACE_ALERT_TEXT",
                                  [&](int a) { answer = a; });

    EXPECT_EQ(box->txtTitle->GetText(), "Low storage");
    EXPECT_EQ(box->txtMessage->GetText(), "DISK_SPACE_ALERT_TEXT");
    EXPECT_EQ(box->txtYes->GetText(), "Yes");
    EXPECT_TRUE(box->btnNo->GetSceneObject().ActiveSelf());
    box->btnYes->Press();
    EXPECT_EQ(answer, 1);

    // The asset cache's full-disk notice: the OK form.
    Helpers::ContentHost host;
    ConnectContentHost(host);
    // Lets the answered box finish fading out, so that the popup state checked next belongs to the
    // new dialog.
    World::RunFor(MessageBoxScreen::FADE_TIME);
    host.showOkDialog("Error", "The disk is full");
    EXPECT_TRUE(box->PopupState());
    EXPECT_EQ(box->txtMessage->GetText(), "The disk is full");
    EXPECT_FALSE(box->btnNo->GetSceneObject().ActiveSelf());
}

}  // namespace
}  // namespace Orvanta::UI::Testing

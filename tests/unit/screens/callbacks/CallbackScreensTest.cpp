// The callback screens built from their layouts: the pop-up's layouts and the banner's timing, the message
// panel, the incoming call with its ring tone and vibration, the particle burst, the wait for the end of
// start-up, and the chain of queued callbacks as the screens close.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "content/AudioManager.h"
#include "content/ContentHost.h"
#include "content/Utils.h"
#include "engine/audio/Audio.h"
#include "engine/layout/LayoutLoader.h"
#include "platform/DataFolder.h"
#include "platform/Haptics.h"
#include "platform/Settings.h"
#include "platform/http/FakeClient.h"
#include "screens/ScreensComponents.h"
#include "screens/callbacks/CallbackPanelMessageScreen.h"
#include "screens/callbacks/CallbackScreens.h"
#include "screens/callbacks/CallbacksPopupScreen.h"
#include "screens/callbacks/ParticleAnimation.h"
#include "screens/callbacks/PhoneCallbackScreen.h"
#include "story_views/StoryViewComponents.h"
#include "ui/UiComponents.h"
#include "unit/content/ContentHostFixture.h"
#include "unit/screens/ScreenHostFixture.h"
#include "unit/ui/UiFixture.h"

namespace Orvanta::Screens {
namespace {

using Engine::SceneObject;
using Engine::World;

// These addresses are keys into the scripted client: SetUp answers the first with a picture, the
// second with a 404 and the third with sound data.
constexpr const char* PICTURE = "http://cdn.example/pictures/face.png";
constexpr const char* MISSING = "http://cdn.example/pictures/gone.png";
constexpr const char* RING = "http://cdn.example/sounds/ring.mp3";

// The text is parsed before the call returns, so callers may pass the `c_str()` of a temporary
// string.
Api::Callback Make(const std::string& type, const char* data) {
    return {type, Json::Ordered::parse(data), {}};
}

// The dispatcher of the game, as far as these screens need it: every "message" is a message pop-up.
class TestDispatcher : public Engine::Cloneable<TestDispatcher>, public UI::CallbackDispatcher {
public:
    // Titles in the order of dispatch, including those of callbacks that show no screen.
    std::vector<std::string> dispatched;
    // A message opens a pop-up, which holds the queue until it closes. Other types show nothing,
    // so they must be consumed here, or the queue would stop at them.
    void CheckOneCallback(const Api::Callback& callback) override {
        const std::string title = ReadCallbackData(callback).title;
        dispatched.push_back(title);
        if (callback.type == "message") {
            ShowCallbackPopup(callback, PopupType::Message);
        } else {
            UI::BackStackManager::Instance().ConsumeOneCallback();
        }
    }
};

// Opens callback screens over a Home scene and observes them from outside: vibrations, opened
// addresses and dispatched callbacks are recorded, and screens are looked up by the names of their
// copies.
class CallbackScreensTest : public Testing::ScreenHostTest {
protected:
    void SetUp() override {
        SetUpHost("orvanta-callbacks");
        World::AddPhaseHook(Engine::Phase::HttpCompletions, [this] { http.Poll(); });
        // The test decoder reads a body such as "IMG 16 16" as a picture 16 pixels wide and high,
        // so no real image file is needed.
        Helpers::Testing::InstallTestDecoder();
        // Lets sounds play, loop and stop as far as the audio sources can tell, without any
        // output.
        Engine::SetAudioDevice(std::make_shared<Engine::SilentAudioDevice>());
        http.Answer(PICTURE, {.body = "IMG 16 16"});
        http.Answer(MISSING, {.status = 404, .body = "not found"});
        http.Answer(RING, {.body = "ring tone"});

        // All component kinds are registered before the templates are loaded below, since the
        // layouts are built out of them.
        UI::RegisterUiComponents();
        Story::RegisterStoryViewComponents();
        RegisterScreenComponents();
        Engine::LayoutLoader::SetAssetsRoot(ORVANTA_TEST_ASSETS_DIR);
        // Cleared first because the connections are global and could still hold a hook of another
        // test, such as `startUpRunning`.
        CallbackScreenConnections() = {};
        CallbackScreenConnections().haptics = &haptics;
        UI::DynamicButtonActions::Connections() = {};
        // Records the address instead of opening a browser, so tests can check which button
        // actions ran and in what order.
        UI::Services().openUrl = [this](const std::string& url) { opened.push_back(url); };

        MakeBlocker();
        home = MakeScreen("Home");
        // The callback screens open as modals of the current scene, so Home has to be on the stack
        // before any of them is shown.
        UI::BackStackManager::Instance().PushScene(home, false);
        std::string error;
        ASSERT_TRUE(LoadCallbackTemplates(error)) << error;
        SceneObject* dispatcherObject = World::CreateObject("Dispatcher");
        // The link lets the screen stack hand queued callbacks to this dispatcher. The typed
        // pointer is kept so that tests can read its log.
        UI::CallbackDispatcherLink::Set(dispatcherObject->AddComponent<TestDispatcher>());
        dispatcher = dispatcherObject->GetComponent<TestDispatcher>();
    }
    void TearDown() override {
        // The link refers to an object of the world and the connections to the `haptics` member,
        // so both are cleared before the base class tears things down.
        UI::CallbackDispatcherLink::Clear();
        CallbackScreenConnections() = {};
        ScreenHostTest::TearDown();
    }

    UI::BackStackManager& Stack() { return UI::BackStackManager::Instance(); }
    // The open copy of a screen, found by the name every copy gets.
    template <class T>
    static T* Open(const char* name) {
        // A copy already marked for destruction counts as closed, although the world can still
        // find it by name until it is really gone.
        SceneObject* object = World::Find(name);
        return object != nullptr && !object->IsPendingDestroy() ? object->GetComponent<T>() : nullptr;
    }
    static CallbacksPopupScreen* Popup() { return Open<CallbacksPopupScreen>("CallbacksPopup-Canvas"); }
    // The modal opened last, or null when Home has none. A screen that exists but still waits for
    // its turn does not appear here.
    UI::CustomCanvasSceneObject* TopModal() {
        return home->arrModalScreens.empty() ? nullptr : home->arrModalScreens.back().Get();
    }
    // Null counts as hidden, so a negative check also passes when the layout lacks the part
    // altogether.
    static bool Shown(const Engine::Component* component) {
        return component != nullptr && component->GetSceneObject().ActiveInHierarchy();
    }
    static bool Shown(const SceneObject* object) { return object != nullptr && object->ActiveInHierarchy(); }
    // Looks at direct children only and skips those that are not buttons. A button without a text
    // adds an empty string, so the number of labels still equals the number of buttons.
    static std::vector<std::string> Labels(const SceneObject* container) {
        std::vector<std::string> labels;
        for (size_t i = 0; container != nullptr && i < container->ChildCount(); ++i) {
            if (auto* view = container->Child(i)->GetComponent<UI::DynamicButtonView>()) {
                labels.push_back(view->btnText ? view->btnText->GetText() : "");
            }
        }
        return labels;
    }

    Platform::RecordingHaptics haptics;
    UI::Testing::TestScreen* home = nullptr;
    TestDispatcher* dispatcher = nullptr;
    std::vector<std::string> opened;
};

// Covers the ordinary pop-up: one panel over the dark background, the picture loaded, the buttons
// in the order of the data, and the queue held while it is open.
TEST_F(CallbackScreensTest, MessagePopupShowsItsTextsAndButtonsAndHoldsTheQueue) {
    // The title has the wrong type: it reads empty, and the other members are still shown.
    ASSERT_TRUE(ShowCallbackPopup(
        Make("message", R"({"ui": "popup", "title": {"bad": 1}, "message": "Chapter 3 is out",
        "image": "http://cdn.example/pictures/face.png",
        "buttons": {"align": "vertical", "items": [
            {"ui": {"mode": "rounded"}, "title": "Read now", "actions": [{"name": "close", "target": "self"}]},
            {"ui": {"mode": "text"}, "title": "Later", "actions": [{"name": "close", "target": "self"}]}]}})"),
        PopupType::Message));
    // Gives the scripted picture time to arrive and be set.
    World::RunFrames(2);
    CallbacksPopupScreen* popup = Popup();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(Stack().IsCallbackPopupOpen());
    EXPECT_EQ(TopModal(), popup);
    EXPECT_TRUE(Shown(popup->popupPanel_1.Get()));
    EXPECT_TRUE(Shown(popup->blackBG.Get()));
    EXPECT_FALSE(Shown(popup->popupPanel_2.Get()));
    EXPECT_FALSE(Shown(popup->notificationPanel.Get()));
    EXPECT_EQ(popup->txtTitle_1->GetText(), "");
    EXPECT_EQ(popup->txtMessage_1->GetText(), "Chapter 3 is out");
    EXPECT_TRUE(Shown(popup->image_1.Get()));
    EXPECT_EQ(popup->image_1->GetSprite()->Width(), 16);
    EXPECT_EQ(Labels(popup->buttonContainerVertical_1.Get()),
              (std::vector<std::string>{"Read now", "Later"}));
    // What is shown is a copy under another name. The template has to stay inactive, or it would
    // appear by itself.
    const SceneObject* templ = World::Find("CallbacksPopup-Template");
    ASSERT_NE(templ, nullptr);
    EXPECT_FALSE(templ->ActiveSelf()) << "the template itself is never shown";
}

TEST_F(CallbackScreensTest, PicturesThatAreBlankOrMissingHideTheirImage) {
    // An empty address, a blank one and one answered with 404 must all end the same way: no image,
    // but the rest of the pop-up intact.
    for (const char* image : {"", "   ", MISSING}) {
        SCOPED_TRACE(image);
        ASSERT_TRUE(ShowCallbackPopup(
            Make("message", (std::string(R"({"title": "Hi", "image": ")") + image + "\"}").c_str()),
            PopupType::Message));
        World::RunFrames(3);
        CallbacksPopupScreen* popup = Popup();
        ASSERT_NE(popup, nullptr);
        EXPECT_FALSE(Shown(popup->image_1.Get()));
        EXPECT_TRUE(Shown(popup->txtTitle_1.Get()));
        // Closes the pop-up between rounds. After 0.3 s the copy must be gone and the queue
        // released, so that the next round does not find the old one.
        Stack().PopModal(false);
        World::RunFor(0.3);
        EXPECT_EQ(Popup(), nullptr);
        EXPECT_FALSE(Stack().IsCallbackPopupOpen());
    }
}

TEST_F(CallbackScreensTest, MatchShowsItsPictureOrThePlaceholder) {
    dictionary["CALLBACK_MATCH_TITLE"] = "It's a match!";
    struct Case {
        const char* image;
        bool picture;
    };
    // The thumbnail is the same in both rounds and only `image` differs. With an empty `image` the
    // placeholder text appears even though a thumbnail exists.
    for (const Case& c : {Case{PICTURE, true}, Case{"", false}}) {
        SCOPED_TRACE(c.image);
        ASSERT_TRUE(ShowCallbackPopup(Make("match", (std::string(R"({"name": "Ava", "thumb": ")") + PICTURE +
                                                     R"(", "image": ")" + c.image + "\"}")
                                                        .c_str()),
                                      PopupType::Match));
        World::RunFrames(3);
        CallbacksPopupScreen* popup = Popup();
        ASSERT_NE(popup, nullptr);
        EXPECT_TRUE(Shown(popup->popupPanel_2.Get()));
        EXPECT_FALSE(Shown(popup->popupPanel_1.Get()));
        EXPECT_EQ(popup->txtTitle_2->GetText(), "Ava");
        EXPECT_TRUE(Shown(popup->image_2.Get()));
        EXPECT_EQ(Shown(popup->imgMatch_2.Get()), c.picture);
        EXPECT_EQ(Shown(popup->txtMatch_2.Get()), !c.picture);
        // The text is filled in both rounds; only its visibility depends on the picture.
        EXPECT_EQ(popup->txtMatch_2->GetComponent<Engine::Text>()->GetText(), "It's a match!");
        Stack().PopModal(false);
        World::RunFor(0.3);
    }
}

TEST_F(CallbackScreensTest, FullScreenCloseButtonShowsOnlyWhenClosableAndClosesThePopup) {
    // Without the `closable` member the button stays hidden, so that round is closed through the
    // stack. The other round uses the button itself, and both must release the queue.
    for (bool closable : {false, true}) {
        SCOPED_TRACE(closable);
        ASSERT_TRUE(ShowCallbackPopup(
            Make("message", closable ? R"({"title": "News", "closable": true})" : R"({"title": "News"})"),
            PopupType::FullScreen));
        World::RunFrames(2);
        CallbacksPopupScreen* popup = Popup();
        ASSERT_NE(popup, nullptr);
        CallbackFullScreen* full = popup->popupFullScreen.Get();
        ASSERT_TRUE(Shown(full));
        EXPECT_EQ(full->txtTitle->GetText(), "News");
        EXPECT_EQ(Shown(full->btnClose.Get()), closable);
        if (closable) {
            full->btnClose->onClick.Invoke();
        } else {
            Stack().PopModal(false);
        }
        World::RunFor(0.3);
        EXPECT_EQ(Popup(), nullptr);
        EXPECT_FALSE(Stack().IsCallbackPopupOpen());
    }
}

// Time runs from the opening: at 0 s the banner is off screen, at 0.5 s in place, at 5.5 s still
// there, at 6 s slid out again and at 6.3 s destroyed.
TEST_F(CallbackScreensTest, BannerSlidesInStaysAndClosesItselfAfterSixSeconds) {
    ASSERT_TRUE(ShowCallbackNotification(Make("message", R"({"ui": "notification", "title": "New episode",
        "message": "Tap to read", "buttons": {"align": "vertical", "items": [
            {"title": "Open", "actions": [{"name": "external", "url": "https://example.com/first"}]},
            {"title": "Other", "actions": [{"name": "external", "url": "https://example.com/second"}]}]}})")));
    CallbacksPopupScreen* popup = Popup();
    ASSERT_NE(popup, nullptr);
    Engine::RectTransform* banner = popup->notificationPopup.Get();
    // Checked before any frame has run, so the banner cannot flash up at its final place first.
    EXPECT_FLOAT_EQ(banner->AnchoredPosition().y, CallbacksPopupScreen::NOTIFICATION_HIDDEN_POS);
    World::RunFor(0.5);
    EXPECT_FLOAT_EQ(banner->AnchoredPosition().y, CallbacksPopupScreen::NOTIFICATION_SHOW_POS);
    EXPECT_TRUE(Shown(popup->notificationPanel.Get()));
    EXPECT_FALSE(Shown(popup->blackBG.Get()));
    EXPECT_EQ(popup->txtTitleNotif->GetText(), "New episode");

    // A tap runs the first item's actions only, and the banner stays.
    banner->GetComponent<Engine::Button>()->onClick.Invoke();
    // Two items with different addresses are given, which makes it visible that the second one's
    // action did not run.
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/first"});
    EXPECT_EQ(sounds, 1);
    World::RunFor(5.0);
    EXPECT_EQ(Popup(), popup) << "5.5 s: still on screen";
    World::RunFor(0.5);
    EXPECT_FLOAT_EQ(banner->AnchoredPosition().y, CallbacksPopupScreen::NOTIFICATION_HIDDEN_POS);
    World::RunFor(0.3);
    EXPECT_EQ(Popup(), nullptr);
    EXPECT_FALSE(Stack().IsCallbackPopupOpen());
    EXPECT_EQ(TopModal(), nullptr);
}

TEST_F(CallbackScreensTest, BannerTimeStartsOnlyWhenStartUpHasFinished) {
    bool startUp = true;
    // The hook reads the local variable by reference, so changing it below ends the start-up as
    // far as the screens can see.
    CallbackScreenConnections().startUpRunning = [&startUp] { return startUp; };
    ASSERT_TRUE(ShowCallbackNotification(Make("message", R"({"title": "Welcome back"})")));
    // Longer than the six seconds a banner lasts, so a timer running too early would have closed
    // it by now.
    World::RunFor(8.0);
    CallbacksPopupScreen* popup = Popup();
    ASSERT_NE(popup, nullptr) << "waits, whatever the time";
    EXPECT_TRUE(popup->WaitsForStartUp());
    // While it waits, the copy exists and holds the queue, but it is not yet a modal of Home.
    EXPECT_EQ(TopModal(), nullptr);
    EXPECT_TRUE(Stack().IsCallbackPopupOpen()) << "holds the queue while it waits";

    // The flag changes before the event is raised, so a screen that asks again while handling the
    // event finds the start-up finished.
    startUp = false;
    ActionEvents::GameLoadedCompletely();
    EXPECT_EQ(TopModal(), popup);
    EXPECT_FALSE(popup->WaitsForStartUp());
    // The six seconds count from the event: after 5.5 s the banner is still there, after 6.3 s it
    // is gone.
    World::RunFor(5.5);
    EXPECT_EQ(Popup(), popup);
    World::RunFor(0.8);
    EXPECT_EQ(Popup(), nullptr);
    ActionEvents::GameLoadedCompletely();  // a later sign-in shows nothing again
    EXPECT_EQ(TopModal(), nullptr);
}

// With one item the panel is refused: the call returns false, the queue is not held and no copy
// remains. The same type with two items then opens, the first item going to the leave button and
// the second to the read button.
TEST_F(CallbackScreensTest, PanelNeedsTwoButtonItems) {
    EXPECT_FALSE(ShowCallbackPanel(Make("message", R"({"ui": "panel", "title": "Only one",
        "buttons": {"items": [{"title": "Leave", "actions": [{"name": "close", "target": "self"}]}]}})")));
    World::RunFrames(1);
    EXPECT_FALSE(Stack().IsCallbackPopupOpen());
    EXPECT_EQ(TopModal(), nullptr);
    EXPECT_EQ(World::Find("CallbackPanel-Canvas"), nullptr) << "no copy is left behind";

    ASSERT_TRUE(ShowCallbackPanel(Make("message", R"({"ui": "panel", "title": "Night Shift",
        "subtitle": "NEW STORY", "message": "A city that never sleeps.", "buttons": {"items": [
            {"title": "Leave", "actions": [{"name": "close", "target": "self"}]},
            {"title": "Read", "actions": [{"name": "external", "url": "https://example.com/read"},
                                          {"name": "close", "target": "self"}]}]}})")));
    World::RunFrames(2);
    auto* panel = Open<CallbackPanelMessageScreen>("CallbackPanel-Canvas");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(Stack().IsCallbackPopupOpen());
    EXPECT_EQ(TopModal(), panel);
    EXPECT_EQ(panel->txtSubTitle->GetText(), "NEW STORY");
    EXPECT_EQ(panel->btnRead->btnText->GetText(), "Read");
    EXPECT_EQ(panel->btnLeave->buttonActions.size(), 1U);
    // The button runs its two actions in order: it opens the address and then closes the panel,
    // which also releases the queue.
    panel->btnRead->OnButtonAction();
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/read"});
    World::RunFor(0.3);
    EXPECT_EQ(Open<CallbackPanelMessageScreen>("CallbackPanel-Canvas"), nullptr);
    EXPECT_FALSE(Stack().IsCallbackPopupOpen());
}

// Two items have the type "accept", at positions 1 and 2, and the later one wins. None has
// "dismiss", so the lookup falls back to position 0, and the reject button shows "First" and opens
// the first address.
TEST_F(CallbackScreensTest, CallButtonsUseTheLastItemOfTheirKindElseTheFirst) {
    ASSERT_TRUE(ShowIncomingCall(Make("incoming-call", R"({"title": "Mia", "message": "Incoming call",
        "phonenumber": "+1 555 0100", "buttons": {"items": [
            {"type": "answer", "title": "First", "actions": [{"name": "external", "url": "https://example.com/1"}]},
            {"type": "accept", "title": "Pick up", "actions": [{"name": "external", "url": "https://example.com/2"}]},
            {"type": "accept", "title": "Answer", "actions": [{"name": "external", "url": "https://example.com/3"}]}]}})")));
    World::RunFrames(1);
    auto* call = Open<PhoneCallbackScreen>("PhoneCallback-Canvas");
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(TopModal(), call);
    EXPECT_EQ(call->GetButtonIndex("accept"), 2);
    EXPECT_EQ(call->GetButtonIndex("dismiss"), 0);
    EXPECT_EQ(call->txtCallerName->GetText(), "Mia");
    EXPECT_EQ(call->txtTitle->GetText(), "Incoming call");
    EXPECT_EQ(call->txtPhoneNumber->GetText(), "+1 555 0100");
    EXPECT_EQ(call->txtAccept->GetText(), "Answer");
    EXPECT_EQ(call->txtReject->GetText(), "First");
    // Both buttons can be pressed in turn because neither has a close action, so the call stays
    // open and the addresses are logged in the order of the presses.
    call->btnReject->onClick.Invoke();
    call->btnAccept->onClick.Invoke();
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/1", "https://example.com/3"}));
    EXPECT_EQ(call, Open<PhoneCallbackScreen>("PhoneCallback-Canvas")) << "no action closed it";
}

// Ring tone and vibration belong to the open call: they start with it, repeat while it is shown,
// and must not outlast it.
TEST_F(CallbackScreensTest, CallRingsAndVibratesWhileShownAndStopsOnClose) {
    ASSERT_TRUE(ShowIncomingCall(Make("incoming-call", (std::string(R"({"title": "Mia",
        "sound": {"asset": ")") + RING + R"(", "repeat": true}, "vibrate": {"enabled": true},
        "buttons": {"items": [{"type": "dismiss", "title": "Decline", "actions": [{"name": "close", "target": "self"}]}]}})")
                                                           .c_str())));
    // Counted before any frame runs: the first vibration comes with the opening and does not wait
    // for the sound to load.
    EXPECT_EQ(haptics.onceCount, 1);
    // Gives the scripted sound time to arrive; only then can the source be playing.
    World::RunFrames(3);
    auto* call = Open<PhoneCallbackScreen>("PhoneCallback-Canvas");
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->RingToneKey(), Helpers::Utils::UrlAsKey(RING));
    Engine::AudioSource* ring = Helpers::AudioManager::Instance().MusicExtraSource();
    EXPECT_TRUE(ring->IsPlaying());
    EXPECT_TRUE(ring->loop);
    World::RunFor(50.0);
    EXPECT_EQ(haptics.onceCount, 2) << "again every 50 s";

    call->OnRejectClickEvent();
    // Leaves time for the screen to close and the sound to end before both are checked.
    World::RunFor(0.6);
    EXPECT_FALSE(ring->IsPlaying());
    EXPECT_EQ(Open<PhoneCallbackScreen>("PhoneCallback-Canvas"), nullptr);
    EXPECT_FALSE(Stack().IsCallbackPopupOpen());
    // Longer than the 50 s between vibrations, so a repeat left running after the close would
    // raise the count to 3.
    World::RunFor(60.0);
    EXPECT_EQ(haptics.onceCount, 2);
}

TEST_F(CallbackScreensTest, ClosingShowsTheNextQueuedCallbackNewestFirstAlsoByTheBackKey) {
    Stack().AddCallbackList({Make("message", R"({"title": "A"})"), Make("adjust", R"({"title": "B"})"),
                             Make("message", R"({"title": "C"})")});
    // The newest callback is dispatched inside AddCallbackList itself, before any frame, and its
    // pop-up then keeps the other two waiting.
    EXPECT_EQ(dispatcher->dispatched, std::vector<std::string>{"C"});
    World::RunFrames(2);
    EXPECT_EQ(Popup()->txtTitle_1->GetText(), "C");

    PressBack();
    World::RunFor(0.3);
    // Closing C sends B, which shows nothing and is consumed at once, so A follows in the same
    // step. One press of the back key therefore adds two entries to the log.
    EXPECT_EQ(dispatcher->dispatched, (std::vector<std::string>{"C", "B", "A"}));
    ASSERT_NE(Popup(), nullptr);
    EXPECT_EQ(Popup()->txtTitle_1->GetText(), "A");
    // One modal, not two: C has left the list by the time A is open.
    EXPECT_EQ(home->arrModalScreens.size(), 1U);

    PressBack();
    World::RunFor(0.3);
    EXPECT_EQ(Popup(), nullptr);
    EXPECT_TRUE(Stack().PendingCallbacks().empty());
    EXPECT_FALSE(Stack().IsCallbackPopupOpen());
}

TEST_F(CallbackScreensTest, BurstLastsOneAndAHalfSecondsUnlessThePageChanges) {
    auto* effect = World::Find("ParticleAnimation-Canvas")->GetComponent<ParticleAnimation>();
    // An empty address starts nothing, not even a burst without a picture.
    PlayParticleBurst("");
    EXPECT_FALSE(effect->IsPlaying());

    PlayParticleBurst(PICTURE);
    // The picture has to be downloaded before it can serve as the texture.
    World::RunFrames(3);
    ASSERT_TRUE(effect->IsPlaying());
    EXPECT_NE(effect->particle->texture, nullptr) << "textured with the picture";
    World::RunFor(1.5);
    EXPECT_FALSE(effect->IsPlaying());
    // At the end the particles are removed as well, so none stay on screen after the effect has
    // stopped.
    EXPECT_EQ(effect->particle->ParticleCount(), 0U);

    PlayRewardBurst();
    // The reward burst uses no picture, so the texture of the previous burst must not carry over.
    EXPECT_EQ(effect->particle->texture, nullptr);
    // Well short of the 1.5 s, so the burst is still running with live particles when the page
    // changes.
    World::RunFor(0.5);
    EXPECT_GT(effect->particle->ParticleCount(), 0U);
    Stack().PushScene(MakeScreen("Settings"), true);
    World::RunFrames(1);
    EXPECT_FALSE(effect->IsPlaying()) << "another page ends the burst at once";
    EXPECT_EQ(effect->particle->ParticleCount(), 0U);
}

}  // namespace
}  // namespace Orvanta::Screens

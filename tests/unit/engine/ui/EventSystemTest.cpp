#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/InputField.h"
#include "engine/ui/ScrollRect.h"

namespace Orvanta::Engine::Testing {
namespace {

class EventSystemTest : public UiTest {
protected:
    Button* AddButton(const char* name, RectPlacement placement, SceneObject* parent,
                      std::vector<std::string>* log) {
        SceneObject* o = Element(name, placement, parent);
        o->AddComponent<Image>();
        auto* b = o->AddComponent<Button>();
        std::string label = name;
        b->onClick.AddListener([log, label] { log->push_back(label); });
        return b;
    }
    SceneObject* Canvas2(int sortOrder) {
        SceneObject* o = World::CreateObject("Canvas2");
        o->AddComponent<RectTransform>();
        o->AddComponent<Canvas>()->sortOrder = sortOrder;
        return o;
    }
    std::vector<std::string> clicks;
};

TEST_F(EventSystemTest, TopmostGraphicWinsAcrossCanvasesAndSiblings) {
    AddButton("Under", At(0, 0, 500, 500), canvasObject, &clicks);
    AddButton("Over", At(100, 100, 200, 200), canvasObject, &clicks);  // later sibling: drawn above
    EventSystem::Tap(Pixel(150, 150));
    EventSystem::Tap(Pixel(400, 400));
    EXPECT_EQ(clicks, (std::vector<std::string>{"Over", "Under"}));

    // A canvas with a higher sort order is above, even though it is an earlier root... or a later one.
    SceneObject* top = Canvas2(10);
    top->SetSiblingIndex(0);
    AddButton("Popup", At(0, 0, 300, 300), top, &clicks);
    clicks.clear();
    EventSystem::Tap(Pixel(150, 150));
    EXPECT_EQ(clicks, (std::vector<std::string>{"Popup"}));
    top->GetComponent<Canvas>()->sortOrder = -1;
    clicks.clear();
    EventSystem::Tap(Pixel(150, 150));
    EXPECT_EQ(clicks, (std::vector<std::string>{"Over"}));
}

TEST_F(EventSystemTest, FullScreenBlockerSwallowsAndGroupsLetThrough) {
    AddButton("Ok", At(0, 0, 500, 500), canvasObject, &clicks);
    SceneObject* blocker = Element("Blocker", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
    blocker->AddComponent<Image>()->color = {0, 0, 0, 0};  // invisible but a raycast target
    EventSystem::Tap(Pixel(100, 100));
    EXPECT_TRUE(clicks.empty());
    EXPECT_EQ(&EventSystem::Raycast(Pixel(100, 100))->GetSceneObject(), blocker);

    blocker->AddComponent<CanvasGroup>()->blocksRaycasts = false;
    EventSystem::Tap(Pixel(100, 100));
    EXPECT_EQ(clicks, (std::vector<std::string>{"Ok"}));

    blocker->SetActive(false);
    blocker->SetActive(true);
    blocker->GetComponent<Image>()->raycastTarget = false;
    blocker->GetComponent<CanvasGroup>()->blocksRaycasts = true;
    EventSystem::Tap(Pixel(100, 100));
    EXPECT_EQ(clicks.size(), 2u);
}

TEST_F(EventSystemTest, NonInteractableGroupsAndButtonsIgnoreClicks) {
    Button* ok = AddButton("Ok", At(0, 0, 500, 500), canvasObject, &clicks);
    ok->SetInteractable(false);
    EventSystem::Tap(Pixel(100, 100));
    EXPECT_TRUE(clicks.empty());
    EXPECT_EQ(ok->GetComponent<Image>()->stateTint, ok->disabledTint);
    ok->SetInteractable(true);
    canvasObject->AddComponent<CanvasGroup>()->interactable = false;
    EventSystem::Tap(Pixel(100, 100));
    EXPECT_TRUE(clicks.empty());
}

TEST_F(EventSystemTest, MaskedChildrenAreNotHitOutsideTheMask) {
    SceneObject* viewport = Element("Viewport", At(0, 0, 200, 200));
    viewport->AddComponent<RectMask>();
    AddButton("Item", At(0, 0, 200, 600), viewport, &clicks);  // reaches beyond the viewport
    EventSystem::Tap(Pixel(100, 400));
    EXPECT_TRUE(clicks.empty());
    EventSystem::Tap(Pixel(100, 100));
    EXPECT_EQ(clicks, (std::vector<std::string>{"Item"}));
}

TEST_F(EventSystemTest, ClickNeedsUpOnTheSameHandlerAndNoDrag) {
    AddButton("A", At(0, 0, 200, 200), canvasObject, &clicks);
    AddButton("B", At(300, 0, 200, 200), canvasObject, &clicks);
    EventSystem::PointerDown(Pixel(100, 100));
    EventSystem::PointerUp(Pixel(400, 100));
    EXPECT_TRUE(clicks.empty());
    // A child graphic without a handler routes to the button above it.
    SceneObject* icon = Element("Icon", At(10, 10, 50, 50), World::Find("Canvas/A"));
    icon->AddComponent<Image>();
    EventSystem::Tap(Pixel(20, 20));
    EXPECT_EQ(clicks, (std::vector<std::string>{"A"}));
}

TEST_F(EventSystemTest, BackKeyIsAFlagForOneFrame) {
    EventSystem::QueueBack();
    EXPECT_FALSE(EventSystem::BackPressed());
    EventSystem::BeginFrame();
    EXPECT_TRUE(EventSystem::BackPressed());
    EventSystem::BeginFrame();
    EXPECT_FALSE(EventSystem::BackPressed());
}

// A field that records its keys.
class KeyLog : public Cloneable<KeyLog>, public KeyboardTarget {
public:
    std::vector<Key> keys;
    void OnKey(Key key) override { keys.push_back(key); }
};

TEST_F(EventSystemTest, KeysGoToTheSelectedFieldElseTheyAreTheFramesShortcutsPressedOnce) {
    EventSystem::BeginFrame();
    EventSystem::KeyDown(Key::Space);
    EventSystem::KeyDown(Key::Digit3);
    EventSystem::KeyDown(Key::Space, true);  // held down: no second press
    EXPECT_EQ(EventSystem::KeysPressed(), (std::vector<Key>{Key::Space, Key::Digit3}));
    EXPECT_EQ(DigitOf(Key::Digit3), 3);
    EXPECT_EQ(DigitOf(Key::Digit9), 9);
    EXPECT_EQ(DigitOf(Key::Space), 0);
    EventSystem::BeginFrame();
    EXPECT_TRUE(EventSystem::KeysPressed().empty());

    // A field with the focus takes every key, held ones too; nothing is a shortcut then.
    auto* field = Element("Field")->AddComponent<KeyLog>();
    EventSystem::Select(field);
    EventSystem::KeyDown(Key::Enter);
    EventSystem::KeyDown(Key::Backspace, true);
    EXPECT_EQ(field->keys, (std::vector<Key>{Key::Enter, Key::Backspace}));
    EXPECT_TRUE(EventSystem::KeysPressed().empty());
    EventSystem::Select(nullptr);

    // Queued for the next frame (scripts acting between frames), as the back key is.
    EventSystem::QueueKey(Key::Right);
    EXPECT_TRUE(EventSystem::KeysPressed().empty());
    EventSystem::BeginFrame();
    EXPECT_EQ(EventSystem::KeysPressed(), (std::vector<Key>{Key::Right}));

    // A held back key closes one screen, not one per repeat.
    EventSystem::BeginFrame();
    EventSystem::KeyDown(Key::Back, true);
    EXPECT_FALSE(EventSystem::BackPressed());
}

// A touch area (a full-screen graphic with a click handler) around a scroll area that has no graphic of its
// own where its list is short, as a story view holds its history.
TEST_F(EventSystemTest, TheWheelAndADragScrollTheListUnderThePointerWhereItHasNoGraphic) {
    SceneObject* area = Element("Area", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
    area->AddComponent<Image>();
    auto* taps = area->AddComponent<Button>();
    taps->onClick.AddListener([this] { clicks.push_back("Area"); });
    SceneObject* list = Element("List", At(0, 0, 500, 1000), area);
    list->AddComponent<RectMask>();
    SceneObject* content = Element("Content", {{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 3000}}, list);
    auto* scroll = list->AddComponent<ScrollRect>();
    scroll->content = content->GetComponent<RectTransform>();
    SceneObject* line = Element("Line", At(0, 2800, 500, 200), content);  // one line at the top
    line->AddComponent<Image>();
    World::RunFrames(1);
    scroll->SetVerticalNormalizedPosition(0);
    const float bottom = scroll->Offset();

    // Over the empty part of the list, over its line, and outside the list.
    EXPECT_TRUE(EventSystem::Scroll(Pixel(250, 100), EventSystem::WHEEL_NOTCH));
    EXPECT_FLOAT_EQ(scroll->Offset(), bottom - EventSystem::WHEEL_NOTCH);
    scroll->SetOffset(0);
    World::RunFrames(1);
    EXPECT_TRUE(EventSystem::Scroll(Pixel(250, 900), -EventSystem::WHEEL_NOTCH));
    EXPECT_FLOAT_EQ(scroll->Offset(), EventSystem::WHEEL_NOTCH);
    EXPECT_FALSE(EventSystem::Scroll(Pixel(700, 100), EventSystem::WHEEL_NOTCH));

    // A drag on the empty part moves the list and is no tap; a tap there is the area's.
    scroll->SetOffset(1000);
    EventSystem::PointerDown(Pixel(250, 200));
    for (int i = 1; i <= 3; ++i) {
        World::RunFrames(1);
        EventSystem::PointerMove(Pixel(250, 200 + 100.0f * static_cast<float>(i)));
    }
    EventSystem::PointerUp(Pixel(250, 500));
    EXPECT_GT(scroll->Offset(), 1200);
    EXPECT_TRUE(clicks.empty());
    EventSystem::Tap(Pixel(250, 200));
    EXPECT_EQ(clicks, (std::vector<std::string>{"Area"}));

    // A pop-up over it takes the wheel: the list behind does not move.
    SceneObject* popup = Element("Popup", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
    popup->AddComponent<Image>();
    World::RunFrames(1);
    const float before = scroll->Offset();
    EXPECT_FALSE(EventSystem::Scroll(Pixel(250, 100), EventSystem::WHEEL_NOTCH));
    EXPECT_FLOAT_EQ(scroll->Offset(), before);
}

}  // namespace
}  // namespace Orvanta::Engine::Testing

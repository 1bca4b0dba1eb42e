#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"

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

}  // namespace
}  // namespace Orvanta::Engine::Testing

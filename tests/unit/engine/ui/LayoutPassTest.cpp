// The layout pass skips a canvas only while nothing it reads has changed: each kind of change lays the
// canvas out again, with the same result as a full pass.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"

namespace Orvanta::Engine::Testing {
namespace {

class Metrics final : public FontMetrics {
public:
    explicit Metrics(float advance = 1) : advance_(advance) {}
    float Advance(char32_t, const TextStyle& s) const override { return s.size * advance_; }
    float LineHeight(const TextStyle& s) const override { return s.size * 1.2f; }
    float Ascent(const TextStyle& s) const override { return s.size; }

private:
    float advance_;
};

std::string Words(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        s += i ? " word" : "word";
    }
    return s;
}

class LayoutPassTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        SetFontMetrics(std::make_shared<Metrics>());
    }

    // A list across the canvas that fits its height to three rows of 100 and a wrapped label; a spare row
    // is left out of the layout.
    struct Chat {
        SceneObject* list = nullptr;
        VerticalLayoutGroup* group = nullptr;
        std::vector<SceneObject*> rows;
        Text* label = nullptr;
        LayoutElement* spare = nullptr;
    };
    Chat Build(SceneObject* parent = nullptr) {
        Chat c;
        c.list = Element("List", {{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0}}, parent ? parent : canvasObject);
        c.group = c.list->AddComponent<VerticalLayoutGroup>();
        c.group->spacing = 10;
        c.group->controlChildWidth = true;
        c.group->controlChildHeight = true;
        c.group->childForceExpandWidth = true;
        c.list->AddComponent<ContentSizeFitter>()->verticalFit = FitMode::PreferredSize;
        for (int i = 0; i < 3; ++i) {
            SceneObject* row = Element("Row", {}, c.list);
            row->AddComponent<LayoutElement>()->preferredHeight = 100;
            c.rows.push_back(row);
        }
        c.label = Element("Label", {}, c.list)->AddComponent<Text>();
        c.label->SetFontSize(10);
        c.label->SetText(Words(30));  // 1,490 units: two lines at 1,080, one at 2,160
        c.spare = Element("Spare", {}, c.list)->AddComponent<LayoutElement>();
        c.spare->ignoreLayout = true;
        return c;
    }
    static float Height(const Chat& c) { return c.list->GetComponent<RectTransform>()->Size().y; }
};

TEST_F(LayoutPassTest, EveryKindOfChangeLaysTheCanvasOutAgain) {
    struct Case {
        const char* change;
        std::function<void(Chat&)> apply;
    };
    const std::vector<Case> cases = {
        {"text", [](Chat& c) { c.label->SetText(Words(50)); }},
        {"text style", [](Chat& c) { c.label->SetFontSize(20); }},
        {"size set directly",
         [](Chat& c) { c.list->GetComponent<RectTransform>()->placement.sizeDelta.x = -600; }},
        {"size through a setter",
         [](Chat& c) {
             c.list->GetComponent<RectTransform>()->SetSizeDelta({-600, 0});
         }},
        {"child added",
         [](Chat& c) {
             SceneObject* row = World::CreateObject("New", c.list);
             row->AddComponent<RectTransform>();
             row->AddComponent<LayoutElement>()->preferredHeight = 40;
         }},
        {"child destroyed", [](Chat& c) { World::DestroyImmediate(c.rows[1]); }},
        {"child flagged for destruction", [](Chat& c) { World::Destroy(c.rows[1]); }},
        {"child moved away", [](Chat& c) { c.rows[0]->SetParent(nullptr); }},
        {"child deactivated", [](Chat& c) { c.rows[2]->SetActive(false); }},
        {"component disabled", [](Chat& c) { c.spare->SetEnabled(false); }},
        {"layout element setting",
         [](Chat& c) { c.rows[0]->GetComponent<LayoutElement>()->preferredHeight = 150; }},
        {"group setting", [](Chat& c) { c.group->spacing = 30; }},
        {"fitter setting",
         [](Chat& c) {
             c.list->GetComponent<ContentSizeFitter>()->verticalFit = FitMode::Unconstrained;
             c.list->GetComponent<RectTransform>()->SetSizeDelta({0, 77});
         }},
        {"screen size",
         [](Chat&) {
             Screen::Set(ScreenInfo{2160, 1920});
         }},
        {"fonts", [](Chat&) { SetFontMetrics(std::make_shared<Metrics>(2.0f)); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.change);
        Screen::Set(ScreenInfo{1080, 1920});
        SetFontMetrics(std::make_shared<Metrics>());
        Chat chat = Build();
        LayoutRebuilder::Rebuild();
        LayoutRebuilder::Rebuild();
        const float before = Height(chat);
        ASSERT_FLOAT_EQ(before, 3 * 100 + 3 * 10 + 2 * 12);

        k.apply(chat);
        LayoutRebuilder::Rebuild();
        const float incremental = Height(chat);
        LayoutRebuilder::Rebuild(*canvasObject);  // a full pass, whatever changed
        EXPECT_NE(incremental, before);
        EXPECT_FLOAT_EQ(incremental, Height(chat));
        World::DestroyImmediate(chat.list);
        if (SceneObject* moved = World::Find("Row")) {
            World::DestroyImmediate(moved);
        }
    }
}

TEST_F(LayoutPassTest, OnlyTheCanvasThatChangedIsLaidOutAgain) {
    SceneObject* otherObject = World::CreateObject("Other");
    otherObject->AddComponent<RectTransform>();
    otherObject->AddComponent<Canvas>();
    Chat mine = Build();
    Chat other = Build(otherObject);
    LayoutRebuilder::Rebuild();
    LayoutRebuilder::Rebuild();  // the pass after a change proves the layout settled

    uint64_t passes = LayoutRebuilder::CanvasPassCount();
    LayoutRebuilder::Rebuild();
    EXPECT_EQ(LayoutRebuilder::CanvasPassCount(), passes) << "nothing changed";

    mine.label->SetText(Words(50));
    LayoutRebuilder::Rebuild();
    EXPECT_EQ(LayoutRebuilder::CanvasPassCount(), passes + 1) << "only the canvas whose text changed";
    EXPECT_FLOAT_EQ(Height(mine), 3 * 100 + 3 * 10 + 3 * 12);
    EXPECT_FLOAT_EQ(Height(other), 3 * 100 + 3 * 10 + 2 * 12);

    // Until a pass changes nothing, the canvas is laid out again; then it rests.
    for (int i = 0; i < 3; ++i) {
        LayoutRebuilder::Rebuild();
    }
    passes = LayoutRebuilder::CanvasPassCount();
    LayoutRebuilder::Rebuild();
    EXPECT_EQ(LayoutRebuilder::CanvasPassCount(), passes);
}

TEST_F(LayoutPassTest, ARevealOrAColourChangeNeedsNoLayout) {
    Chat chat = Build();
    LayoutRebuilder::Rebuild();
    LayoutRebuilder::Rebuild();
    uint64_t passes = LayoutRebuilder::CanvasPassCount();
    chat.label->SetVisibleCharacters(10);
    chat.label->color = {1, 0, 0, 1};
    LayoutRebuilder::Rebuild();
    EXPECT_EQ(LayoutRebuilder::CanvasPassCount(), passes);
}

// Layout reads sizes: moving content no pass places, or typing into a label no pass measures, lays nothing
// out; a position a group sets, or a text a group measures, still does.
TEST_F(LayoutPassTest, OnlyWhatAPassReadsOrSetsLaysOutAgain) {
    Chat chat = Build();
    Text* fixed = Element("Fixed", At(0, 0, 400, 100))->AddComponent<Text>();
    LayoutRebuilder::Rebuild();
    LayoutRebuilder::Rebuild();
    const uint64_t passes = LayoutRebuilder::CanvasPassCount();

    chat.list->GetComponent<RectTransform>()->SetAnchoredPosition({0, 700});  // a scrolled list
    fixed->SetText(Words(40));
    fixed->GetSceneObject().GetComponent<RectTransform>()->SetAnchoredPosition({5, 5});
    LayoutRebuilder::Rebuild();
    EXPECT_EQ(LayoutRebuilder::CanvasPassCount(), passes);
    EXPECT_FLOAT_EQ(chat.list->GetComponent<RectTransform>()->AnchoredPosition().y, 700);

    struct Case {
        const char* change;
        std::function<void()> apply;
    };
    auto* row = chat.rows[1]->GetComponent<RectTransform>();
    const Vec2 placed = row->AnchoredPosition();
    const std::vector<Case> cases = {
        {"a group's child moved",
         [&] {
             row->SetAnchoredPosition({33, 44});
         }},
        {"a measured text", [&] { chat.label->SetText(Words(10)); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.change);
        const uint64_t before = LayoutRebuilder::CanvasPassCount();
        k.apply();
        LayoutRebuilder::Rebuild();
        EXPECT_GT(LayoutRebuilder::CanvasPassCount(), before);
        const Vec2 incremental = row->AnchoredPosition();
        const float height = Height(chat);
        LayoutRebuilder::Rebuild(*canvasObject);
        EXPECT_EQ(incremental, row->AnchoredPosition());
        EXPECT_EQ(incremental, placed);
        EXPECT_FLOAT_EQ(height, Height(chat));
    }
}

// Setting a scroll position lays the canvas out only when it changed, and then before it reads the range.
TEST_F(LayoutPassTest, AScrollPositionLaysOutOnlyAChangedCanvas) {
    SceneObject* view = Element("Scroll", At(0, 0, 1080, 200));
    Chat chat = Build(view);
    auto* scroll = view->AddComponent<ScrollRect>();
    scroll->content = chat.list->GetComponent<RectTransform>();
    LayoutRebuilder::Rebuild();
    LayoutRebuilder::Rebuild();

    uint64_t passes = LayoutRebuilder::CanvasPassCount();
    scroll->SetVerticalNormalizedPosition(0);
    scroll->SetVerticalNormalizedPosition(0.5f);
    EXPECT_EQ(LayoutRebuilder::CanvasPassCount(), passes) << "nothing changed";
    EXPECT_FLOAT_EQ(scroll->MaxOffset(), 3 * 100 + 3 * 10 + 2 * 12 - 200);

    SceneObject* added = World::CreateObject("New", chat.list);
    added->AddComponent<RectTransform>();
    added->AddComponent<LayoutElement>()->preferredHeight = 40;
    scroll->SetVerticalNormalizedPosition(0);
    EXPECT_GT(LayoutRebuilder::CanvasPassCount(), passes);
    EXPECT_FLOAT_EQ(scroll->MaxOffset(), 3 * 100 + 40 + 4 * 10 + 2 * 12 - 200);
    EXPECT_FLOAT_EQ(scroll->Offset(), scroll->MaxOffset());
}

}  // namespace
}  // namespace Orvanta::Engine::Testing

// The tab bar as the layout "ui/tab_bar.json" builds it: edge, colours, icon fetch, items, selection and
// the pages it opens; the small toggle tab.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../content/ContentHostFixture.h"
#include "UiFixture.h"
#include "app/AppData.h"
#include "content/AssetCache.h"
#include "content/Utils.h"
#include "engine/layout/LayoutLoader.h"
#include "json/Json.h"
#include "json/Record.h"
#include "ui/TapBarMenu.h"
#include "ui/UiComponents.h"

namespace Orvanta::UI::Testing {
namespace {

using Engine::Color;
using Engine::GradientDirection;
using Engine::Vec2;
using Helpers::Utils;
using Json::Ordered;
using Platform::Http::FakeAnswer;

// Loads the layout file itself instead of building the bar by hand, so that object names, anchors
// and component references are tested along with the code.
std::filesystem::path LayoutFile() {
    return std::filesystem::path(ORVANTA_TEST_ASSETS_DIR) / "layouts" / "ui" / "tab_bar.json";
}
// Must match the object names in the layout. An item's name is appended to it, because the bar
// names each item object after its item.
constexpr const char* ITEMS_PATH = "TapBar-Canvas/Safe/Bar/Items/";

// The name becomes part of the file name, for example "news" gives tab_news.png, which makes
// requests countable per item and look.
std::string IconUrl(const std::string& name) {
    return "http://cdn.test/ui/tab_" + name + ".png";
}

// One server item opening the page of its name, with the reference looks: a grey default icon and a white
// selected icon under a pink-to-violet gradient.
Ordered Item(const std::string& name, const std::string& state = "default", const std::string& image = "",
             const std::string& selectedImage = "") {
    // An empty image argument stands for the item's own address, so by default an item has two
    // distinct pictures, one per look. The action's target equals the name, which ties a tap to
    // the page connection set up in the fixture.
    return Ordered{{"name", name},
                   {"label", "Label " + name},
                   {"state", state},
                   {"icon",
                    {{"default", {{"color", "#9A93B5"}, {"image", image.empty() ? IconUrl(name) : image}}},
                     {"selected",
                      {{"color", "#FFFFFF"},
                       {"gradient", {{"start", "#E94B7B"}, {"end", "#8F5BD7"}, {"direction", "horizontal"}}},
                       {"image", selectedImage.empty() ? IconUrl(name + "_selected") : selectedImage}}}}},
                   {"actions", Ordered::array({{{"name", "openScreen"}, {"target", name}}})}};
}

Ordered Bar(Ordered items, std::optional<std::string> position = "bottom") {
    Ordered ui{
        {"backgroundColor", "#1E1B2E"},
        {"backgroundColorGradient", {{"start", "#2B2540"}, {"end", "#1E1B2E"}, {"direction", "vertical"}}}};
    // Without a value the key is left out altogether, which is a different case from a value that
    // is not recognised.
    if (position) {
        ui["position"] = *position;
    }
    return Ordered{{"ui", ui}, {"items", std::move(items)}};
}

// Three items with the first one marked as selected; several tests change this before building.
Ordered ReferenceBar() {
    return Bar(Ordered::array({Item("homepage", "selected"), Item("news"), Item("settings")}));
}

class TapBarMenuTest : public UiTest {
protected:
    // The content host (data folder, scripted HTTP, picture decoder) the asset cache runs on.
    struct Content : Helpers::Testing::ContentHostFixture {
        using ContentHostFixture::http;
        using ContentHostFixture::SetUp;
        using ContentHostFixture::TearDown;
        // The content fixture is itself a test class with a pure virtual body. This empty one lets
        // it be created as a plain member, so that its set-up can be combined with that of UiTest.
        void TestBody() override {}
    };

    void SetUp() override {
        UiTest::SetUp();
        content.SetUp();
        // A catch-all that answers any request with a 4 by 4 picture, which is where the sprite
        // widths of 4 come from. Answers registered later, in a test, take precedence over it.
        content.http.Answer([](const auto&) { return true; }, FakeAnswer{.body = "IMG 4 4"});
        // The component types must be registered before the layout is loaded, because the loader
        // creates them from the names in the file.
        RegisterUiComponents();
        MakeBlocker();
        home = MakeScreen("Home", {.index = 2, .bottomBar = true, .dontAffectBars = true});
        news = MakeScreen("News", {.index = 1, .bottomBar = true});
        settings = MakeScreen("Settings", {.index = 4, .bottomBar = true});
        // Stands in for the lookup of pages by name. A name it does not know gives null, which the
        // test with the "store" item relies on.
        TapBarMenu::Connections().page = [this](std::string_view name) -> CustomCanvasSceneObject* {
            if (name == "homepage") {
                return home;
            }
            if (name == "news") {
                return news;
            }
            return name == "settings" ? settings : nullptr;
        };
        // Returns the address of the fixture's payload, so a test can change payload.tapbar and
        // call Init again without connecting anything anew.
        Services().appData = [this] { return &payload; };
        Engine::LayoutLoadResult result = Engine::LayoutLoader::LoadFile(LayoutFile());
        // Stops the set-up here with the loader's message, since the lines after it need the bar.
        ASSERT_TRUE(result) << result.error;
        menu = TapBarMenu::Instance();
        ASSERT_NE(menu, nullptr);
    }
    // The connections, the tab listeners and the texture resolver are global and hold lambdas that
    // refer to this fixture or to a test's locals. They are cleared first, before the objects they
    // refer to go away; the content host then ends before the UI world, the reverse of the set-up.
    void TearDown() override {
        TapBarMenu::Connections() = {};
        ToggleTab::TabItem::OnTabChanged.RemoveAllListeners();
        Engine::SetTextureResolver(nullptr);
        content.TearDown();
        UiTest::TearDown();
    }

    // Init with this tab bar, run until the fetch has ended and the items are built. The bar is shown (the
    // home page leaves the bar as it is, so the start-up flow shows it), so that its buttons take taps.
    void Build(const Ordered& tapbar) {
        // Goes through JSON reading, so the test data takes the same shape as a record read from a
        // server answer.
        payload.tapbar = Json::Read<AppData::TapBar>(tapbar);
        menu->EnableDisableObject(true);
        menu->Init();
        // The icons are fetched over several frames, so building is awaited, up to the limit of 2.
        // A bar without items would use up that limit, which is why the tests for an empty bar
        // call Init themselves.
        World::RunUntil([&] { return !menu->tapBarItems.empty(); }, 2);
        World::RunFrames(2);
    }
    static TapBarItemView* View(const std::string& name) {
        SceneObject* o = World::Find(ITEMS_PATH + name);
        return o ? o->GetComponent<TapBarItemView>() : nullptr;
    }
    // Judged by the label, which is shown on the selected item and hidden on the others. The item
    // must exist, since the view is not checked for null.
    static bool Selected(const std::string& name) {
        return View(name)->txtTitle->GetSceneObject().ActiveSelf();
    }
    std::vector<std::string> ActiveItemNames() const {
        std::vector<std::string> names;
        SceneObject* container = menu->tapbarItemContainer.Get();
        for (size_t i = 0; i < container->ChildCount(); ++i) {
            // Inactive children are skipped, so the result lists what a player would see, in the
            // order of the container.
            if (container->Child(i)->ActiveSelf()) {
                names.push_back(container->Child(i)->Name());
            }
        }
        return names;
    }
    // Counts requests with exactly this address, including repeated ones, which is how the tests
    // tell a cached picture from a second download.
    size_t SentTo(const std::string& url) const {
        const auto& sent = content.http.Sent();
        return static_cast<size_t>(
            std::count_if(sent.begin(), sent.end(), [&](const auto& r) { return r.url == url; }));
    }
    static BackStackManager& Stack() { return BackStackManager::Instance(); }
    static void Tap(const std::string& name) { View(name)->GetComponent<Engine::Button>()->Press(); }

    Content content;
    AppData::Payload payload;
    TestScreen* home = nullptr;
    TestScreen* news = nullptr;
    TestScreen* settings = nullptr;
    TapBarMenu* menu = nullptr;
};

TEST_F(TapBarMenuTest, OneBarRegistersHidesItselfAndIsShownByPagesWithTheBar) {
    EXPECT_FALSE(menu->GetSceneObject().ActiveSelf());
    EXPECT_EQ(TabBarLink::Get(), menu);
    SceneObject* another = World::CreateObject("Another-TapBar-Canvas");
    // A second bar has to give way to the first: it must neither take over Instance() nor the
    // link, and its object is gone after a frame.
    another->AddComponent<TapBarMenu>();
    World::RunFrames(1);
    EXPECT_EQ(TapBarMenu::Instance(), menu);
    EXPECT_EQ(TabBarLink::Get(), menu);
    EXPECT_EQ(World::Find("Another-TapBar-Canvas"), nullptr);  // the second one is gone

    TestScreen* story = MakeScreen("Story");  // no bottom bar
    // Pushing a page with the bottom bar shows the bar, and pushing one without it hides the bar
    // again. Both happen within the call.
    Stack().PushScene(news, false);
    EXPECT_TRUE(menu->GetSceneObject().ActiveSelf());
    Stack().PushScene(story, true);
    EXPECT_FALSE(menu->GetSceneObject().ActiveSelf());
}

TEST_F(TapBarMenuTest, TheReferenceBarIsColouredFetchesEachIconOnceAndOpensTheSelectedPage) {
    Ordered tapbar = ReferenceBar();
    // The three items cover the badge cases: one with a background colour, one whose colour is
    // empty although it has content, and one without a badge.
    tapbar["items"][0]["badge"] = {{"backgroundColor", "#E94B7B"}, {"color", "#FFFFFF"}, {"content", "3"}};
    tapbar["items"][1]["badge"] = {{"backgroundColor", ""}, {"color", "#FFFFFF"}, {"content", "1"}};
    Build(tapbar);

    EXPECT_EQ(ActiveItemNames(), (std::vector<std::string>{"homepage", "news", "settings"}));
    for (const char* name : {"homepage", "news", "settings"}) {
        // Three items share the width evenly: 3 * 360 = 1080.
        EXPECT_FLOAT_EQ(View(name)->GetComponent<Engine::RectTransform>()->CanvasRect().width, 360) << name;
        // Once per picture, although the bar fetches them ahead and the icons then ask for them as
        // well; the second request has to be met by the cache.
        EXPECT_EQ(SentTo(IconUrl(name)), 1u) << name;
        EXPECT_EQ(SentTo(IconUrl(std::string(name) + "_selected")), 1u) << name;
    }
    Engine::Image* background = menu->backgroundImages.at(0).Get();
    EXPECT_EQ(background->color, Utils::GetColor("#1E1B2E"));
    auto* backgroundGradient = background->GetComponent<Engine::Gradient>();
    EXPECT_TRUE(backgroundGradient->Enabled());
    EXPECT_EQ(backgroundGradient->direction, GradientDirection::Vertical);
    EXPECT_EQ(backgroundGradient->from, Utils::GetColor("#2B2540"));

    // Nobody tapped: building the bar selects the item marked as selected and opens its page, as
    // the one scene on the stack.
    EXPECT_EQ(Stack().PeekScene(), home);
    EXPECT_EQ(Stack().SceneCount(), 1u);

    // Selected: label in the gradient's first colour, icon at rest with the gradient on.
    TapBarItemView* selected = View("homepage");
    EXPECT_TRUE(Selected("homepage"));
    EXPECT_EQ(selected->txtTitle->GetText(), "Label homepage");
    // The label takes the gradient's start colour and not the look's own white, which belongs to
    // the icon.
    EXPECT_EQ(selected->txtTitle->color, Utils::GetColor("#E94B7B"));
    EXPECT_EQ(selected->icon->color, Utils::GetColor("#FFFFFF"));
    EXPECT_EQ(selected->icon->GetSprite()->Width(), 4);
    EXPECT_TRUE(selected->iconGradient->Enabled());
    EXPECT_EQ(selected->iconGradient->direction, GradientDirection::Horizontal);
    auto* selectedIcon = selected->icon->GetRectTransform();
    EXPECT_EQ(selectedIcon->Scale().x, 1.0F);
    EXPECT_EQ(selectedIcon->AnchoredPosition(), (Vec2{0, 0}));
    // Unselected: no label, larger and raised, plain colour.
    TapBarItemView* other = View("news");
    EXPECT_FALSE(Selected("news"));
    EXPECT_EQ(other->icon->color, Utils::GetColor("#9A93B5"));
    EXPECT_FALSE(other->iconGradient->Enabled());
    // The unselected icon makes up for its missing label by a scale of 1.2 and an offset of 7
    // upwards.
    EXPECT_EQ(other->icon->GetRectTransform()->Scale().x, 1.2F);
    EXPECT_EQ(other->icon->GetRectTransform()->AnchoredPosition(), (Vec2{0, 7}));

    // Badges: shown only with a background colour.
    EXPECT_TRUE(selected->badgeObject->ActiveSelf());
    EXPECT_EQ(selected->badgeImage->color, Utils::GetColor("#E94B7B"));
    EXPECT_EQ(selected->txtBadge->GetText(), "3");
    EXPECT_FALSE(View("news")->badgeObject->ActiveSelf());
    EXPECT_FALSE(View("settings")->badgeObject->ActiveSelf());
}

TEST_F(TapBarMenuTest, ThePositionChoosesTheEdge) {
    struct Case {
        std::optional<std::string> position;
        // The exact word "bottom" chooses the lower edge. A missing value and "Bottom" with a
        // capital both end at the top, so the comparison is case-sensitive and top is the
        // fallback.
        bool bottom;
    } cases[] = {{"bottom", true}, {"top", false}, {std::nullopt, false}, {"Bottom", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position.value_or("(none)"));
        // The same bar is rebuilt for each case, so it also has to move from one edge to the other
        // and not just start there.
        Build(Bar(Ordered::array({Item("homepage")}), c.position));
        Engine::RectTransform* bar = menu->tapbarObjects.at(0).Get();
        const float edge = c.bottom ? 0.0F : 1.0F;
        // Both anchors share one height, 0 for the bottom or 1 for the top, and span the full
        // width.
        EXPECT_EQ(bar->AnchorMin(), (Vec2{0, edge}));
        EXPECT_EQ(bar->AnchorMax(), (Vec2{1, edge}));
        Engine::Rect rect = bar->CanvasRect();
        // The bar must touch its edge: the lower side lies at 0 at the bottom, and the upper side
        // at 1920, the canvas height, at the top.
        EXPECT_FLOAT_EQ(c.bottom ? rect.y : rect.Top(), c.bottom ? 0.0F : 1920.0F);
        EXPECT_FLOAT_EQ(rect.height, 200);
    }
}

TEST_F(TapBarMenuTest, TheLastSelectedItemOrElseTheFirstIsSelectedAndItsPageOpened) {
    struct Case {
        std::vector<std::string> states;
        // With two items marked, the later one wins: "news" and "settings" are both selected, and
        // "settings" is expected. With none marked, the first item is taken.
        const char* selected;
    } cases[] = {
        {{"default", "selected", "selected"}, "settings"},
        {{"default", "default", "default"}, "homepage"},
        {{"default", "selected", "default"}, "news"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        Build(Bar(Ordered::array(
            {Item("homepage", c.states[0]), Item("news", c.states[1]), Item("settings", c.states[2])})));
        // A second Init rebuilds: three items, whatever was there before.
        EXPECT_EQ(menu->tapBarItems.size(), 3u);
        EXPECT_EQ(ActiveItemNames().size(), 3u);
        for (const char* name : {"homepage", "news", "settings"}) {
            EXPECT_EQ(Selected(name), std::string(name) == c.selected) << name;
        }
        // Asks the same connection the bar uses, so the expected page follows from the selected
        // name.
        EXPECT_EQ(Stack().PeekScene(), TapBarMenu::Connections().page(c.selected));
    }
}

TEST_F(TapBarMenuTest, AWebIconSharedByThreeItemsIsFetchedOnce) {
    const std::string shared = "http://cdn.test/ui/shared.png";
    // Three items with two looks each make six uses of one address, and a single request has to
    // serve them.
    Build(Bar(
        Ordered::array({Item("homepage", "default", shared, shared), Item("news", "default", shared, shared),
                        Item("settings", "default", shared, shared)})));
    // The taps swap looks, which assigns the pictures again and must not start another download.
    Tap("news");
    Tap("settings");
    World::RunFrames(3);
    EXPECT_EQ(SentTo(shared), 1u);
    // Compares the sprites themselves: the items share one object and do not hold equal copies.
    EXPECT_EQ(View("homepage")->icon->sprite, View("settings")->icon->sprite);
    EXPECT_EQ(View("news")->icon->GetSprite()->Width(), 4);
}

TEST_F(TapBarMenuTest, AFailedFetchStillBuildsTheBarAndTheIconFetchesItsOwnPicture) {
    const std::string url = "http://cdn.test/ui/flaky.png";
    // The last argument limits this answer to one request. The next request for the same address
    // falls through to the catch-all and gets the picture.
    content.http.Answer(url, FakeAnswer{.status = 404, .body = "gone"}, 1);
    Build(Bar(Ordered::array({Item("homepage", "selected", url, url)})));
    World::RunFrames(3);
    ASSERT_EQ(menu->tapBarItems.size(), 1u);
    // The failed fetch must not hold up the bar, so the items are built anyway, and the icon's own
    // request is the one that succeeds.
    EXPECT_EQ(SentTo(url), 2u);  // the bar's fetch, then the icon's own
    EXPECT_EQ(View("homepage")->icon->GetSprite()->Width(), 4);
}

TEST_F(TapBarMenuTest, NamesWithoutAnAddressArePackagedIcons) {
    std::vector<std::string> asked;
    // Records the names it is asked for, so the test can tell that a rejected name did not even
    // reach the lookup. The lambda refers to a local, and the fixture's TearDown removes it.
    Engine::SetTextureResolver([&](const std::string& name) {
        asked.push_back(name);
        return Engine::Texture::Solid(2, 2, Engine::Pixel{255, 255, 255, 255});
    });
    // A plain name is looked up below "Icons/". A name with a path separator, be it "a/b" or one
    // climbing out of the folder, leaves the sprite name empty, so data cannot choose a file
    // elsewhere.
    struct Case {
        std::string image;
        std::string sprite;
    } cases[] = {{"homepage", "Icons/homepage"}, {"../../secrets", ""}, {"a/b", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        payload.tapbar =
            Json::Read<AppData::TapBar>(Bar(Ordered::array({Item("homepage", "default", c.image, c.image)})));
        // Init is called directly and not through Build: with no web address there is nothing to
        // wait for, and the items must exist when it returns.
        menu->Init();  // nothing to fetch: built at once
        ASSERT_EQ(menu->tapBarItems.size(), 1u);
        // Both looks use the same image here, so the result does not depend on the item being
        // selected as the first one.
        Engine::Image* icon = View("homepage")->icon.Get();
        EXPECT_EQ(icon->spriteName, c.sprite);
        EXPECT_EQ(icon->GetSprite() != nullptr, !c.sprite.empty());
    }
    EXPECT_FALSE(asked.empty());
    // The check that the list is not empty comes first, because all_of also holds for an empty
    // list.
    EXPECT_TRUE(
        std::all_of(asked.begin(), asked.end(), [](const auto& name) { return name == "Icons/homepage"; }));
    EXPECT_TRUE(content.http.Sent().empty());
}

TEST_F(TapBarMenuTest, AGradientWithEqualEndsIsOffAndTheLabelTakesTheLookColour) {
    Engine::SceneObject* o = World::CreateObject("Effect");
    auto* effect = o->AddComponent<Engine::Gradient>();
    using G = AppData::TapBarGradient;
    // The gradient is off when it is missing, when both ends are equal and when both are absent. A
    // direction that is unknown or missing counts as horizontal, as "diagonal" shows.
    struct Case {
        std::optional<G> gradient;
        bool enabled;
        GradientDirection direction;
    } cases[] = {
        {std::nullopt, false, {}},
        {G{"#FF0000", "#FF0000", "vertical", {}}, false, {}},
        {G{std::nullopt, std::nullopt, "vertical", {}}, false, {}},
        {G{"#FF0000", "#0000FF", "vertical", {}}, true, GradientDirection::Vertical},
        {G{"#FF0000", "#0000FF", "diagonal", {}}, true, GradientDirection::Horizontal},
        {G{"#FF0000", "#0000FF", std::nullopt, {}}, true, GradientDirection::Horizontal},
    };
    for (const auto& c : cases) {
        // Starts from the opposite state, so that SetGradient has to switch the effect and cannot
        // pass by leaving it alone.
        effect->SetEnabled(!c.enabled);
        // A missing gradient is passed as a null pointer, which is a valid argument.
        TapBarMenu::SetGradient(effect, c.gradient ? &*c.gradient : nullptr);
        EXPECT_EQ(effect->Enabled(), c.enabled);
        if (c.enabled) {
            EXPECT_EQ(effect->direction, c.direction);
            EXPECT_EQ(effect->from, (Color{1, 0, 0, 1}));
            EXPECT_EQ(effect->to, (Color{0, 0, 1, 1}));
        }
    }

    // The same rule inside a whole item: with equal ends there is no gradient to take a label
    // colour from, so the label falls back to the look's colour, #33CC99 and not #E94B7B.
    Ordered item = Item("homepage", "selected");
    item["icon"]["selected"]["gradient"] = {
        {"start", "#E94B7B"}, {"end", "#E94B7B"}, {"direction", "horizontal"}};
    item["icon"]["selected"]["color"] = "#33CC99";
    Build(Bar(Ordered::array({item})));
    TapBarItemView* view = View("homepage");
    EXPECT_FALSE(view->iconGradient->Enabled());
    EXPECT_EQ(view->txtTitle->color, Utils::GetColor("#33CC99"));
}

TEST_F(TapBarMenuTest, PagesTakeTurnsOverTheHomePage) {
    Ordered tapbar = ReferenceBar();
    // The page connection has no "store", so this item leads nowhere.
    tapbar["items"].push_back(Item("store"));
    Build(tapbar);
    ASSERT_EQ(Stack().PeekScene(), home);

    Tap("news");
    EXPECT_EQ(Stack().SceneCount(), 2u);
    EXPECT_EQ(Stack().PeekScene(), news);
    EXPECT_TRUE(menu->GetSceneObject().ActiveSelf());
    // Emptied so that a page being opened or closed by the second tap would leave a trace.
    journal.clear();
    Tap("news");  // already on top: the stack is left alone
    EXPECT_EQ(Stack().SceneCount(), 2u);
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(Selected("news"));

    // The new page takes the place of "news" instead of covering it: the count stays at 2, with
    // the home page directly below, so one press of the back key leads home from either page.
    Tap("settings");
    EXPECT_EQ(Stack().SceneCount(), 2u);
    EXPECT_EQ(Stack().PeekScene(), settings);
    EXPECT_EQ(Stack().PeekScene_1(), home);
    PressBack();
    World::RunFrames(2);
    EXPECT_EQ(Stack().SceneCount(), 1u);
    EXPECT_EQ(Stack().PeekScene(), home);
    EXPECT_TRUE(Selected("settings"));  // the back key leaves the highlight

    // The highlight changes even though no page opens, and the stack keeps its one scene.
    Tap("store");  // no such page: nothing opens, the item is highlighted
    EXPECT_EQ(Stack().SceneCount(), 1u);
    EXPECT_TRUE(Selected("store"));
    EXPECT_FALSE(Selected("settings"));

    // From another page, the home item uncovers the home page that is already at the bottom. A
    // second copy of it would make the count 2 or more.
    Tap("settings");
    Tap("homepage");
    EXPECT_EQ(Stack().SceneCount(), 1u);
    EXPECT_EQ(Stack().PeekScene(), home);
    EXPECT_GT(sounds, 0);
}

TEST_F(TapBarMenuTest, OnlyTheNewestInitBuildsAndWithoutDataTheBarIsEmpty) {
    Ordered slow = ReferenceBar();
    for (auto& item : slow["items"]) {
        // Just the default pictures get slow addresses; the selected ones keep their normal
        // answers. The bar still has to wait for the slow ones.
        item["icon"]["default"]["image"] = "http://cdn.test/slow/" + item["name"].get<std::string>() + ".png";
    }
    // The answer takes five polls, which keeps the first fetch open while the second Init runs.
    content.http.Answer([](const auto& r) { return r.url.find("/slow/") != std::string::npos; },
                        FakeAnswer{.body = "IMG 4 4", .pollsBeforeAnswer = 5});
    payload.tapbar = Json::Read<AppData::TapBar>(slow);
    // Not awaited: Build starts the second Init while this one is still fetching.
    menu->Init();
    Build(Bar(Ordered::array({Item("homepage", "default"), Item("news", "selected")})));
    // Kept for an identity check: a late rebuild by the first fetch would put a new object under
    // the same name.
    TapBarItemView* built = View("homepage");
    // Moves the selection away from "news", so a late rebuild from the second data would show as
    // well, by selecting "news" again.
    Tap("homepage");
    World::RunFrames(10);  // the first fetch ends now: it builds nothing
    EXPECT_EQ(View("homepage"), built);
    EXPECT_TRUE(Selected("homepage"));
    EXPECT_EQ(ActiveItemNames(), (std::vector<std::string>{"homepage", "news"}));
    EXPECT_EQ(menu->tapBarItems.size(), 2u);
    EXPECT_EQ(Stack().PeekScene(), home);

    // No tab bar in the data and, further down, no data at all: both have to clear the items built
    // earlier instead of keeping them.
    payload.tapbar.reset();
    menu->Init();
    World::RunFrames(1);
    EXPECT_TRUE(menu->tapBarItems.empty());
    EXPECT_TRUE(ActiveItemNames().empty());
    Services().appData = [] { return static_cast<const AppData::Payload*>(nullptr); };
    menu->Init();
    EXPECT_TRUE(menu->tapBarItems.empty());
}

TEST_F(TapBarMenuTest, AToggleTabJoinsItsRowAndReportsTheTabTurnedOn) {
    SceneObject* row = World::CreateObject("Row");
    row->AddComponent<Engine::RectTransform>();
    // The group sits on the row, above the tabs, and they have to find it there by themselves.
    auto* group = row->AddComponent<Engine::ToggleGroup>();
    std::vector<ToggleTab::TabItem*> tabs;
    for (int i = 0; i < 2; ++i) {
        SceneObject* o = row->CreateChild("Tab" + std::to_string(i));
        o->AddComponent<Engine::RectTransform>();
        o->AddComponent<Engine::Image>();
        auto* tab = o->AddComponent<ToggleTab::TabItem>();
        tab->txtTitle = AddText(o, "Label");
        // The numbers 10 and 11 differ from the positions 0 and 1, so the event is seen to carry
        // the index given to Init.
        tab->Init(i == 0 ? "romance" : "mystère", i + 10);
        tabs.push_back(tab);
    }
    std::vector<int> changed;
    // The listener writes to a local vector. The event is static and outlives the test, which is
    // why TearDown removes its listeners.
    ToggleTab::TabItem::OnTabChanged.AddListener([&](int index) { changed.push_back(index); });
    EXPECT_EQ(tabs[0]->group.Get(), group);
    EXPECT_EQ(tabs[1]->txtTitle->GetText(), "MYSTÈRE");

    Engine::PointerEvent tap{};
    tabs[0]->OnPointerClick(tap);
    tabs[1]->OnPointerClick(tap);
    tabs[1]->OnPointerClick(tap);  // a tap never turns a tab off
    // Three taps give two reports: the third changes nothing and so raises nothing. Turning tab 0
    // off when tab 1 comes on is not reported either.
    EXPECT_EQ(changed, (std::vector<int>{10, 11}));
    EXPECT_TRUE(tabs[1]->IsOn());
    EXPECT_FALSE(tabs[0]->IsOn());
    EXPECT_EQ(tabs[1]->txtTitle->color, (Color{1, 1, 1, 1}));
    // A tab that is off keeps its white label at half opacity.
    EXPECT_EQ(tabs[0]->txtTitle->color, (Color{1, 1, 1, 0.5F}));
    // Gives the tab the look of the chosen one directly, without a tap.
    tabs[0]->SetSelected();
    EXPECT_EQ(tabs[0]->txtTitle->color, (Color{1, 1, 1, 1}));
}

}  // namespace
}  // namespace Orvanta::UI::Testing

/*
 * Loads layouts from JSON text and files and checks the object trees that come out, or the error
 * when none does. A layout goes from text through templates and includes to objects with
 * components, then references are bound, and only then do the components wake. The tests follow
 * that path: values and references in the finished tree, errors that name file and element,
 * includes laid over one another, and what a component sees in Awake. World, screen, colour
 * resolver and component registry are shared state, so the tests set them up and partly put them
 * back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/World.h"
#include "engine/layout/ComponentRegistry.h"
#include "engine/layout/LayoutLoader.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"

namespace Orvanta::Engine::Testing {
namespace {

class LayoutLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        World::Reset();
        // A fixed screen size gives the canvas known measures, which the rectangle checks rely on.
        Screen::Set(ScreenInfo{1080, 1920});
    }
    void TearDown() override { World::Reset(); }
};

TEST_F(LayoutLoaderTest, BuildsTreesWithComponentsTemplatesAndReferences) {
    // The layout mixes the main features: a template used twice, once with changes, a reference to
    // a child, a reference that climbs with "..", and an element that starts inactive.
    auto result = LayoutLoader::LoadText(R"({
      "templates": {
        "Row": { "name": "Row", "rect": { "size": [400, 120] },
                 "components": { "Image": { "color": "#FF000080", "cornerRadius": 36 } },
                 "children": [ { "name": "Label", "components": { "Text": { "text": "row", "fontSize": 48 } } } ] }
      },
      "root": {
        "name": "Canvas",
        "components": { "Canvas": { "sortOrder": 3 } },
        "children": [
          { "name": "Scroll", "rect": { "anchor": "stretch", "offsets": [10, 20, 30, 40] },
            "components": { "ScrollRect": { "content": "Content" } },
            "children": [ { "name": "Content", "rect": { "anchor": "top-stretch" },
                            "children": [ { "template": "Row" },
                                          { "template": "Row", "name": "Second",
                                            "components": { "Image": { "cornerRadius": 0 } } } ] } ] },
          { "name": "Ok", "active": false, "components": { "Image": {}, "Button": { "targetGraphic": "../Scroll/Content/Row" } } }
        ]
      }
    })",
                                         "inline.json");
    ASSERT_TRUE(result) << result.error;
    SceneObject* canvas = result.root;
    EXPECT_EQ(canvas->GetComponent<Canvas>()->sortOrder, 3);
    auto* scroll = canvas->Find("Scroll")->GetComponent<ScrollRect>();
    // A path is looked up from the element that holds it, so "Content" means the child of Scroll.
    // The reference is bound to the component of the field's type, not just to the element.
    EXPECT_EQ(scroll->content.Get(), canvas->Find("Scroll/Content")->GetComponent<RectTransform>());
    // The offsets come off the 1080 by 1920 canvas: 1080 - 10 - 30 = 1040 wide and 1920 - 20 - 40
    // = 1860 high.
    EXPECT_EQ(canvas->Find("Scroll")->GetComponent<RectTransform>()->CanvasRect(),
              (Rect{10, 20, 1040, 1860}));
    auto* row = canvas->Find("Scroll/Content/Row")->GetComponent<Image>();
    // The last two hex digits are the alpha: 80 is 128, so the value is 128/255 and not quite one
    // half.
    EXPECT_FLOAT_EQ(row->color.a, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(row->cornerRadius, 36);
    // The element's own keys win over the template's. Just the radius is replaced; the template's
    // children are still there, as the label below shows.
    EXPECT_FLOAT_EQ(canvas->Find("Scroll/Content/Second")->GetComponent<Image>()->cornerRadius, 0);
    EXPECT_EQ(canvas->Find("Scroll/Content/Second/Label")->GetComponent<Text>()->GetText(), "row");
    SceneObject* ok = canvas->Find("Ok");
    EXPECT_FALSE(ok->ActiveSelf());
    // The field wants a Graphic and the element has an Image, so a reference also accepts a
    // component of a derived type.
    EXPECT_EQ(ok->GetComponent<Button>()->targetGraphic.Get(), row);
}

TEST_F(LayoutLoaderTest, BadLayoutsFailAtLoadNamingTheFileAndElement) {
    struct Case {
        const char* what;
        // A std::string and not a plain pointer, because one case has a zero byte in the middle of
        // its text; a C string would end there and hide what follows.
        std::string json;
        const char* message;
    };
    // Errors give the path of names from the root down. An element without a name of its own
    // appears as "Element", as in the case of the unknown template.
    const Case cases[] = {
        {"unknown component type",
         R"({"root": {"name": "A", "children": [{"name": "B", "components": {"Imag": {}}}]}})",
         "bad.json: element 'A/B': unknown component type 'Imag'"},
        {"missing referenced element",
         R"({"root": {"name": "A", "components": {"ScrollRect": {"content": "Nope/Content"}}}})",
         "bad.json: element 'A': ScrollRect.content: references missing element 'Nope/Content'"},
        {"reference without the component",
         R"({"root": {"name": "A", "rect": {}, "components": {"Button": {"targetGraphic": "B"}}, "children": [{"name": "B"}]}})",
         "bad.json: element 'A': Button.targetGraphic: 'B' names an element without Graphic"},
        {"wrong property type", R"({"root": {"name": "A", "components": {"Text": {"fontSize": "big"}}}})",
         "bad.json: element 'A': Text.fontSize expects a number, got \"big\""},
        {"bad colour", R"({"root": {"name": "A", "components": {"Image": {"color": "#12"}}}})",
         "bad.json: element 'A': Image.color expects a colour"},
        {"unknown property", R"({"root": {"name": "A", "components": {"Image": {"colour": "#FFFFFF"}}}})",
         "bad.json: element 'A': Image has no property 'colour'"},
        {"bad enum", R"({"root": {"name": "A", "components": {"Canvas": {"renderMode": "World"}}}})",
         "bad.json: element 'A': Canvas.renderMode expects one of Overlay, Camera"},
        {"unknown template", R"({"root": {"name": "A", "children": [{"template": "Nope"}]}})",
         "bad.json: element 'A/Element': unknown template 'Nope'"},
        {"unknown element key", R"({"root": {"name": "A", "child": []}})",
         "bad.json: element 'A': unknown key \"child\""},
        {"no root", R"({"templates": {}})", "bad.json: no \"root\" element"},
        {"not JSON", R"({"root": )", "bad.json: not valid JSON"},
        {"text after the layout", std::string(R"({"root": {"name": "A"}})") + '\0' + "{}",
         "bad.json: not valid JSON"},
        {"a second document", R"({"root": {"name": "A"}} {"root": {"name": "B"}})",
         "bad.json: not valid JSON"},
        {"missing include", R"({"root": {"name": "A", "children": [{"name": "B", "layout": "none.json"}]}})",
         "bad.json: element 'A/B': cannot read layout"},
    };
    for (const Case& c : cases) {
        // Counted anew for each case, so a tree left behind is blamed on the layout that left it.
        size_t roots = World::RootCount();
        auto result = LayoutLoader::LoadText(c.json, "bad.json");
        EXPECT_FALSE(result) << c.what;
        // Only looks for the expected text inside the error, so a message may say more, such as
        // the reason a file could not be read.
        EXPECT_NE(result.error.find(c.message), std::string::npos) << c.what << ": " << result.error;
        EXPECT_EQ(World::RootCount(), roots) << c.what << ": nothing of a failed layout stays";
    }
}

TEST_F(LayoutLoaderTest, IncludesAndNamedColours) {
    auto dir = std::filesystem::temp_directory_path() / "orvanta-layout-test";
    std::filesystem::create_directories(dir);
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on disk before anything loads it.
    std::ofstream(dir / "part.json")
        << R"({"root": {"name": "Part", "components": {"Image": {"color": "@ui-color"}},
                "children": [{"name": "Icon", "rect": {"size": [10, 10]}}]}})";
    std::ofstream(dir / "self.json")
        << R"({"root": {"name": "Self", "children": [{"layout": "self.json"}]}})";
    // The resolver gets the name without the leading "@", and an empty result means the name is
    // unknown.
    SetColorResolver([](const std::string& key) -> std::optional<Color> {
        if (key == "ui-color") {
            return Color{0, 1, 0, 1};
        }
        return std::nullopt;
    });
    // No main.json is ever written: the text comes from memory, and the path given with it is
    // where the include "part.json" is looked for.
    auto main = LayoutLoader::LoadText(
        R"({"root": {"name": "Main", "rect": {}, "children": [{"name": "Inner", "layout": "part.json"},
            {"name": "Big", "layout": "part.json", "components": {"Image": {"raycastTarget": false}},
             "children": [{"name": "Icon", "rect": {"size": [40, 20]}}, {"name": "Extra"}]}]}})",
        dir / "main.json");
    ASSERT_TRUE(main) << main.error;
    SceneObject* inner = main.root->Find("Inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetComponent<Image>()->color, (Color{0, 1, 0, 1}));
    // The including element's keys are laid over the included root: its properties, its children by name.
    SceneObject* big = main.root->Find("Big");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->GetComponent<Image>()->color, (Color{0, 1, 0, 1}));
    EXPECT_FALSE(big->GetComponent<Image>()->raycastTarget);
    // Two children and not three: the including element's Icon is merged into the included one of
    // the same name, and Extra is added.
    ASSERT_EQ(big->ChildCount(), 2u);
    EXPECT_EQ(big->Find("Icon")->GetComponent<RectTransform>()->Placement().sizeDelta, (Vec2{40, 20}));
    EXPECT_NE(big->Find("Extra"), nullptr);
    // Inner includes the same file without changes and keeps the 10 by 10 icon, so what Big lays
    // over its own copy must not leak into another.
    EXPECT_EQ(inner->Find("Icon")->GetComponent<RectTransform>()->Placement().sizeDelta, (Vec2{10, 10}));
    auto loop = LayoutLoader::LoadFile(dir / "self.json");
    EXPECT_FALSE(loop);
    // A file that includes itself must end in an error; following it would never come to an end.
    EXPECT_NE(loop.error.find("includes itself"), std::string::npos) << loop.error;
    // The resolver is global and would otherwise go on answering in later tests.
    SetColorResolver(nullptr);
    std::filesystem::remove_all(dir);
}

// Records what its Awake and OnEnable saw of the tree around it.
class Witness : public Cloneable<Witness> {
public:
    Handle<Text> label;
    int size = 0;
    struct Seen {
        bool label = false;
        size_t children = 0;
        int size = 0;
        bool enabled = false;
    };
    // Static because the loader creates the components and the test has no pointer to them
    // beforehand. Entries are in waking order, across all instances.
    static inline std::vector<Seen> seen;
    bool destroySelf = false;

protected:
    void Awake() override {
        // Takes the state as it is at this moment. A label or size set after Awake would be
        // missing here, which is what the tests look for.
        seen.push_back({label.Get() != nullptr, GetSceneObject().ChildCount(), size, false});
        if (destroySelf) {
            World::Destroy(&GetSceneObject());
        }
    }
    // Marks the latest entry, so it relies on a component being enabled right after its own Awake
    // and before another one wakes.
    void OnEnable() override { seen.back().enabled = true; }
};

class LayoutWakingTest : public LayoutLoaderTest {
protected:
    void SetUp() override {
        LayoutLoaderTest::SetUp();
        // Makes the class known under the name used in the JSON and ties each property to a
        // member; without this the loader would report an unknown component type.
        ComponentRegistry::Define<Witness>("Witness")
            .Ref("label", &Witness::label)
            .Field("size", &Witness::size)
            .Field("destroySelf", &Witness::destroySelf);
        // The list outlives a single test, so it has to be emptied for the counts and indexes
        // below to hold.
        Witness::seen.clear();
    }
};

// A component wakes only once the whole layout stands: its references, children and properties set.
TEST_F(LayoutWakingTest, AwakeSeesTheCompleteTree) {
    auto result = LayoutLoader::LoadText(R"({"root": {"name": "Root", "rect": {},
        "components": {"Witness": {"label": "Panel/Label", "size": 64}},
        "children": [{"name": "Panel", "children": [{"name": "Label", "components": {"Text": {}}}]},
                     {"name": "Hidden", "active": false, "components": {"Witness": {}}}]}})",
                                         "witness.json");
    ASSERT_TRUE(result) << result.error;
    // The root wakes first and is entry 0; Hidden is entry 1. The assertion also protects the
    // indexing that follows.
    ASSERT_EQ(Witness::seen.size(), 2u) << "an element loaded inactive wakes too";
    EXPECT_TRUE(Witness::seen[0].label);
    // Panel and Hidden both exist by the time the root wakes.
    EXPECT_EQ(Witness::seen[0].children, 2u);
    EXPECT_EQ(Witness::seen[0].size, 64);
    EXPECT_TRUE(Witness::seen[0].enabled);
    SceneObject* hidden = result.root->Find("Hidden");
    EXPECT_FALSE(hidden->ActiveSelf()) << "and is switched off once the layout has woken";
    EXPECT_FALSE(hidden->GetComponent<Witness>()->IsActiveAndEnabled());
    // A layout that fails is freed before anything of it woke.
    auto failed = LayoutLoader::LoadText(
        R"({"root": {"name": "Bad", "components": {"Witness": {"label": "Nope"}}}})", "bad.json");
    EXPECT_FALSE(failed);
    // The count hasn't moved: the missing reference was found before the Witness of the failed
    // layout could wake.
    EXPECT_EQ(Witness::seen.size(), 2u);
}

// A root that destroys itself as it wakes (as a second single-instance screen does) gives no root, and an
// element under it that has a rect is never read from a destroyed object.
TEST_F(LayoutWakingTest, ARootThatDestroysItselfAsItWakesGivesNoRoot) {
    const size_t roots = World::RootCount();
    auto result = LayoutLoader::LoadText(R"({"root": {"name": "Copy", "rect": {},
        "components": {"Witness": {"destroySelf": true}},
        "children": [{"name": "Panel", "rect": {"size": [10, 10]}}]}})",
                                         "copy.json");
    // The load counts as failed although the JSON is fine, so a caller isn't handed an object that
    // is about to be freed.
    EXPECT_FALSE(result);
    EXPECT_NE(result.error.find("destroyed itself"), std::string::npos) << result.error;
    // Destruction waits for the end of a frame, so the root count can only be back to its old
    // value after one has run.
    World::RunFrames(1);
    EXPECT_EQ(World::RootCount(), roots);
    // A layout under a parent that is being destroyed is refused.
    SceneObject* parent = World::CreateObject("Parent");
    // The parent still exists until the frame ends, so the pointer passed below is valid; it is
    // the pending destruction that makes the loader refuse.
    World::Destroy(parent);
    auto orphan = LayoutLoader::LoadText(R"({"root": {"name": "Child", "rect": {"size": [1, 1]}}})",
                                         "orphan.json", parent);
    EXPECT_FALSE(orphan);
    EXPECT_NE(orphan.error.find("is being destroyed"), std::string::npos) << orphan.error;
}

// A reference from a root ("/Main/Canvas") reaches into another layout: bound when there, left unset while
// that root is not loaded, and a load error when the root is there without the element.
TEST_F(LayoutLoaderTest, ReferencesFromARootReachAnotherLayout) {
    const std::string layout =
        R"({"root": {"name": "Screen", "components": {"ScrollRect": {"content": "/Main/Canvas"}}}})";
    // There is no root called Main yet, so the load succeeds with the reference unset; the other
    // layout may simply not be loaded.
    auto alone = LayoutLoader::LoadText(layout, "screen.json");
    ASSERT_TRUE(alone) << alone.error;
    EXPECT_EQ(alone.root->GetComponent<ScrollRect>()->content.Get(), nullptr);

    // From here on the root exists but has no Canvas child. The same text that just loaded must
    // now fail, since the path can be checked and is wrong.
    SceneObject* main = World::CreateObject("Main");
    auto missing = LayoutLoader::LoadText(layout, "screen.json");
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.error.find("references missing element '/Main/Canvas'"), std::string::npos)
        << missing.error;

    // The child needs a RectTransform, because that is the component the reference is bound to.
    auto* canvas = main->CreateChild("Canvas")->AddComponent<RectTransform>();
    auto bound = LayoutLoader::LoadText(layout, "screen.json");
    ASSERT_TRUE(bound) << bound.error;
    EXPECT_EQ(bound.root->GetComponent<ScrollRect>()->content.Get(), canvas);
}

// Every packaged layout loads.
TEST_F(LayoutLoaderTest, EveryPackagedLayoutLoads) {
    std::filesystem::path root = std::filesystem::path(ORVANTA_TEST_ASSETS_DIR) / "layouts";
    int loaded = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".json") {
            continue;
        }
        auto result = LayoutLoader::LoadFile(entry.path());
        // Checked by the error text, so just this one kind of failure is passed over; every other
        // error reaches the expectation below.
        if (!result && result.error.find("unknown component type") != std::string::npos) {
            continue;  // a layout of a higher layer, whose components this test does not link
        }
        EXPECT_TRUE(result) << result.error;
        // Each layout is loaded into an empty world, so references from a root can't be met, or
        // broken, by a layout loaded before it.
        World::Reset();
        ++loaded;
    }
    // Skipped layouts aren't counted, so the test can't pass by finding nothing it is able to
    // load.
    EXPECT_GE(loaded, 1);
}

}  // namespace
}  // namespace Orvanta::Engine::Testing

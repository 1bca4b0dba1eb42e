/*
 * Exercises the scene tree through World: finding objects by path, name and tag, moving them among
 * siblings, looking up components, copying subtrees and freeing them. Small component types
 * defined here give the look-ups something to tell apart, and the Recorder's journal shows which
 * lifecycle hooks ran. World is shared static state, so the fixture resets it around each test.
 * Destruction comes in two steps that several tests rely on: World::Destroy flags an object or
 * component, and the next World::Tick frees it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/SceneObject.h"
#include "engine/Timers.h"
#include "json/Log.h"

namespace Orvanta::Engine {
namespace {

using ::testing::ElementsAre;
using Testing::EngineTest;
using ::testing::IsEmpty;
using Testing::Recorder;

// Adds nothing to the fixture; its name groups these tests into a suite of their own.
class SceneObjectTest : public EngineTest {};

class Label : public Cloneable<Label> {
public:
    std::string text;
};

// Refers to another object and a component, as a layout-built button would.
class Button : public Cloneable<Button> {
public:
    // The three members cover a handle to an object, a handle to a component and a list of
    // handles.
    Handle<SceneObject> target;
    Handle<Label> label;
    std::vector<Handle<SceneObject>> extras;
    int clicks = 0;
    // Hands each handle to the visitor so that a copy can have them pointed at its own objects.
    // The click count is a plain value and needs no visit.
    void VisitReferences(ReferenceVisitor& visit) override {
        visit(target);
        visit(label);
        visit(extras);
    }
};

// Turns pointers into names so that ElementsAre can check both content and order. Null entries are
// not allowed, since each pointer is dereferenced.
std::vector<std::string> Names(const std::vector<SceneObject*>& objects) {
    std::vector<std::string> names;
    names.reserve(objects.size());
    for (auto* o : objects) {
        names.push_back(o->Name());
    }
    return names;
}

TEST_F(SceneObjectTest, PathsNamesTagsAndSiblings) {
    SceneObject* canvas = World::CreateObject("Canvas");
    SceneObject* panel = canvas->CreateChild("Panel");
    SceneObject* ok = panel->CreateChild("Ok");
    SceneObject* cancel = panel->CreateChild("Cancel");
    cancel->SetTag("Button");
    ok->SetTag("Button");
    // Makes Ok and Cancel inactive through their parent, without touching them directly; the
    // look-ups below depend on it.
    panel->SetActive(false);

    EXPECT_EQ(World::Find("/Canvas/Panel/Ok"), ok);
    EXPECT_EQ(World::Find("Canvas/Panel/Ok"), ok) << "inactive objects are found by path";
    EXPECT_EQ(World::Find("Canvas/Panel/Missing"), nullptr);
    EXPECT_EQ(World::Find(""), nullptr);
    EXPECT_EQ(canvas->Find("Panel/Cancel"), cancel);
    EXPECT_EQ(ok->Find("../Cancel"), cancel);
    EXPECT_EQ(ok->Path(), "Canvas/Panel/Ok");
    // The defaults differ: FindByName includes inactive objects unless told otherwise, while
    // FindAllWithTag leaves them out unless given Inactive::Include.
    EXPECT_EQ(World::FindByName("Cancel"), cancel);
    EXPECT_EQ(World::FindByName("Cancel", Inactive::Exclude), nullptr);
    EXPECT_THAT(Names(World::FindAllWithTag("Button", Inactive::Include)), ElementsAre("Ok", "Cancel"));
    EXPECT_THAT(World::FindAllWithTag("Button"), IsEmpty());

    EXPECT_EQ(cancel->SiblingIndex(), 1);
    cancel->SetAsFirstSibling();
    EXPECT_EQ(panel->Child(0), cancel);
    // An index past the end is clamped: with two children, 99 puts Cancel at index 1.
    cancel->SetSiblingIndex(99);
    EXPECT_EQ(panel->Child(1), cancel);

    // Must exist before the refused SetParent, because it collects the error which that call logs.
    Log::Capture log;
    EXPECT_FALSE(canvas->SetParent(ok)) << "an object cannot go under its own descendant";
    EXPECT_TRUE(log.Contains(Log::Level::Error, "its own descendant"));
    // A null parent makes Ok a root, and index 0 places it ahead of Canvas.
    EXPECT_TRUE(ok->SetParent(nullptr, 0));
    EXPECT_EQ(World::Root(0), ok);
}

TEST_F(SceneObjectTest, ComponentLookUpsRespectActivity) {
    SceneObject* root = World::CreateObject("Root");
    root->AddComponent<Label>()->text = "root";
    SceneObject* a = root->CreateChild("A");
    a->AddComponent<Label>()->text = "a";
    SceneObject* b = root->CreateChild("B");
    b->AddComponent<Label>()->text = "b";
    SceneObject* leaf = b->CreateChild("Leaf");
    // Leaf has no Label of its own, so a search upwards from it meets B first and then Root.
    b->SetActive(false);

    auto texts = [](const std::vector<Label*>& labels) {
        std::vector<std::string> out;
        out.reserve(labels.size());
        for (auto* l : labels) {
            out.push_back(l->text);
        }
        return out;
    };
    EXPECT_THAT(texts(root->GetComponentsInChildren<Label>()), ElementsAre("root", "a"));
    EXPECT_THAT(texts(root->GetComponentsInChildren<Label>(Inactive::Include)),
                ElementsAre("root", "a", "b"));
    EXPECT_EQ(leaf->GetComponentInParent<Label>()->text, "root") << "inactive B is skipped";
    EXPECT_EQ(leaf->GetComponentInParent<Label>(Inactive::Include)->text, "b");
    EXPECT_EQ(root->GetComponent<Button>(), nullptr);
    EXPECT_EQ(World::FindComponent<Label>()->text, "root");
}

TEST_F(SceneObjectTest, InstantiateCopiesASubtreeAndRemapsInnerReferences) {
    auto& j = journal;
    SceneObject* outside = World::CreateObject("Outside");
    SceneObject* templ = World::CreateObject("Template");
    templ->SetTag("Bubble");
    SceneObject* text = templ->CreateChild("Text");
    auto* label = text->AddComponent<Label>();
    label->text = "hello";
    SceneObject* icon = templ->CreateChild("Icon");
    icon->SetActive(false);
    auto* button = templ->AddComponent<Button>();
    button->target = icon;
    button->label = label;
    // One reference points inside the template and one outside it, so the copy has to remap the
    // first and keep the second.
    button->extras = {Handle<SceneObject>(text), Handle<SceneObject>(outside)};
    button->clicks = 3;
    templ->AddComponent<Recorder>(&j, "copy");
    templ->SetActive(false);  // a template at rest
    // Drops the hooks the template logged while it was set up, so that the journal holds only what
    // the copy causes.
    j.clear();

    SceneObject* list = World::CreateObject("List");
    list->CreateChild("First");
    list->CreateChild("Last");
    // Index 1 puts the copy between First and Last.
    SceneObject* copy = World::Instantiate(*templ, list, 1);

    EXPECT_EQ(list->Child(1), copy);
    EXPECT_EQ(copy->Parent(), list);
    EXPECT_EQ(copy->Name(), "Template");
    EXPECT_EQ(copy->Tag(), "Bubble");
    EXPECT_FALSE(copy->ActiveSelf()) << "the active flag is copied";
    // An inactive copy runs no hooks yet; Awake and OnEnable wait for the SetActive(true) at the
    // end.
    EXPECT_THAT(j, IsEmpty());
    ASSERT_EQ(copy->ChildCount(), 2u);
    EXPECT_FALSE(copy->Find("Icon")->ActiveSelf());

    auto* copiedButton = copy->GetComponent<Button>();
    ASSERT_NE(copiedButton, nullptr);
    EXPECT_NE(copiedButton, button);
    EXPECT_EQ(copiedButton->clicks, 3);
    EXPECT_EQ(copiedButton->target.Get(), copy->Find("Icon"))
        << "references into the subtree follow the copy";
    EXPECT_EQ(copiedButton->label.Get(), copy->Find("Text")->GetComponent<Label>());
    EXPECT_EQ(copiedButton->label->text, "hello");
    EXPECT_EQ(copiedButton->extras[0].Get(), copy->Find("Text"));
    EXPECT_EQ(copiedButton->extras[1].Get(), outside) << "references outside the subtree are kept";
    EXPECT_EQ(button->target.Get(), icon) << "the template is untouched";

    copy->SetActive(true);
    // Start is not in the list because no frame has run since the activation.
    EXPECT_THAT(j, ElementsAre("copy.Awake", "copy.OnEnable"));
}

TEST_F(SceneObjectTest, CopiesOfAnActiveTemplateAwakeAtOnceAndAreIndependent) {
    auto& j = journal;
    SceneObject* templ = World::CreateObject("Item");
    templ->AddComponent<Recorder>(&j, "item");
    j.clear();
    SceneObject* a = World::Instantiate(*templ);
    SceneObject* b = World::Instantiate(*templ, nullptr, 0);
    EXPECT_EQ(World::Root(0), b);
    EXPECT_THAT(j, ElementsAre("item.Awake", "item.OnEnable", "item.Awake", "item.OnEnable"));
    World::Destroy(a);
    World::Tick();
    // The template and both copies were roots; freeing the first copy leaves two.
    EXPECT_EQ(World::RootCount(), 2u);
    EXPECT_TRUE(Handle<SceneObject>(b).IsAlive());
}

// A component that is also something else (as a text is also a layout source).
class Measured {
public:
    virtual ~Measured() = default;
    virtual int Width() const = 0;
};
// Is a Label through its component base and also a Measured, which is no component type itself.
// One Box therefore answers look-ups for Box, Label and Measured.
class Box : public Cloneable<Box, Label>, public Measured {
public:
    int width = 0;
    int Width() const override { return width; }
};

TEST_F(SceneObjectTest, LookUpsByTypeFollowAddedRemovedAndCopiedComponents) {
    SceneObject* a = World::CreateObject("A");
    auto* firstLabel = a->AddComponent<Label>();
    EXPECT_EQ(a->GetComponent<Button>(), nullptr);
    auto* button = a->AddComponent<Button>();
    EXPECT_EQ(a->GetComponent<Button>(), button) << "a look-up that found nothing before finds the new one";

    // Another object with the same kinds of components answers with its own.
    SceneObject* b = World::CreateObject("B");
    b->AddComponent<Label>();
    auto* otherButton = b->AddComponent<Button>();
    EXPECT_EQ(b->GetComponent<Button>(), otherButton);

    // A base class, an interface beside the component base, and a const look-up.
    auto* box = a->AddComponent<Box>();
    box->width = 7;
    EXPECT_EQ(a->GetComponent<Label>(), firstLabel) << "the first one that converts wins";
    ASSERT_NE(a->GetComponent<Measured>(), nullptr);
    // The Measured base may lie at a different address than the Box, so the look-up has to return
    // a converted pointer and not the component's raw address.
    EXPECT_EQ(a->GetComponent<Measured>(), static_cast<Measured*>(box));
    EXPECT_EQ(a->GetComponent<const Measured>()->Width(), 7);
    // The components of A are now Label, Button and Box, hence index 2. B has no Measured, and
    // "not found" is reported as the component count.
    EXPECT_EQ(a->FirstComponentIndex<Measured>(), 2u);
    EXPECT_EQ(b->FirstComponentIndex<Measured>(), b->ComponentCount());

    // Flagged for destruction: the next one of the type answers at once; freed: the indices move up.
    World::Destroy(firstLabel);
    EXPECT_EQ(a->GetComponent<Label>(), box);
    EXPECT_EQ(a->FirstComponentIndex<Label>(), 0u) << "the flagged one is still there";
    World::Tick();
    EXPECT_EQ(a->ComponentCount(), 2u);
    EXPECT_EQ(a->GetComponent<Button>(), button);
    EXPECT_EQ(a->GetComponent<Label>(), box);
    // Freeing the Label at index 0 leaves Button at 0 and Box at 1.
    EXPECT_EQ(a->FirstComponentIndex<Measured>(), 1u);

    // A copy answers with its own components, also when a flagged one was left out of it.
    SceneObject* c = World::CreateObject("C");
    auto* doomed = c->AddComponent<Label>();
    c->AddComponent<Button>();
    c->AddComponent<Box>()->width = 3;
    // Looks Measured up while the Box is still at index 2; in the copy below it is at 1, since the
    // flagged Label is not copied.
    ASSERT_NE(c->GetComponent<Measured>(), nullptr);
    World::Destroy(doomed);
    SceneObject* copy = World::Instantiate(*c);
    ASSERT_EQ(copy->ComponentCount(), 2u);
    EXPECT_EQ(copy->GetComponent<Button>(), copy->ComponentAt(0));
    EXPECT_EQ(copy->GetComponent<Label>(), copy->ComponentAt(1)) << "the copied box, not a stale first slot";
    EXPECT_EQ(copy->GetComponent<Measured>()->Width(), 3);
    SceneObject* copyOfA = World::Instantiate(*a);
    EXPECT_EQ(copyOfA->GetComponent<Button>(), copyOfA->ComponentAt(0));
    EXPECT_NE(copyOfA->GetComponent<Button>(), button);
}

// Looks for a sibling while it is being freed.
class Peeker : public Cloneable<Peeker> {
public:
    explicit Peeker(bool* sawLabel) : sawLabel_(sawLabel) {}
    // Asks the owning object from within the destructor, so GetSceneObject must still work while
    // the components are being freed.
    ~Peeker() override { *sawLabel_ = GetSceneObject().GetComponent<Label>() != nullptr; }

private:
    bool* sawLabel_;
};

TEST_F(SceneObjectTest, AComponentFreedWithItsObjectFindsNoSiblingAlreadyFreed) {
    // Starts true so that only the destructor's write can make the final check pass.
    bool sawLabel = true;
    SceneObject* o = World::CreateObject("O");
    o->AddComponent<Label>();
    o->AddComponent<Peeker>(&sawLabel);
    ASSERT_NE(o->GetComponent<Label>(), nullptr);  // the look-up is remembered before the object goes
    World::Destroy(o);
    // The peeker writes through a pointer to the local flag, so the object has to be freed here,
    // before the test returns.
    World::Tick();
    EXPECT_FALSE(sawLabel);
}

}  // namespace
}  // namespace Orvanta::Engine

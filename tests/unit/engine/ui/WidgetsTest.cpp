/*
 * Drives toggles, the text field and gradient drawing through the same calls a running game makes.
 * The fixture builds small element trees under the canvas, and the tests tap pixels or send keys
 * through EventSystem, then read the widget state, the events fired and the active flags of child
 * objects. The copy and gradient tests need no input: one clones a toggle and inspects its
 * references, the other calls Emit directly and reads the resulting draw command.
 */
#include <gtest/gtest.h>

#include <memory>

#include "UiFixture.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"

namespace Orvanta::Engine::Testing {
namespace {

class WidgetsTest : public UiTest {
protected:
    // Places a 100 by 100 toggle at `x` on the top row, so a toggle at 200 is hit by a tap at 250.
    // The mark is a child named "Check", which is why tests find it at "Canvas/<name>/Check".
    Toggle* AddToggle(const char* name, float x, ToggleGroup* group) {
        SceneObject* o = Element(name, At(x, 0, 100, 100));
        o->AddComponent<Image>();
        SceneObject* check = Element("Check", At(0, 0, 50, 50), o);
        auto* t = o->AddComponent<Toggle>();
        t->graphic = check;
        t->group = group;
        return t;
    }
    // The label and the placeholder cover the same rectangle as the field, x 0 to 600 and y 500 to
    // 620. Both must be wired up by hand, since the field reaches them through its members and not
    // by name.
    InputField* AddField() {
        SceneObject* o = Element("Field", At(0, 500, 600, 120));
        SceneObject* label = Element("Text", At(0, 0, 600, 120), o);
        SceneObject* placeholder = Element("Placeholder", At(0, 0, 600, 120), o);
        placeholder->AddComponent<Text>()->SetText("Your name");
        auto* field = o->AddComponent<InputField>();
        field->textComponent = label->AddComponent<Text>();
        field->placeholder = placeholder;
        return field;
    }
};

TEST_F(WidgetsTest, ToggleGroupKeepsOneOn) {
    SceneObject* groupObject = Element("Group");
    auto* group = groupObject->AddComponent<ToggleGroup>();
    Toggle* a = AddToggle("A", 0, group);
    Toggle* b = AddToggle("B", 200, group);
    std::vector<bool> changes;
    // Only the first toggle is listened to, so the expected list is its own history: true from the
    // first tap, nothing from the refused second tap, false when the other toggle takes over.
    a->onValueChanged.AddListener([&](bool on) { changes.push_back(on); });
    EventSystem::Tap(Pixel(50, 50));
    EXPECT_TRUE(a->IsOn());
    EXPECT_TRUE(World::Find("Canvas/A/Check")->ActiveSelf());
    EventSystem::Tap(Pixel(50, 50));  // cannot switch the only one off
    EXPECT_TRUE(a->IsOn());
    EventSystem::Tap(Pixel(250, 50));
    EXPECT_TRUE(b->IsOn());
    EXPECT_FALSE(a->IsOn());
    EXPECT_FALSE(World::Find("Canvas/A/Check")->ActiveSelf());
    EXPECT_EQ(group->ActiveToggle(), b);
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    // With this flag set, tapping the toggle that is on switches it off, and the group is left
    // with no active toggle.
    group->allowSwitchOff = true;
    EventSystem::Tap(Pixel(250, 50));
    EXPECT_EQ(group->ActiveToggle(), nullptr);
}

TEST_F(WidgetsTest, InputFieldEditsAtTheCaretAndShowsThePlaceholderWhenEmpty) {
    InputField* field = AddField();
    field->characterLimit = 8;
    std::vector<std::string> edits, ends;
    field->onValueChanged.AddListener([&](const std::string& t) { edits.push_back(t); });
    field->onEndEdit.AddListener([&](const std::string& t) { ends.push_back(t); });
    World::RunFrames(1);
    EXPECT_TRUE(World::Find("Canvas/Field/Placeholder")->ActiveSelf());

    EventSystem::TextInput("ignored");  // no focus yet
    EXPECT_EQ(field->GetText(), "");
    EventSystem::Tap(Pixel(300, 560));
    ASSERT_TRUE(field->IsFocused());
    // The two bytes \xC3\xA9 are one character. Without the line break the text has ten
    // characters, and the limit of 8 keeps "h", the accented letter and "llowor", which is nine
    // bytes. A limit counted in bytes would lose one letter more.
    EventSystem::TextInput("h\xC3\xA9llo\nworld");  // the line break is dropped, the limit cuts
    EXPECT_EQ(field->GetText(), "h\xC3\xA9llowor");
    // Delete at the start removes "h", Right steps over the whole two-byte letter, and Backspace
    // then removes it, leaving the caret at 0. The next input therefore lands in front of
    // "llowor".
    EventSystem::KeyDown(Key::Home);
    EventSystem::KeyDown(Key::Delete);
    EventSystem::KeyDown(Key::Right);
    EventSystem::KeyDown(Key::Backspace);
    EXPECT_EQ(field->GetText(), "llowor");
    EventSystem::TextInput(">");
    EXPECT_EQ(field->GetText(), ">llowor");
    EXPECT_EQ(field->CaretPosition(), 1);
    EXPECT_EQ(field->textComponent->GetText(), ">llowor");
    EXPECT_FALSE(World::Find("Canvas/Field/Placeholder")->ActiveSelf());

    EventSystem::Tap(Pixel(900, 100));  // elsewhere: focus goes, the edit ends
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(ends, (std::vector<std::string>{">llowor"}));
    // One change event for each edit that altered the text: the first input, Delete, Backspace and
    // ">". Moving the caret and typing without focus add none.
    EXPECT_EQ(edits.size(), 4u);
}

TEST_F(WidgetsTest, CopiesStartWithoutListenersAndKeepReferencesInside) {
    SceneObject* groupObject = Element("Group");
    auto* group = groupObject->AddComponent<ToggleGroup>();
    Toggle* a = AddToggle("A", 0, group);
    int calls = 0;
    a->onValueChanged.AddListener([&](bool) { ++calls; });
    // The source is a child object with a "Check" of its own, so the clone has one reference
    // pointing inside the copied tree and one pointing outside it.
    SceneObject* copy = World::Instantiate(a->GetSceneObject(), canvasObject);
    auto* t = copy->GetComponent<Toggle>();
    EXPECT_EQ(t->onValueChanged.Count(), 0u);
    EXPECT_EQ(t->graphic.Get(), copy->FindChild("Check"));  // remapped into the copy
    EXPECT_EQ(t->group.Get(), group);                       // outside the copy: kept
}

TEST_F(WidgetsTest, AnEnabledGradientColoursPlatesAndPicturesInPlaceOfTheImageColour) {
    SceneObject* o = Element("Icon", At(0, 0, 100, 100));
    auto* image = o->AddComponent<Image>();
    // The alpha of 0.5 differs from the 1 in both gradient colours, so the test can tell which
    // part of the image colour survives.
    image->color = {0.25f, 0.5f, 0.75f, 0.5f};
    auto* gradient = o->AddComponent<Gradient>();
    gradient->from = {1, 0, 0, 1};
    gradient->to = {0, 0, 1, 1};
    gradient->direction = GradientDirection::Horizontal;
    auto picture = std::make_shared<Sprite>(
        SpriteDef{.texture = Texture::Solid(4, 4, Engine::Pixel{255, 255, 255, 255})});
    // Runs all four pairings of plain or textured with gradient on or off. The gradient must act
    // alike on both kinds of command, and switching it off must bring the image's own colour back.
    for (bool textured : {false, true}) {
        image->sprite = textured ? picture : nullptr;
        for (bool enabled : {true, false}) {
            gradient->SetEnabled(enabled);
            // A fresh list for each pass keeps the count at exactly one command.
            DrawList list;
            image->Emit({.list = &list});
            ASSERT_EQ(list.commands.size(), 1u);
            const DrawCommand& c = list.commands[0];
            SCOPED_TRACE(::testing::Message() << "textured " << textured << ", enabled " << enabled);
            EXPECT_EQ(c.kind, textured ? DrawKind::Picture : DrawKind::Fill);
            if (enabled) {
                // The image's opacity stays; its colour gives way to the two colours.
                EXPECT_EQ(c.gradient, GradientDirection::Horizontal);
                EXPECT_EQ(c.color, (Color{1, 0, 0, 0.5f}));
                EXPECT_EQ(c.color2, (Color{0, 0, 1, 0.5f}));
            } else {
                EXPECT_EQ(c.gradient, GradientDirection::None);
                EXPECT_EQ(c.color, image->color);
            }
        }
    }
}

}  // namespace
}  // namespace Orvanta::Engine::Testing

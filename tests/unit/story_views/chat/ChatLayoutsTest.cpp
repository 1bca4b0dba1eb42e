// The story layouts load with every reference bound, and the chat layout plays a chapter.

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <vector>

#include "Automation.h"
#include "ChatFixture.h"
#include "engine/layout/ComponentRegistry.h"
#include "engine/layout/LayoutLoader.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "story_views/StoryConfig.h"
#include "story_views/StoryViewComponents.h"
#include "story_views/chat/ChatComponents.h"
#include "story_views/framework/StoryScreenViews.h"
#include "story_views/title/ChapterTitleCanvas.h"
#include "ui/UiComponents.h"

namespace Orvanta::Story::Testing {
namespace {

// Runs the chat tests against the packaged layout files, loaded by LoadChatView, in place of the
// screen that ChatTest builds in code.
class ChatLayoutsTest : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        // Registration and the assets root come before any load, because the tests turn layout
        // files into these components right after SetUp.
        Engine::ComponentRegistry::RegisterEngineComponents();
        UI::RegisterUiComponents();  // the layouts' texts follow the reading settings
        RegisterStoryViewComponents();
        RegisterChatComponents();
        Engine::LayoutLoader::SetAssetsRoot(ORVANTA_TEST_ASSETS_DIR);
    }
    // The story player with the packaged chat layout as its chat view.
    ChatStoryView* LoadChatView() {
        MakePlayer();
        World::DestroyImmediate(&chat->GetSceneObject());
        chat = nullptr;
        Engine::LayoutLoadResult loaded =
            Engine::LayoutLoader::LoadFile("layouts/story/chat_view.json", &player->GetSceneObject());
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns one. A failed load, or a root without a ChatStoryView, gives null,
        // so callers check the result themselves. The view member is not set here: a test that
        // uses History must assign it.
        EXPECT_TRUE(loaded) << loaded.error;
        return loaded ? loaded.root->GetComponent<ChatStoryView>() : nullptr;
    }
    // The chat layout showing a chapter of one narrative line.
    ChatStoryView* LoadOneLineChapter() {
        // The chapter is started whether or not the view loaded, and the null is handed on for the
        // caller to check.
        ChatStoryView* chatView = LoadChatView();
        Start(R"({"scenario": {"sequences": [{"title": "A", "plans": [{"dialogs": [
            {"type": "narrative", "display": [{"text": "It rains."}]}]}]}]},
          "infos": {"userData": {"game_id": 1, "chapters": [], "choices": [], "inputs": {}}},
          "chapter": {"id": 2, "mode": "chat"}, "assets": {"backgrounds": []}})");
        World::RunFrames(45);
        return chatView;
    }
};

// A chapter resumed after a long history makes its latest messages at once and the older ones a page at a
// time as the player scrolls up to them: in order, all of them in the end, and without moving what the
// player is looking at. A tap afterwards keeps them all.
TEST_F(ChatLayoutsTest, ALongHistoryMakesItsLatestMessagesAndTheOlderOnesAsThePlayerScrollsUp) {
    ChatStoryView* chatView = LoadChatView();
    ASSERT_NE(chatView, nullptr);
    // History reads the fixture's view, so the loaded one is put there.
    view = chatView;
    constexpr int LINES = 200;
    std::string dialogs;
    for (int i = 0; i <= LINES; ++i) {
        dialogs += (i ? "," : "") + std::string(R"({"type": "narrative", "display": [{"text": "Line )") +
                   std::to_string(i) + R"("}]})";
    }
    Start(R"({"scenario": {"sequences": [{"title": "A", "plans": [{"dialogs": [)" + dialogs + R"(]}]}]},
      "infos": {"userData": {"game_id": 1, "chapters": [{"chapter_slug": "c", "sequence_num": 1,
        "plan_num": 1, "dialog_num": )" +
          std::to_string(LINES) + R"(}], "choices": [], "inputs": {}}},
      "chapter": {"id": 2, "slug": "c", "mode": "chat"}, "assets": {"backgrounds": []}})");
    World::RunFrames(45);
    const size_t made = chatView->Messages().size();
    // At most one page of older messages, plus the line the player resumes on.
    EXPECT_LE(made, ChatStoryView::HISTORY_PAGE + 1);
    // Made and unmade together must come to 201, so no line is lost or counted twice at the split.
    EXPECT_EQ(made + chatView->UnmadeMessageCount(), static_cast<size_t>(LINES + 1));
    EXPECT_EQ(History().back(), "Line " + std::to_string(LINES));

    Engine::ScrollRect* scroll = chatView->messagesScroll.Get();
    ASSERT_NE(scroll, nullptr);
    AbstractBubbleView* oldest = chatView->Messages().front();
    // Offset 0 is the top of the history, so taking 2000 off moves up from the newest message
    // without getting there.
    scroll->SetOffset(scroll->Offset() - 2000);  // still well below the top
    World::RunFrames(2);
    EXPECT_EQ(chatView->Messages().size(), made) << "nothing made while the top is far";
    // Each pass has to make at least one message. The ASSERT_GT inside leaves the test when none
    // appears, which also keeps this loop from running for ever.
    while (chatView->UnmadeMessageCount() > 0) {
        const size_t before = chatView->Messages().size();
        scroll->SetOffset(0);  // the player reaches the top of what is made
        // Measured after the jump to the top and before the frames that make the older messages.
        // Those go in above this one and would push it down the screen unless the scroll offset is
        // moved by the same amount.
        const float seen = oldest->GetComponent<Engine::RectTransform>()->CanvasRect().y;
        World::RunFrames(2);
        ASSERT_GT(chatView->Messages().size(), before);
        EXPECT_NEAR(oldest->GetComponent<Engine::RectTransform>()->CanvasRect().y, seen, 1.0f)
            << "the message at the top stays where the player saw it";
        // The next pass follows the message that is now at the top.
        oldest = chatView->Messages().front();
    }
    std::vector<std::string> expected;
    for (int i = 0; i <= LINES; ++i) {
        expected.push_back("Line " + std::to_string(i));
    }
    // Comparing the whole list catches a page put in the wrong place or made twice, which the
    // counts in the loop would not show.
    EXPECT_EQ(History(), expected);

    // Kept as a pointer, so the check after the tap is about the same object still standing first
    // and not just about an equal text.
    AbstractBubbleView* first = chatView->Messages().front();
    chatView->OnPointerClick(Engine::PointerEvent{});
    World::RunFrames(45);
    EXPECT_EQ(chatView->Messages().front(), first) << "the messages stay";
    EXPECT_EQ(chatView->Messages().size(), static_cast<size_t>(LINES + 1));
}

TEST_F(ChatLayoutsTest, TheChatLayoutBindsItsPartsAndShowsMessages) {
    ChatStoryView* chatView = LoadChatView();
    ASSERT_NE(chatView, nullptr);
    // The view component must sit on the template's root object, since the code here reads a
    // message's component from the root of its copy.
    for (SceneObject* templ :
         {chatView->meTemplate.Get(), chatView->othersTemplate.Get(), chatView->narrativeTemplate.Get(),
          chatView->imageTemplate.Get(), chatView->videoTemplate.Get(), chatView->audioTemplate.Get()}) {
        ASSERT_NE(templ, nullptr);
        EXPECT_NE(templ->GetComponent<AbstractBubbleView>(), nullptr) << templ->Name();
    }
    Start(R"({"scenario": {"sequences": [{"title": "A", "plans": [{"dialogs": [
        {"type": "narrative", "display": [{"text": "It rains."}]},
        {"type": "actor", "name": "Max", "display": [{"text": "Hi!"}]}]}]}]},
      "infos": {"userData": {"game_id": 1, "chapters": [], "choices": [], "inputs": {}}},
      "chapter": {"id": 2, "mode": "chat"}, "assets": {"backgrounds": []}})");
    World::RunFrames(45);
    // Only the fixed sub-views take steps: the templates are not among them.
    std::vector<int> orders;
    for (AbstractSubView* sub : chatView->SubViews()) {
        orders.push_back(sub->SortOrder());
    }
    // The top bar, the option, direction and item sheets, the wardrobe, the prompt, the vibration and the
    // shake.
    EXPECT_THAT(orders, ::testing::ElementsAre(5, 30, 30, 30, 30, 30, 30, 30));
    // One copy is kept so that begin and end in the search below belong to the same vector.
    const std::vector<AbstractSubView*> subViews = chatView->SubViews();
    for (BubbleType effect : {BubbleType::Vibrations, BubbleType::Shaking}) {
        EXPECT_TRUE(std::any_of(subViews.begin(), subViews.end(), [effect](AbstractSubView* sub) {
            // Not every sub-view is a bubble; for the others the cast gives null and the search
            // goes on.
            auto* bubble = dynamic_cast<AbstractBubbleView*>(sub);
            return bubble != nullptr && bubble->BubbleType() == effect;
        })) << static_cast<int>(effect);
    }
    // A thought has a look of its own: another template, written in italics.
    ASSERT_NE(chatView->meThoughtsTemplate.Get(), nullptr);
    EXPECT_NE(chatView->meThoughtsTemplate.Get(), chatView->meTemplate.Get());
    auto* thought = chatView->meThoughtsTemplate->GetComponent<ChatMessageMe>();
    ASSERT_NE(thought, nullptr);
    EXPECT_TRUE(thought->txtText->Italic());
    EXPECT_FALSE(chatView->meTemplate->GetComponent<ChatMessageMe>()->txtText->Italic());
    // The start shows the first line by itself, and the tap below adds the second, whose actor
    // step must use the template for other speakers.
    ASSERT_EQ(chatView->Messages().size(), 1u);
    chatView->OnPointerClick(Engine::PointerEvent{});
    World::RunFrames(45);
    ASSERT_EQ(chatView->Messages().size(), 2u);
    EXPECT_NE(dynamic_cast<ChatMessageOthers*>(chatView->Messages()[1]), nullptr);
}

// Walks through a narrative line, a direction pick, an item pick and a closing line. The screen
// and the parser are checked at each stop, and at the end the picked item is looked up in the
// chapter's document.
TEST_F(ChatLayoutsTest, AChatChapterWithADirectionAndAnItemStepPlaysToItsEnd) {
    ChatStoryView* chatView = LoadChatView();
    ASSERT_NE(chatView, nullptr);
    Start(R"({"scenario": {"sequences": [{"title": "A", "plans": [{"dialogs": [
        {"type": "narrative", "display": [{"text": "A fork in the road."}]},
        {"type": "me", "display": [{"text": "The harbour", "choice": 1, "type": "direction", "value": "left"},
          {"text": "The hill", "choice": 2, "type": "direction", "value": "right"}]},
        {"type": "me", "display": [{"text": "A lamp", "choice": 11, "type": "inventory", "value": "lamp", "file": "i/lamp.png"},
          {"text": "A rope", "choice": 12, "type": "inventory", "value": "rope", "file": "i/rope.png"}]},
        {"type": "narrative", "display": [{"text": "The end.", "onclick": [{"action": "end", "params": {"value": "chapter"}}]}]}]}]}]},
      "infos": {"userData": {"game_id": 1, "chapters": [], "choices": [], "inputs": {}}},
      "chapter": {"id": 2, "slug": "c", "mode": "chat"}, "assets": {"backgrounds": []}})");
    World::RunFrames(45);
    // This tap leaves the narrative line and brings up the direction sheet.
    chatView->OnPointerClick(Engine::PointerEvent{});
    World::RunFrames(45);
    std::string why;
    SceneObject* left = Desktop::FindElement("StoryPlayer/ChatView/Directions/Buttons/Left", why);
    SceneObject* up = Desktop::FindElement("StoryPlayer/ChatView/Directions/Buttons/Up", why);
    ASSERT_NE(left, nullptr) << why;
    ASSERT_NE(up, nullptr) << why;
    // Left must be visible with all its parents on. Up is checked by its own flag, because a
    // button hidden just by a closed sheet would prove nothing about the missing option.
    EXPECT_TRUE(left->ActiveInHierarchy());
    EXPECT_FALSE(up->ActiveSelf()) << "no option goes up";
    EXPECT_EQ(left->GetComponent<DirectionView>()->txtText->GetText(), "The harbour");
    const size_t before = chatView->Messages().size();
    // With a direction sheet open, a tap on the history must change nothing: the parser still
    // stands on the same step afterwards.
    chatView->OnPointerClick(Engine::PointerEvent{});
    World::RunFrames(10);
    EXPECT_EQ(player->Parser()->GetCurrentState().bubbleType, BubbleType::ChoicesDirections)
        << "taps wait for a pick";
    // A direction goes straight to the next step. A normal option differs: its text is first said
    // as a message and takes one more tap.
    left->GetComponent<Engine::Button>()->Press();
    World::RunFrames(45);
    EXPECT_EQ(chatView->Messages().size(), before) << "a direction leaves no empty answer";
    EXPECT_EQ(player->Parser()->GetCurrentState().bubbleType, BubbleType::ChoicesInventory);

    // Cells are counted from 1, so Cell[2] is the second item, the rope.
    SceneObject* cell = Desktop::FindElement("StoryPlayer/ChatView/Inventory/Grid/Cell[2]", why);
    ASSERT_NE(cell, nullptr) << why;
    EXPECT_EQ(cell->GetComponent<InventoryView>()->txtText->GetText(), "A rope");
    cell->GetComponent<Engine::Button>()->Press();
    World::RunFrames(45);
    EXPECT_EQ(player->Parser()->GetCurrentState().bubbleText, "The end.");
    EXPECT_EQ(chatView->Messages().back()->GetComponent<ChatMessageNarrative>()->txtText->GetText(),
              "The end.");
    // The closing line carries the end action, and after the tap on it the chapter must count as
    // completed.
    chatView->OnPointerClick(Engine::PointerEvent{});
    World::RunFrames(5);
    EXPECT_TRUE(player->Parser()->IsChapterCompleted());
    // What is stored is the option's value, "rope", and neither its text "A rope" nor its choice
    // number 12.
    EXPECT_EQ(player->Parser()->GetDocument().at("infos").at("userData").at("inputs").at("inventory"),
              Json::Ordered::array({"rope"}));
}

TEST_F(ChatLayoutsTest, APictureMessageHugsItsPictureWithTheCaptionUnderItAndItsBadgeUntilUnlocked) {
    ChatStoryView* chatView = LoadOneLineChapter();
    ASSERT_NE(chatView, nullptr);
    // The message is copied from the template by hand, not by a story step, so the test itself
    // gives it its parent view and calls Init before Show.
    SceneObject* copy = World::Instantiate(*chatView->imageTemplate.Get(), chatView->messagesContainer.Get());
    auto* message = copy->GetComponent<ChatMessageImage>();
    ASSERT_NE(message->txtCaption.Get(), nullptr);
    message->SetParentView(chatView);
    message->Init();
    // The placeholder the layout names is a packaged picture.
    ASSERT_FALSE(message->spPixeledName.empty());
    // The name is relative to the assets root and has no extension, so .png is added to find the
    // file on disk.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(ORVANTA_TEST_ASSETS_DIR) /
                                                 (message->spPixeledName + ".png")))
        << message->spPixeledName;
    // The placeholder is already in the picture at this point, before Show has been given any
    // media.
    EXPECT_EQ(message->image->spriteName, message->spPixeledName);

    StoryViewState media;
    media.bubbleType = BubbleType::CollectionImage;
    media.bubbleText = "A torn notebook page.";
    media.collectionFile = "preview.png";
    media.collectionToken = "tok";
    media.collectionPrice = 15;
    // Show is a task that runs over frames, so its effects are read after the frames below and not
    // right after this line.
    Engine::StartTask(message, message->Show(media));
    World::RunFrames(31);
    // A landscape picture: the plate is as tall as its padding, the picture and the caption, no more.
    message->image->GetComponent<Engine::AspectRatioFitter>()->SetAspectRatio(2);
    // The sizes depend on one another: the caption's height on its width, the plate's height on
    // both its children. Several rebuilds let them settle before they are measured.
    for (int i = 0; i < 3; ++i) {
        Engine::LayoutRebuilder::Rebuild();
    }
    Engine::Text* caption = message->txtCaption.Get();
    EXPECT_EQ(caption->GetText(), "A torn notebook page.");
    EXPECT_TRUE(caption->GetSceneObject().ActiveSelf());
    const Engine::Vec2 plate = copy->GetComponent<Engine::RectTransform>()->Size();
    const Engine::Vec2 picture = message->image->GetComponent<Engine::RectTransform>()->Size();
    const float captionHeight = caption->GetComponent<Engine::RectTransform>()->Size().y;
    const auto* group = copy->GetComponent<Engine::VerticalLayoutGroup>();
    EXPECT_NEAR(picture.y, picture.x / 2, 0.5f);
    EXPECT_GT(captionHeight, 0);
    // The sum runs down the plate. With a padding of 20 above and below, a picture of 200, a
    // spacing of 10 and a caption of 40, say, it would be 20 + 200 + 10 + 40 + 20 = 290. A larger
    // plate would mean stray space, a smaller one an overflow.
    EXPECT_NEAR(
        plate.y,
        group->GetPadding().top + picture.y + group->Spacing() + captionHeight + group->GetPadding().bottom,
        0.5f);
    const Engine::Rect pictureRect = message->image->GetComponent<Engine::RectTransform>()->CanvasRect();
    const Engine::Rect captionRect = caption->GetComponent<Engine::RectTransform>()->CanvasRect();
    // Canvas y grows upwards and a rect's y is its bottom edge, so the caption's top must not be
    // above the picture's y. The half unit allows for rounding.
    EXPECT_LE(captionRect.Top(), pictureRect.y + 0.5f) << "the caption is under the picture";

    // The price badge sits over the preview while the picture is locked, and goes once it is unlocked.
    SceneObject* badge = message->unlockMessage.Get();
    ASSERT_NE(badge, nullptr);
    // As a child of the picture the badge moves and scales with it, whatever shape the picture
    // takes.
    EXPECT_TRUE(badge->IsChildOf(&message->image->GetSceneObject()));
    EXPECT_TRUE(badge->ActiveSelf());
    EXPECT_NE(badge->GetComponent<Engine::Button>(), nullptr);
    EXPECT_EQ(message->txtCost->GetText(), "15");
    // Exactly the price, so this is the smallest balance that covers the unlock.
    account.hard = 15;
    badge->GetComponent<Engine::Button>()->Press();
    ASSERT_EQ(server.Of("media").size(), 1u);
    // The badge goes after the server has answered. The balance of 0 in the reply is the 15 held
    // less the price of 15.
    server.Of("media")[0].answer(R"({"payload": {"file": "full.png", "user": {"hard_currency": 0}}})", 200);
    EXPECT_FALSE(badge->ActiveSelf());

    // A picture step without a text has no caption line.
    SceneObject* second =
        World::Instantiate(*chatView->imageTemplate.Get(), chatView->messagesContainer.Get());
    auto* bare = second->GetComponent<ChatMessageImage>();
    bare->SetParentView(chatView);
    bare->Init();
    // The text is taken away altogether, not set to an empty string. File and token stay as they
    // were, so the second message differs from the first in its text and its price alone.
    media.bubbleText.reset();
    media.collectionPrice = 0;
    Engine::StartTask(bare, bare->Show(media));
    World::RunFrames(31);
    EXPECT_FALSE(bare->txtCaption->GetSceneObject().ActiveSelf());
    EXPECT_FALSE(bare->unlockMessage->ActiveSelf());
}

TEST_F(ChatLayoutsTest, TheHistoryScrollsToANewMessageWhileItFadesIn) {
    ChatStoryView* chatView = LoadChatView();
    ASSERT_NE(chatView, nullptr);
    std::string dialogs;
    for (int i = 1; i <= 14; ++i) {
        dialogs += std::string(i > 1 ? "," : "") +
                   R"({"type": "actor", "name": "Juno", "display": [{"text": "Line )" + std::to_string(i) +
                   R"( is long enough to wrap onto a second line of the plate."}]})";
    }
    Start(R"({"scenario": {"sequences": [{"title": "A", "plans": [{"dialogs": [)" + dialogs + R"(]}]}]},
      "infos": {"userData": {"game_id": 1, "chapters": [], "choices": [], "inputs": {}}},
      "chapter": {"id": 2, "mode": "chat"}, "assets": {"backgrounds": []}})");
    World::RunFrames(45);
    Engine::ScrollRect* scroll = chatView->messagesScroll.Get();
    for (int i = 2; i <= 14; ++i) {
        chatView->OnPointerClick(Engine::PointerEvent{});
        // Few enough frames that the fade is still running. The alpha check below proves it;
        // without that, the scroll position might be measured after the fade and the test would
        // miss its subject.
        World::RunFrames(3);
        AbstractBubbleView* newest = chatView->Messages().back();
        ASSERT_LT(Engine::CanvasGroup::CombinedAlpha(newest->GetSceneObject()), 1.0f) << "still fading in";
        // Brings the layout up to date, so that MaxOffset counts the newest message at its full
        // height.
        Engine::LayoutRebuilder::Rebuild();
        // The largest offset is the bottom of the history. While everything still fits on the
        // screen there is nothing to scroll, so the early lines prove little and the later ones
        // carry the test.
        EXPECT_NEAR(scroll->Offset(), scroll->MaxOffset(), 1.0f) << "line " << i;
        World::RunFrames(45);
    }
    EXPECT_GT(scroll->MaxOffset(), 0.0f) << "the history is taller than the screen";
}

TEST_F(ChatLayoutsTest, LongOptionsWrapAndTheLastMessageStaysAboveTheOptionSheet) {
    ChatStoryView* chatView = LoadChatView();
    ASSERT_NE(chatView, nullptr);
    std::string dialogs;
    // Each line ends in a comma, because the option step always follows in the same array.
    for (int i = 1; i <= 8; ++i) {
        dialogs += R"({"type": "actor", "name": "Juno", "display": [{"text": "Line )" + std::to_string(i) +
                   R"( is long enough to wrap onto a second line of the plate."}]},)";
    }
    const std::string longOption = "Share your location with me and I will watch your dot all the way there.";
    // The purchase action sits on the first option, whose row is the one measured against its
    // price badge below. A line after the options gives the pick somewhere to go.
    Start(R"({"scenario": {"sequences": [{"title": "A", "plans": [{"dialogs": [)" + dialogs +
          R"({"type": "me", "display": [{"text": ")" + longOption + R"(", "choice": 1,
              "onclick": [{"action": "purchase", "params": {"value": 2}}]},
            {"text": "Be careful. Text me when you get there.", "choice": 2},
            {"text": "Stay where you are.", "choice": 3}]},
          {"type": "narrative", "display": [{"text": "After"}]}]}]}]},
      "infos": {"userData": {"game_id": 1, "chapters": [], "choices": [], "inputs": {}}},
      "chapter": {"id": 2, "mode": "chat"}, "assets": {"backgrounds": []}})");
    World::RunFrames(45);
    for (int i = 2; i <= 9; ++i) {
        chatView->OnPointerClick(Engine::PointerEvent{});
        World::RunFrames(45);
    }
    std::string why;
    SceneObject* sheet = Desktop::FindElement("StoryPlayer/ChatView/Choices", why);
    ASSERT_NE(sheet, nullptr);
    auto* bubble = sheet->GetComponent<ChoicesBubbleView>();
    ASSERT_EQ(bubble->Rows().size(), 3u);
    // The rectangles below are compared with each other, so they are read after one rebuild of the
    // whole layout.
    Engine::LayoutRebuilder::Rebuild();
    const auto rectOf = [](const SceneObject& o) {
        return o.GetComponent<Engine::RectTransform>()->CanvasRect();
    };
    // The long option wraps inside its row, clear of the price badge; a short one keeps the row's height.
    ChoiceView* paid = bubble->Rows()[0];
    const Engine::Rect row = rectOf(paid->GetSceneObject());
    const Engine::Rect text = rectOf(paid->txtText->GetSceneObject());
    const Engine::Rect badge = rectOf(*paid->txtCostContainer.Get());
    // The third option fits on one line and gives the plain row height to compare with.
    EXPECT_GT(row.height, rectOf(bubble->Rows()[2]->GetSceneObject()).height);
    EXPECT_LE(text.Right(), badge.x) << "the text stops before the badge";
    EXPECT_LE(text.height, row.height);
    // The newest message is above the sheet, not under it.
    const Engine::Rect sheetRect = rectOf(*sheet);
    const Engine::Rect newest = rectOf(chatView->Messages().back()->GetSceneObject());
    // Canvas y grows upwards, so the message's bottom edge has to be at or above the sheet's top
    // edge, with one unit left for rounding.
    EXPECT_GE(newest.y, sheetRect.Top() - 1)
        << "message bottom " << newest.y << ", sheet top " << sheetRect.Top();
    // After the pick the sheet goes and the room below the history with it.
    auto* content = chatView->messagesContainer->GetComponent<Engine::VerticalLayoutGroup>();
    // The room for the sheet is made by a larger bottom padding in the history's layout group. It
    // is noted while the sheet is up and must be smaller after the pick.
    const float raised = content->GetPadding().bottom;
    // The second option has no purchase on it. Its answer is said first, and the tap that follows
    // moves on to the line after it.
    bubble->Rows()[1]->GetComponent<Engine::Button>()->Press();
    World::RunFrames(45);
    chatView->OnPointerClick(Engine::PointerEvent{});
    World::RunFrames(45);
    EXPECT_LT(content->GetPadding().bottom, raised);
}

// The element paths automation scripts tap in the chat screen: the prompt field, an option row, the unlock
// badge of the newest picture message.
TEST_F(ChatLayoutsTest, AutomationPathsReachThePromptTheOptionRowsAndThePictureBadge) {
    ChatStoryView* chatView = LoadChatView();
    ASSERT_NE(chatView, nullptr);
    Start(R"({"scenario": {"sequences": [{"title": "A", "plans": [{"dialogs": [
        {"type": "me", "display": [{"text": "Yes", "choice": 1}, {"text": "No", "choice": 2}]}]}]}]},
      "infos": {"userData": {"game_id": 1, "chapters": [], "choices": [], "inputs": {}}},
      "chapter": {"id": 2, "mode": "chat"}, "assets": {"backgrounds": []}})");
    World::RunFrames(45);
    const std::string root = "StoryPlayer/ChatView";
    std::string why;
    SceneObject* field = Desktop::FindElement(root + "/Input/Field", why);
    ASSERT_NE(field, nullptr) << why;
    EXPECT_NE(field->GetComponent<Engine::InputField>(), nullptr);

    auto* bubble = Desktop::FindElement(root + "/Choices", why)->GetComponent<ChoicesBubbleView>();
    ASSERT_NE(bubble, nullptr);
    // The options are the chapter's first step, so the sheet is up without a tap, with one row for
    // each option.
    ASSERT_EQ(bubble->Rows().size(), 2u);
    struct Case {
        const char* path;
        size_t row;  // the option it names
    };
    // Elements of one name are counted from 1, and no index means the first. Negative indexes
    // count from the end: with two rows, [-1] is the second and [-2] the first.
    for (const Case& c :
         {Case{"/Choices/List/Row", 0}, Case{"/Choices/List/Row[1]", 0}, Case{"/Choices/List/Row[2]", 1},
          Case{"/Choices/List/Row[-1]", 1}, Case{"/Choices/List/Row[-2]", 0}}) {
        SceneObject* row = Desktop::FindElement(root + c.path, why);
        ASSERT_NE(row, nullptr) << c.path << ": " << why;
        EXPECT_EQ(row->GetComponent<ChoiceView>(), bubble->Rows()[c.row]) << c.path;
    }
    // A path that reaches nothing says where it stopped and what is there.
    for (const char* wrong :
         {"/Choices/List/Row[3]", "/Choices/List/Row[0]", "/Choices/List/Row[x]", "/Choices/Lists/Row"}) {
        // Cleared each time, so that the reason left by one path cannot pass the check for the
        // next.
        why.clear();
        EXPECT_EQ(Desktop::FindElement(root + wrong, why), nullptr) << wrong;
        EXPECT_FALSE(why.empty()) << wrong;
    }
    // The reason must give the number of elements found, two here, so a script's author can see
    // that index 3 is too high.
    Desktop::FindElement(root + "/Choices/List/Row[3]", why);
    EXPECT_THAT(why, ::testing::HasSubstr("2 of that name"));
    // A path begins at a root object. There is no root called Main in this test, so the reason has
    // to name the roots that exist.
    Desktop::FindElement("Main/StoryPlayer/ChatView", why);
    EXPECT_THAT(why, ::testing::HasSubstr("'StoryPlayer'")) << "the roots are named";

    // Listing gives the same paths back.
    std::vector<std::string> lines = Desktop::ListElements(root + "/Choices/List", why);
    const auto listed = [&lines](const std::string& path) {
        return std::any_of(lines.begin(), lines.end(), [&path](const std::string& line) {
            // rfind from position 0 tests for a prefix. The two spaces after the path keep the
            // line for "Row[2]/Text" from passing as the one for "Row[2]". A line that is just the
            // path counts too.
            return line.rfind(path + "  ", 0) == 0 || line == path;
        });
    };
    EXPECT_TRUE(listed(root + "/Choices/List/Row[2]")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(listed(root + "/Choices/List/Row[2]/Text"));

    SceneObject* copy = World::Instantiate(*chatView->imageTemplate.Get(), chatView->messagesContainer.Get());
    auto* picture = copy->GetComponent<ChatMessageImage>();
    picture->SetParentView(chatView);
    picture->Init();
    // The copy is the newest element of its name in the history, so [-1] finds it without knowing
    // how many came before.
    SceneObject* badge =
        Desktop::FindElement(root + "/Messages/Viewport/Content/Image[-1]/Picture/Badge", why);
    EXPECT_EQ(badge, picture->unlockMessage.Get()) << why;
}

TEST_F(ChatLayoutsTest, TheMenuButtonOpensTheInStoryMenuAndItsCloseButtonHidesIt) {
    ChatStoryView* chatView = LoadOneLineChapter();
    ASSERT_NE(chatView, nullptr);
    std::string why;
    SceneObject* dots = Desktop::FindElement("StoryPlayer/ChatView/TopBar/Settings", why);
    ASSERT_NE(dots, nullptr) << why;
    auto* menu = Desktop::FindElement("StoryPlayer/ChatView/Menu", why)->GetComponent<PopupMenuView>();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->IsShown());
    auto* bar = Desktop::FindElement("StoryPlayer/ChatView/TopBar", why)->GetComponent<ChatTopBarView>();
    ASSERT_NE(bar, nullptr);
    // The bar's references must point at the very menu and button that the paths reach, not at
    // others of the same type.
    EXPECT_EQ(bar->menuView.Get(), menu) << "the bar's menu";
    EXPECT_EQ(bar->btnSettings.Get(), dots->GetComponent<Engine::Button>());
    // Runs the button's listeners directly, with no pointer and no hit test. Whether a real tap
    // reaches the button is the next test's matter.
    dots->GetComponent<Engine::Button>()->onClick.Invoke();
    World::RunFrames(2);
    EXPECT_TRUE(menu->IsShown());
    menu->btnClose->onClick.Invoke();
    World::RunFrames(2);
    EXPECT_FALSE(menu->IsShown());
}

// Real taps on the story screen as loaded in the game: under a canvas, on the reference screen.
TEST_F(ChatLayoutsTest, TheMenuOpensAtTheFirstTapAndWhileOpenTakesEveryTap) {
    // The size is fixed before anything is laid out, because the pixel positions and the 1920 used
    // below hold for this screen alone.
    Engine::Screen::Set(Engine::ScreenInfo{1080, 1920});
    ChatStoryView* chatView = LoadChatView();
    ASSERT_NE(chatView, nullptr);
    // The other tests call the view directly. Here taps are given as screen positions, so the
    // player needs a rect and a canvas of its own.
    player->GetSceneObject().AddComponent<Engine::RectTransform>();
    player->GetSceneObject().AddComponent<Engine::Canvas>();
    Start(R"({"scenario": {"sequences": [{"title": "A", "plans": [{"dialogs": [
        {"type": "narrative", "display": [{"text": "It rains."}]},
        {"type": "narrative", "display": [{"text": "A knock."}]}]}]}]},
      "infos": {"userData": {"game_id": 1, "chapters": [], "choices": [], "inputs": {}}},
      "chapter": {"id": 2, "slug": "c", "mode": "chat"}, "assets": {"backgrounds": []}})");
    World::RunFrames(45);
    const auto centre = [](const std::string& path) {
        std::string why;
        SceneObject* element = Desktop::FindElement(path, why);
        EXPECT_NE(element, nullptr) << why;
        const Engine::Vec2 c = element->GetComponent<Engine::RectTransform>()->CanvasRect().Center();
        // Canvas y grows from the bottom and pointer y from the top, so y is turned over: a centre
        // at canvas y 1700 becomes pixel 220. This works because the screen is 1920 high.
        return Engine::Vec2{c.x, 1920 - c.y};
    };
    const auto tap = [](Engine::Vec2 pixel) {
        Engine::EventSystem::Tap(pixel);
        World::RunFrames(45);
    };
    std::string why;
    auto* menu = Desktop::FindElement("StoryPlayer/ChatView/Menu", why)->GetComponent<PopupMenuView>();
    ASSERT_NE(menu, nullptr) << why;
    tap(centre("StoryPlayer/ChatView/TopBar/Settings"));
    ASSERT_TRUE(menu->IsShown()) << "the first press opens the menu";

    // The message count, the local save and the parser's text together show whether the story
    // moved, on the screen, in storage or in the script.
    const size_t messages = chatView->Messages().size();
    const std::optional<std::string> saved = LocalSave();
    const Engine::Vec2 panel = centre("StoryPlayer/ChatView/Menu/Panel");
    const Engine::Vec2 backdrop{120, 1700};
    // The backdrop, the panel's padding above its first button, and a drag across the backdrop.
    tap(backdrop);
    // Pixel y grows downwards, so taking 180 off the panel's centre goes up.
    tap({panel.x, panel.y - 180});
    // A press that moves 400 pixels up before it is let go, so the menu has to take drags as well
    // as plain taps.
    Engine::EventSystem::PointerDown(backdrop);
    Engine::EventSystem::PointerMove({backdrop.x, backdrop.y - 400});
    Engine::EventSystem::PointerUp({backdrop.x, backdrop.y - 400});
    World::RunFrames(45);
    EXPECT_TRUE(menu->IsShown());
    EXPECT_EQ(ParserText(), "It rains.") << "nothing behind the open menu moved on";
    EXPECT_EQ(chatView->Messages().size(), messages);
    EXPECT_EQ(LocalSave(), saved);

    tap(centre("StoryPlayer/ChatView/Menu/Panel/Close"));
    EXPECT_FALSE(menu->IsShown());
    // The counterpart of the check above: the same point that did nothing under the menu now
    // reaches the story. Without it, a spot that never reacts would pass as well.
    tap(backdrop);
    EXPECT_EQ(ParserText(), "A knock.") << "with the menu closed the same tap moves the story on";
}

// The keys as the desktop delivers them: pressed between frames, handled by the story screen.
TEST_F(ChatLayoutsTest, TheKeyboardMovesOnAndTheDigitsPickTheNumberedOptionDirectionAndItem) {
    ChatStoryView* chatView = LoadChatView();
    ASSERT_NE(chatView, nullptr);
    Start(R"({"scenario": {"sequences": [{"title": "A", "plans": [{"dialogs": [
        {"type": "narrative", "display": [{"text": "It rains."}]},
        {"type": "narrative", "display": [{"text": "A knock."}]},
        {"type": "me", "display": [{"text": "Open", "choice": 1}, {"text": "Wait", "choice": 2},
          {"text": "Hide", "choice": 3}]},
        {"type": "me", "display": [{"text": "The harbour", "choice": 4, "type": "direction", "value": "left"},
          {"text": "The hill", "choice": 5, "type": "direction", "value": "right"}]},
        {"type": "me", "display": [{"text": "A lamp", "choice": 11, "type": "inventory", "value": "lamp", "file": "i/lamp.png"},
          {"text": "A rope", "choice": 12, "type": "inventory", "value": "rope", "file": "i/rope.png"}]},
        {"type": "narrative", "display": [{"text": "The end."}]}]}]}]},
      "infos": {"userData": {"game_id": 1, "chapters": [], "choices": [], "inputs": {}}},
      "chapter": {"id": 2, "slug": "c", "mode": "chat"}, "assets": {"backgrounds": []}})");
    World::RunFrames(45);
    const auto press = [](Engine::Key key) {
        // The key is sent from a hook in the input phase, so it arrives inside a frame, in its
        // usual place. The hook comes off after one frame, or the key would be pressed again in
        // each of the 90 that follow.
        Engine::HookId hook =
            World::AddPhaseHook(Engine::Phase::Input, [key] { Engine::EventSystem::KeyDown(key); });
        World::RunFrames(1);
        World::RemovePhaseHook(hook);
        // Starts a new input frame, so the frames below do not run with this key's press still
        // current.
        Engine::EventSystem::BeginFrame();
        World::RunFrames(90);
    };
    const auto bubble = [this] { return player->Parser()->GetCurrentState().bubbleType; };

    // The in-story menu over the chapter takes the keys away from it.
    std::string why;
    auto* menu = Desktop::FindElement("StoryPlayer/ChatView/Menu", why)->GetComponent<PopupMenuView>();
    ASSERT_NE(menu, nullptr) << why;
    // Opened directly, as the subject here is who gets the keys and not how the menu is reached.
    menu->Show();
    press(Engine::Key::Space);
    EXPECT_EQ(player->Parser()->GetCurrentState().bubbleText, "It rains.");
    menu->Hide();

    press(Engine::Key::Space);
    EXPECT_EQ(player->Parser()->GetCurrentState().bubbleText, "A knock.");
    press(Engine::Key::Enter);
    ASSERT_EQ(bubble(), BubbleType::ChoicesNormal);
    // Neither a key that moves a plain line on nor a digit beyond the three options may leave the
    // sheet.
    press(Engine::Key::Right);
    press(Engine::Key::Digit4);  // there are three options
    EXPECT_EQ(bubble(), BubbleType::ChoicesNormal) << "only a pick moves a sheet on";
    press(Engine::Key::Digit2);
    // The parser already stands on the directions while the screen still shows the picked answer,
    // "Wait", as its newest message. That is why Space comes before the next digit.
    ASSERT_EQ(bubble(), BubbleType::ChoicesDirections);
    EXPECT_EQ(chatView->Messages().back()->GetComponent<ChatMessageMe>()->txtText->GetText(), "Wait");
    press(Engine::Key::Space);   // the answer was said: on to the directions
    press(Engine::Key::Digit2);  // the second direction shown: right
    ASSERT_EQ(bubble(), BubbleType::ChoicesInventory);
    // The item sheet needs no Space before it, because a direction pick says no answer.
    press(Engine::Key::Digit1);
    EXPECT_EQ(player->Parser()->GetCurrentState().bubbleText, "The end.");
    const Json::Ordered& userData = player->Parser()->GetDocument().at("infos").at("userData");
    EXPECT_EQ(userData.at("inputs").at("inventory"), Json::Ordered::array({"lamp"}));
    std::vector<int64_t> picked;
    for (const auto& choice : userData.at("choices")) {
        picked.push_back(choice.at("choice").get<int64_t>());
    }
    // Holds the normal pick (2) and the direction (5). The item's choice number 11 is not among
    // them, as an item is recorded under the inventory input instead.
    EXPECT_THAT(picked, ::testing::ElementsAre(2, 5)) << userData.dump();
}

// A prompt for the player's name, then a line.
constexpr const char* PROMPT_CHAPTER = R"({"scenario": {"sequences": [{"title": "A", "plans": [{"dialogs": [
        {"type": "me", "display": [{"input": {"label": "Your name", "name": "username", "default": "Ann"}}]},
        {"type": "narrative", "display": [{"text": "Hello."}]}]}]}]},
      "infos": {"userData": {"game_id": 1, "chapters": [], "choices": [], "inputs": {}}},
      "chapter": {"id": 2, "slug": "c", "mode": "chat"}, "assets": {"backgrounds": []}})";

TEST_F(ChatLayoutsTest, EnterInThePromptSendsTheAnswerAsItsButtonDoesAndTypedKeysStayInTheField) {
    ChatStoryView* chatView = LoadChatView();
    ASSERT_NE(chatView, nullptr);
    Start(PROMPT_CHAPTER);
    World::RunFrames(45);
    std::string why;
    auto* field =
        Desktop::FindElement("StoryPlayer/ChatView/Input/Field", why)->GetComponent<Engine::InputField>();
    ASSERT_NE(field, nullptr) << why;
    // The field has to be selected first, so that the text and the keys go to it and not to the
    // story.
    Engine::EventSystem::Select(field);
    // The answer has a digit and a space in it on purpose: the same two keys would otherwise pick
    // an option or move the story on.
    Engine::EventSystem::TextInput("Sam 2");
    Engine::EventSystem::KeyDown(Engine::Key::Digit2);  // typed as text: no option is picked
    Engine::EventSystem::KeyDown(Engine::Key::Space);
    World::RunFrames(2);
    EXPECT_EQ(player->Parser()->GetCurrentState().bubbleType, BubbleType::InputDialog);
    Engine::EventSystem::KeyDown(Engine::Key::Enter);
    World::RunFrames(60);
    // The answer is filed under the input's name from the chapter, "username", with its digit and
    // space intact.
    EXPECT_EQ(player->Parser()->GetDocument().at("infos").at("userData").at("inputs").at("username"),
              "Sam 2");
    // Sending also drops the selection, so later keys are no longer taken as text for the field.
    EXPECT_EQ(Engine::EventSystem::Selected(), nullptr);
}

// The prompt's one-shot guard holds while an answer is taken, and ends when the story player refuses it.
TEST_F(ChatLayoutsTest, ThePromptTakesAnotherAnswerAfterTheStoryPlayerRefusedOne) {
    ChatStoryView* chatView = LoadChatView();
    ASSERT_NE(chatView, nullptr);
    view = chatView;
    Start(PROMPT_CHAPTER);
    World::RunFrames(45);
    std::string why;
    SceneObject* send = Desktop::FindElement("StoryPlayer/ChatView/Input/Send", why);
    ASSERT_NE(send, nullptr) << why;
    auto* ok = send->GetComponent<Engine::Button>();
    Desktop::FindElement("StoryPlayer/ChatView/Input/Field", why)
        ->GetComponent<Engine::InputField>()
        ->SetText("Ann");
    // One below the cost, the highest balance that must still be refused.
    account.soft = Config::DIALOG_TAP_COST - 1;  // the step's cost is not covered: the answer is refused
    ok->Press();
    World::RunFrames(60);
    // After a refusal the parser stays on the prompt, which is what makes a second try possible.
    ASSERT_EQ(player->Parser()->GetCurrentState().bubbleType, BubbleType::InputDialog);
    account.soft = 10;
    // Two presses with no frame between them, like a double click. The first is accepted and the
    // second must be swallowed by the guard.
    ok->Press();
    ok->Press();
    World::RunFrames(60);
    EXPECT_EQ(ParserText(), "Hello.") << "the answer given again was taken";
    // The parser is already on "Hello." while the screen shows the answer, so one more tap is
    // needed before the line joins the history.
    chatView->OnPointerClick(Engine::PointerEvent{});
    World::RunFrames(60);
    EXPECT_EQ(History(), (std::vector<std::string>{"Ann", "Hello."})) << "and said once";
}

// Every kind of step the parser yields plays in a chat chapter through the packaged layout: the step shows,
// the player does what it asks (a tap, a pick, an answer, a saved outfit, or nothing while an effect runs),
// and the chapter goes on to its next line.
class ChatStepTypesTest;
// One row of the table: the step's JSON, the type the parser must give it, and what the player
// does. The dialog is a single object without a trailing comma, as the test adds the comma and the
// line "After." itself. Play must leave the parser on that line.
struct StepCase {
    // Used as the test's name, so it must be unique in the table and made of characters that
    // GoogleTest accepts in names.
    const char* name;
    BubbleType type;
    const char* dialog;
    std::function<void(ChatStepTypesTest&)> play;
};

// The helpers are public because the play functions in the table are plain lambdas and not members
// of the fixture.
class ChatStepTypesTest : public ChatLayoutsTest, public ::testing::WithParamInterface<StepCase> {
public:
    void TapView() {
        chatView->OnPointerClick(Engine::PointerEvent{});
        World::RunFrames(60);
    }
    // Takes a path below the chat view and insists that the button is visible, as Press would not
    // show whether a player could reach it. A failed ASSERT leaves just this helper, so the caller
    // still runs on.
    void Press(const std::string& path) {
        std::string why;
        SceneObject* element = Desktop::FindElement("StoryPlayer/ChatView/" + path, why);
        ASSERT_NE(element, nullptr) << why;
        ASSERT_TRUE(element->ActiveInHierarchy()) << path;
        element->GetComponent<Engine::Button>()->Press();
        World::RunFrames(60);
    }
    // A media message: its picture arrives, then a tap moves on.
    void TapOnceArrived() {
        // Single fetches and batches are both answered, so the helper suits any media step. Where
        // nothing is open the calls do nothing.
        pictures.ArriveAll();
        pictures.ArriveBatches();
        World::RunFrames(60);
        TapView();
    }
    void SaveOutfit() {
        Press("Wardrobe/Confirm");
        // One press must send one request. The wardrobe step goes on after the reply, so the test
        // answers it here with an empty error list and a success code.
        ASSERT_EQ(server.Of("outfit").size(), 1u);
        server.Of("outfit")[0].answer(
            R"({"errors": {"messages": []}, "payload": {"message": {"code": "STORE_UPDATE_SUCCESS"}}})", 200);
        World::RunFrames(90);
    }
    // The table's helpers use this pointer, while History uses the fixture's view; the test sets
    // both to the same object.
    ChatStoryView* chatView = nullptr;
};

// Built on the first call and shared by the parameterised test and the coverage check below, so
// both see the same rows.
const std::vector<StepCase>& StepCases() {
    static const std::vector<StepCase> cases = {
        {"Me", BubbleType::Me, R"({"type": "me", "display": [{"text": "Me."}]})",
         [](ChatStepTypesTest& t) { t.TapView(); }},
        {"MeThoughts", BubbleType::MeThoughts,
         R"({"type": "me", "options": {"display": "thoughts"}, "display": [{"text": "Hm."}]})",
         [](ChatStepTypesTest& t) { t.TapView(); }},
        {"Narrative", BubbleType::Narrative, R"({"type": "narrative", "display": [{"text": "It rains."}]})",
         [](ChatStepTypesTest& t) { t.TapView(); }},
        {"Actor", BubbleType::Actor, R"({"type": "actor", "name": "Max", "display": [{"text": "Hi!"}]})",
         [](ChatStepTypesTest& t) { t.TapView(); }},
        {"InputDialog", BubbleType::InputDialog,
         R"({"type": "me", "display": [{"input": {"label": "Your name", "name": "username"}}]})",
         [](ChatStepTypesTest& c) {
             // Nothing is typed: the prompt is sent as it stands.
             c.Press("Input/Send");
             c.TapView();  // the answer was said
         }},
        {"CollectionImage", BubbleType::CollectionImage,
         R"({"type": "media", "media": {"type": "images", "params": {"file": "p/a.png"}}, "display": [{"text": ""}]})",
         [](ChatStepTypesTest& t) { t.TapOnceArrived(); }},
        {"CollectionVideo", BubbleType::CollectionVideo,
         R"({"type": "media", "media": {"type": "videos", "params": {"file": "v/a.mp4"}}, "display": [{"text": ""}]})",
         [](ChatStepTypesTest& t) { t.TapOnceArrived(); }},
        {"CollectionAudio", BubbleType::CollectioAudio,
         R"({"type": "media", "media": {"type": "sounds", "params": {"file": "s/a.mp3"}}, "display": [{"text": ""}]})",
         [](ChatStepTypesTest& t) { t.TapOnceArrived(); }},
        {"ChoicesNormal", BubbleType::ChoicesNormal,
         R"({"type": "me", "display": [{"text": "Yes", "choice": 1}, {"text": "No", "choice": 2}]})",
         [](ChatStepTypesTest& c) {
             // Picks "No", the second row. The tap after it passes the answer that the pick has
             // put into the history.
             c.Press("Choices/List/Row[2]");
             c.TapView();
         }},
        {"ChoicesDirections", BubbleType::ChoicesDirections,
         R"({"type": "me", "display": [{"text": "Harbour", "choice": 1, "type": "direction", "value": "left"},
        {"text": "Hill", "choice": 2, "type": "direction", "value": "right"}]})",
         [](ChatStepTypesTest& t) { t.Press("Directions/Buttons/Left"); }},
        {"ChoicesInventory", BubbleType::ChoicesInventory,
         R"({"type": "me", "display": [{"text": "Lamp", "choice": 11, "type": "inventory", "value": "lamp", "file": "i/lamp.png"},
        {"text": "Rope", "choice": 12, "type": "inventory", "value": "rope", "file": "i/rope.png"}]})",
         [](ChatStepTypesTest& t) { t.Press("Inventory/Grid/Cell[1]"); }},
        {"Vibrations", BubbleType::Vibrations,
         R"({"type": "media", "media": {"type": "unknown", "name": "vibrate", "params": {"milliseconds": [200]}}, "display": [{"text": ""}]})",
         [](ChatStepTypesTest& /*t*/) { World::RunFor(1.5); }},
        {"Shaking", BubbleType::Shaking,
         R"({"type": "media", "media": {"type": "unknown", "name": "shaking", "params": {"milliseconds": [300]}}, "display": [{"text": ""}]})",
         [](ChatStepTypesTest& /*t*/) { World::RunFor(1.5); }},
        {"ChoicesWear", BubbleType::ChoicesWear,
         R"({"type": "wear", "display": [{"title": "Top", "options": {"story_id": 1, "target": "avatar"}, "items": [
        {"id": 11, "variant": "apron", "currency": "soft", "amount": 0}]}]})",
         [](ChatStepTypesTest& t) { t.SaveOutfit(); }},
    };
    return cases;
}

TEST_P(ChatStepTypesTest, TheStepPlaysAndTheChapterGoesOn) {
    const StepCase& step = GetParam();
    chatView = LoadChatView();
    ASSERT_NE(chatView, nullptr);
    view = chatView;
    // The step under test comes first and a plain line follows, so moving on looks the same for
    // each type.
    Start(std::string(R"({"scenario": {"sequences": [{"title": "A", "plans": [{"dialogs": [)") + step.dialog +
          R"(, {"type": "narrative", "display": [{"text": "After."}]}]}]}]},
      "infos": {"userData": {"game_id": 1, "chapters": [], "choices": [], "inputs": {}}},
      "chapter": {"id": 2, "slug": "c", "mode": "chat"}, "assets": {"backgrounds": []}})");
    // Checked before any frame runs, so a step the parser reads as another type fails here and not
    // later as a fault of the view.
    ASSERT_EQ(player->Parser()->GetCurrentState().bubbleType, step.type);
    // Gives the step time to appear before it is acted on. The effect steps then get no input at
    // all: their 1.5 seconds must outlast the 200 or 300 milliseconds they ask for.
    World::RunFrames(30);
    step.play(*this);
    EXPECT_EQ(ParserText(), "After.");
    EXPECT_EQ(player->Parser()->GetCurrentState().bubbleType, BubbleType::Narrative);
    ASSERT_FALSE(chatView->Messages().empty());
    // The parser can be ahead of the screen, so the line must also have reached the history.
    EXPECT_EQ(History().back(), "After.") << "the next line is shown";
}

// The last argument names each case after its table row, so a failure reads as "/Me" or "/Shaking"
// and not as a number.
INSTANTIATE_TEST_SUITE_P(EveryStepType, ChatStepTypesTest, ::testing::ValuesIn(StepCases()),
                         [](const ::testing::TestParamInfo<StepCase>& param) { return param.param.name; });

// The table names every kind of step there is.
TEST(ChatStepTypes, TheTableCoversEveryBubbleType) {
    std::set<BubbleType> covered;
    for (const StepCase& c : StepCases()) {
        covered.insert(c.type);
    }
    // Counts on the enum running from 0 without gaps and ending in ChoicesWear, so its value plus
    // one is the number of types. The set counts a type once even if two rows share it. A new type
    // belongs before ChoicesWear and needs a row in the table.
    EXPECT_EQ(covered.size(), static_cast<size_t>(BubbleType::ChoicesWear) + 1);
}

// Loaded after the main scene, the chapter title screen names the application's background layer: the
// story start hides it (and shows the banner), the story's close shows it again (and hides the banner).
TEST_F(ChatLayoutsTest, TheChapterTitleHidesTheBackgroundLayerWhileAStoryIsOn) {
    // Made before the layout is loaded, since the title's reference to an object outside its own
    // file can bind just to one that already exists.
    SceneObject* background = World::CreateObject("Main")->CreateChild("Canvas");
    MakePlayer();
    Engine::LayoutLoadResult loaded = Engine::LayoutLoader::LoadFile("layouts/story/chapter_title.json");
    ASSERT_TRUE(loaded) << loaded.error;
    auto* title = loaded.root->GetComponent<ChapterTitleCanvas>();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->backgroundCanvas.Get(), background);
    std::vector<bool> banner;
    // The connections are shared beyond this test, and this one refers to a local vector. They are
    // therefore reset at the end, before that vector goes away.
    ChapterTitleCanvas::Connections().showBanner = [&banner](bool shown) { banner.push_back(shown); };
    // The player is assigned before OnScreenInit, and both come before the events are raised.
    title->player = player;
    title->OnScreenInit({"12", "A story", "345", "A chapter"});
    // Raised by hand with no chapter running, so just the title's reaction to the event is tested.
    player->OnStoryStarted.Raise();
    EXPECT_FALSE(background->ActiveSelf());
    player->OnStoryClosed.Raise();
    EXPECT_TRUE(background->ActiveSelf());
    // One call for each event, in order: shown at the start, hidden at the close. A repeated call
    // would fail as well.
    EXPECT_EQ(banner, (std::vector<bool>{true, false}));
    ChapterTitleCanvas::Connections() = {};
}

TEST_F(ChatLayoutsTest, TheChapterTitleLayoutBindsItsParts) {
    Engine::LayoutLoadResult loaded = Engine::LayoutLoader::LoadFile("layouts/story/chapter_title.json");
    ASSERT_TRUE(loaded) << loaded.error;
    auto* title = loaded.root->GetComponent<ChapterTitleCanvas>();
    ASSERT_NE(title, nullptr);
    EXPECT_NE(title->txtGameTitle.Get(), nullptr);
    EXPECT_NE(title->progressBar.Get(), nullptr);
    // The fitter must be on the same object as the background image, as it is looked up from that
    // component.
    EXPECT_NE(title->imgBackground->GetComponent<Engine::AspectRatioFitter>(), nullptr);
}

}  // namespace
}  // namespace Orvanta::Story::Testing

// The story layouts load with every reference bound, and the chat layout plays a chapter.

#include <gmock/gmock.h>

#include "ChatFixture.h"
#include "engine/layout/ComponentRegistry.h"
#include "engine/layout/LayoutLoader.h"
#include "story_views/StoryViewComponents.h"
#include "story_views/chat/ChatComponents.h"
#include "story_views/title/ChapterTitleCanvas.h"

namespace Orvanta::Story::Testing {
namespace {

class ChatLayoutsTest : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        Engine::ComponentRegistry::RegisterEngineComponents();
        RegisterStoryViewComponents();
        RegisterChatComponents();
        Engine::LayoutLoader::SetAssetsRoot(ORVANTA_TEST_ASSETS_DIR);
    }
};

TEST_F(ChatLayoutsTest, TheChatLayoutBindsItsPartsAndShowsMessages) {
    MakePlayer();
    World::DestroyImmediate(&chat->GetSceneObject());
    chat = nullptr;
    Engine::LayoutLoadResult loaded =
        Engine::LayoutLoader::LoadFile("layouts/story/chat_view.json", &player->GetSceneObject());
    ASSERT_TRUE(loaded) << loaded.error;
    auto* chatView = loaded.root->GetComponent<ChatStoryView>();
    ASSERT_NE(chatView, nullptr);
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
    EXPECT_THAT(orders, ::testing::ElementsAre(5, 30, 30));
    ASSERT_EQ(chatView->Messages().size(), 1u);
    chatView->OnPointerClick(Engine::PointerEvent{});
    World::RunFrames(45);
    ASSERT_EQ(chatView->Messages().size(), 2u);
    EXPECT_NE(dynamic_cast<ChatMessageOthers*>(chatView->Messages()[1]), nullptr);
}

TEST_F(ChatLayoutsTest, TheChapterTitleLayoutBindsItsParts) {
    Engine::LayoutLoadResult loaded = Engine::LayoutLoader::LoadFile("layouts/story/chapter_title.json");
    ASSERT_TRUE(loaded) << loaded.error;
    auto* title = loaded.root->GetComponent<ChapterTitleCanvas>();
    ASSERT_NE(title, nullptr);
    EXPECT_NE(title->txtGameTitle.Get(), nullptr);
    EXPECT_NE(title->progressBar.Get(), nullptr);
    EXPECT_NE(title->imgBackground->GetComponent<Engine::AspectRatioFitter>(), nullptr);
}

}  // namespace
}  // namespace Orvanta::Story::Testing

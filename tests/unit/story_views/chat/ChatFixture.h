/*
 * Supplies the picture double and the chat screen that the chat presentation tests run on.
 * FakePictures writes down what is asked of it and holds the callbacks of fetches and batches
 * until a test calls ArriveAll or ArriveBatches, while its direct loads answer at once with solid
 * colours. ChatTest installs it for the length of a test, and MakeChatScreen swaps the player's
 * test chat view for a ChatStoryView assembled in code. After that a test acts through Tap and
 * reads the result through History and ParserText. View must be set before those helpers run, by
 * MakeChatScreen or by a test that loads its own screen.
 */
#pragma once
// Chat presentation tests: the story player's doubles plus a picture double, and a chat screen built in
// code the way its layout builds it (templates kept inactive, fixed sub-views active).

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../StoryViewsFixture.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "story_views/bubbles/ChoiceBubbles.h"
#include "story_views/bubbles/DialogueBubbles.h"
#include "story_views/bubbles/MediaBubbles.h"
#include "story_views/chat/ChatStoryView.h"
#include "story_views/effects/EffectBubbleViews.h"

namespace Orvanta::Story::Testing {

class FakePictures final : public BubblePictures {
public:
    struct Request {
        std::string url;
        Done done;
    };
    std::vector<Request> fetches;
    std::vector<std::vector<std::string>> batches;
    std::vector<Done> batchDone;
    std::map<const Engine::Image*, std::string> loaded;  // image -> address put into it
    // Keyed by raw address, which holds up because keep owns the sprites: none is freed, so no
    // later sprite can take over an earlier one's address and its entry.
    std::map<const Engine::Sprite*, std::string> sprites;
    std::vector<std::shared_ptr<Engine::Sprite>> keep;

    void Fetch(const std::string& url, Done done) override { fetches.push_back({url, std::move(done)}); }
    // The two lists grow together, but ArriveBatches empties batchDone alone. batches stays as the
    // log of what was asked, so the indexes stop matching once a batch has been answered.
    void FetchAll(const std::vector<std::string>& urls, Done done) override {
        batches.push_back(urls);
        batchDone.push_back(std::move(done));
    }
    // Reports success at once but leaves the image's sprite untouched, so a test must look in
    // loaded for the address; SpriteUrl knows just the sprites that Load made.
    bool LoadInto(Engine::Image& image, const std::string& url, bool) override {
        loaded[&image] = url;
        return true;
    }
    // Pictures that are not in the cache (Load gives the blank stand-in, LoadTexture nothing), and the pixel
    // sizes of the others (64 x 64 unless given).
    std::set<std::string> missing;
    std::map<std::string, std::pair<int, int>> sizes;
    int textureLoads = 0;
    std::vector<std::string> textureUrls;  // every LoadTexture, in order

    std::shared_ptr<Engine::Sprite> Load(const std::string& url) override {
        std::shared_ptr<Engine::Texture> texture = LoadTexture(url);
        // Load borrows LoadTexture for the missing and size rules, then takes its own entry back
        // out, so textureLoads and textureUrls describe direct LoadTexture calls.
        --textureLoads;
        textureUrls.pop_back();
        auto sprite = std::make_shared<Engine::Sprite>(
            Engine::SpriteDef{.texture = texture ? texture : Engine::Texture::Solid(1, 1, {0, 0, 0, 0})});
        sprites[sprite.get()] = url;
        keep.push_back(sprite);
        return sprite;
    }
    std::shared_ptr<Engine::Texture> LoadTexture(const std::string& url) override {
        ++textureLoads;
        textureUrls.push_back(url);
        if (missing.contains(url)) {
            return nullptr;
        }
        auto size = sizes.find(url);
        const auto [w, h] = size != sizes.end() ? size->second : std::pair<int, int>{64, 64};
        return Engine::Texture::Solid(w, h, ColourOf(url), url);
    }
    // Every picture is of one colour of its own, so a layered picture shows which one is on top.
    static Engine::Pixel ColourOf(const std::string& url) {
        // The three low bytes of the hash become the first three channels: a hash ending in 332211
        // (hex) gives {0x11, 0x22, 0x33, 255}. std::hash differs between standard libraries, so
        // compare with ColourOf, not with fixed numbers.
        const size_t h = std::hash<std::string>{}(url);
        return {static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8U), static_cast<uint8_t>(h >> 16U), 255};
    }
    // Answers every fetch still open.
    void ArriveAll(bool success = true) {
        // The list is moved out first because a callback may call Fetch again, and growing the
        // vector during the loop would invalidate it. A request made that way waits for the next
        // ArriveAll.
        std::vector<Request> open = std::move(fetches);
        fetches.clear();
        for (Request& r : open) {
            r.done(success);
        }
    }
    // Answers every batch still open.
    void ArriveBatches(bool success = true) {
        std::vector<Done> open = std::move(batchDone);
        batchDone.clear();
        for (Done& done : open) {
            // Calling an empty std::function throws, so a batch asked for without a callback is
            // passed over.
            if (done) {
                done(success);
            }
        }
    }
    std::string SpriteUrl(const Engine::Image* image) const {
        // A null image, an image without a sprite and a sprite that Load did not make all come
        // back as an empty string.
        auto it = image && image->sprite ? sprites.find(image->sprite.get()) : sprites.end();
        return it == sprites.end() ? std::string() : it->second;
    }
};

// The RectTransform is added here so that callers can fetch it back, as MakeChatScreen does for
// the scroll content.
inline SceneObject* Child(SceneObject* parent, const std::string& name) {
    SceneObject* child = parent->CreateChild(name);
    child->AddComponent<Engine::RectTransform>();
    return child;
}

inline Engine::Text* TextChild(SceneObject* parent, const std::string& name) {
    return Child(parent, name)->AddComponent<Engine::Text>();
}

class ChatTest : public StoryTest {
protected:
    void SetUp() override {
        StoryTest::SetUp();
        SetPictures(&pictures);
    }
    void TearDown() override {
        // The double is a member of this fixture, so the pointer to it is withdrawn while the
        // fixture still exists.
        SetPictures(nullptr);
        StoryTest::TearDown();
    }

    // A player whose chat view is the real one (the classic view stays the test view).
    void MakeChatScreen() {
        MakePlayer();
        // The test chat view is gone before the real one is added under the same player, and the
        // pointer is cleared because its object no longer exists.
        World::DestroyImmediate(&chat->GetSceneObject());
        chat = nullptr;
        SceneObject* root = Child(&player->GetSceneObject(), "ChatView");
        view = root->AddComponent<ChatStoryView>();
        SceneObject* scroll = Child(root, "Scroll");
        view->messagesScroll = scroll->AddComponent<Engine::ScrollRect>();
        SceneObject* content = Child(scroll, "Messages");
        content->AddComponent<Engine::VerticalLayoutGroup>();
        view->messagesScroll->content = content->GetComponent<Engine::RectTransform>();
        view->messagesContainer = content;

        SceneObject* templates = Child(root, "Templates");
        // Switching off the parent hides the templates while their own active flags stay on.
        templates->SetActive(false);
        view->meTemplate = Message<ChatMessageMe>(templates, "Me");
        view->meThoughtsTemplate = Message<ChatMessageMe>(templates, "MeThought");
        view->othersTemplate = Message<ChatMessageOthers>(templates, "Others");
        view->narrativeTemplate = Message<ChatMessageNarrative>(templates, "Narrative");
        SceneObject* image = Child(templates, "Image");
        auto* picture = image->AddComponent<ChatMessageImage>();
        picture->image = Child(image, "Picture")->AddComponent<Engine::Image>();
        // The badge hangs on the message here, while the packaged layout nests it in the picture,
        // so an element path for one does not fit the other.
        picture->unlockMessage = Child(image, "Badge");
        picture->txtCost = TextChild(picture->unlockMessage.Get(), "Cost");
        view->imageTemplate = image;

        SceneObject* top = Child(root, "TopBar");
        topBar = top->AddComponent<ChatTopBarView>();
        topBar->SetSortOrder(5);
        topBar->txtNPCName = TextChild(top, "Name");
        topBar->txtSubtitle = TextChild(top, "Subtitle");
        topBar->imgThumbnail = Child(top, "Thumb")->AddComponent<Engine::Image>();

        SceneObject* prompt = Child(root, "Input");
        input = prompt->AddComponent<ChatInputView>();
        SceneObject* field = Child(prompt, "Field");
        input->inputField = field->AddComponent<Engine::InputField>();
        SceneObject* placeholder = Child(field, "Placeholder");
        placeholder->AddComponent<Engine::Text>();
        input->inputField->placeholder = placeholder;

        choices = MakeChoices(root);
    }

    // The vibration and shake bubbles among the fixed sub-views (before the view's first Init).
    void AddEffectBubbles() {
        SceneObject* root = &view->GetSceneObject();
        auto* vibrate = Child(root, "Vibrate")->AddComponent<VibrateBubbleView>();
        vibrate->bubbleElement = Child(&vibrate->GetSceneObject(), "Cue");
        Child(root, "Shake")->AddComponent<ShakeBubbleView>();
    }

    ChoicesBubbleView* MakeChoices(SceneObject* parent) {
        SceneObject* bubble = Child(parent, "Choices");
        auto* c = bubble->AddComponent<ChoicesBubbleView>();
        SceneObject* list = Child(bubble, "List");
        c->choiceContainer = list;
        // The row template sits beside the list, not in it, so it is not counted among the list's
        // own rows.
        SceneObject* row = Child(bubble, "Row");
        auto* choiceView = row->AddComponent<ChoiceView>();
        row->AddComponent<Engine::HorizontalLayoutGroup>();
        row->AddComponent<Engine::Button>();
        choiceView->txtText = TextChild(row, "Text");
        choiceView->txtCostContainer = Child(row, "Badge");
        choiceView->txtCost = TextChild(choiceView->txtCostContainer.Get(), "Cost");
        c->choiceTemplate = row;
        return c;
    }

    template <class T>
    SceneObject* Message(SceneObject* parent, const std::string& name) {
        SceneObject* object = Child(parent, name);
        auto* message = object->AddComponent<T>();
        message->txtText = TextChild(object, "Text");
        // For types not derived from NamedChatMessage this branch is discarded at compile time, so
        // they need no txtName.
        if constexpr (std::is_base_of_v<NamedChatMessage, T>) {
            message->txtName = TextChild(object, "Name");
        }
        return object;
    }

    // The texts of the history, oldest first ("[image]" for a picture).
    std::vector<std::string> History() const {
        // Covers the messages made so far; older ones that the view still counts as unmade are
        // absent.
        std::vector<std::string> out;
        for (AbstractBubbleView* message : view->Messages()) {
            auto* text = dynamic_cast<ChatMessageBubbleView*>(message);
            out.push_back(text && text->txtText.Get() ? text->txtText->GetText() : std::string("[image]"));
        }
        return out;
    }
    // A tap on the history as the player makes it.
    void Tap() {
        view->OnPointerClick(Engine::PointerEvent{});
        World::RunFrames(45);
    }
    // A step without a text reads as an empty string, the same as a step whose text is empty.
    std::string ParserText() const { return player->Parser()->GetCurrentState().bubbleText.value_or(""); }

    FakePictures pictures;
    // These point into objects owned by the world, not by the fixture, and stay null until a
    // screen is made.
    ChatStoryView* view = nullptr;
    ChatTopBarView* topBar = nullptr;
    ChatInputView* input = nullptr;
    ChoicesBubbleView* choices = nullptr;
};

}  // namespace Orvanta::Story::Testing

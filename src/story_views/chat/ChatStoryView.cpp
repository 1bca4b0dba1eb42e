#include "story_views/chat/ChatStoryView.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "content/ReadingComfort.h"
#include "content/Utils.h"
#include "engine/Tween.h"
#include "engine/World.h"
#include "engine/scene2d/Scene2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/LayoutGroup.h"
#include "json/Log.h"
#include "story_views/bubbles/ChoiceBubbles.h"
#include "story_views/effects/EffectBubbleViews.h"
#include "story_views/player/StoryPlayer.h"
#include "ui/UiServices.h"

namespace Orvanta::Story {

using BubbleType = StoryViewState::BubbleType;

// --- the view ---

void ChatStoryView::Init() {
    CollectSubViews();
    InitHistory();
}

Engine::SceneObject* ChatStoryView::GetTemplate(BubbleType bubbleType) const {
    switch (bubbleType) {
        case BubbleType::Me:
            return meTemplate.Get();
        case BubbleType::MeThoughts:
            return meThoughtsTemplate.Get() != nullptr ? meThoughtsTemplate.Get() : meTemplate.Get();
        case BubbleType::Narrative:
            return narrativeTemplate.Get();
        case BubbleType::Actor:
            return othersTemplate.Get();
        case BubbleType::CollectionImage:
            return imageTemplate.Get();
        case BubbleType::CollectionVideo:
            return videoTemplate.Get();
        case BubbleType::CollectioAudio:
            return audioTemplate.Get();
        default:
            return nullptr;
    }
}

AbstractBubbleView* ChatStoryView::NewMessage(const Engine::SceneObject& templ, int at) {
    Engine::SceneObject* container = messagesContainer.Get();
    if (container == nullptr) {
        return nullptr;
    }
    Engine::SceneObject* copy = Helpers::Utils::Instantiate(templ, container, at);
    AbstractBubbleView* message = copy->GetComponent<AbstractBubbleView>();
    if (message == nullptr) {
        Log::Error("Chat message template '{}' has no bubble", templ.Name());
        Engine::World::Destroy(copy);
        return nullptr;
    }
    message->SetParentView(this);
    message->Init();
    return message;
}

void ChatStoryView::InitHistory() {
    clearPending_ = false;
    StoryPlayer* player = storyPlayer.Get();
    if (player == nullptr) {
        CleanUp();
        return;
    }
    const std::vector<StoryViewState>& history = player->FetchHistory();
    const uint64_t generation = player->HistoryGeneration();
    const std::optional<size_t> keptUpTo = KeptUpTo(*player, history, generation);
    if (!keptUpTo) {
        CleanUp();
    }
    shownChapter_ = player->ChapterSerial();
    size_t first = keptUpTo.value_or(0);
    if (!keptUpTo) {
        // A history opened anew makes its latest page of messages; the older ones wait until the player
        // scrolls up to them.
        size_t messages = 0;
        size_t i = history.size();
        while (i > first && messages < HISTORY_PAGE) {
            messages += GetTemplate(history[--i].bubbleType) != nullptr ? 1 : 0;
        }
        for (size_t j = first; j < i; ++j) {
            if (GetTemplate(history[j].bubbleType) != nullptr) {
                unmade_.push_back(history[j]);
            }
        }
        first = i;
    }
    bool everyMessageMade = true;
    for (size_t i = first; i < history.size(); ++i) {
        const StoryViewState& state = history[i];
        if (const Engine::SceneObject* templ = GetTemplate(state.bubbleType)) {
            if (AbstractBubbleView* message = NewMessage(*templ)) {
                shown_.push_back(state);
                Engine::StartTask(message, message->Show(state), "ChatHistoryMessage");
            } else {
                everyMessageMade = false;
            }
        }
    }
    // A state whose message could not be made is compared again in full next time.
    shownGeneration_ = everyMessageMade ? generation : 0;
    shownHistoryStates_ = history.size();
    shownHistoryMessages_ = ShownCount();
    ScrollToBottom();
}

void ChatStoryView::MakeOlderMessages() {
    Engine::ScrollRect* scroll = messagesScroll.Get();
    Engine::SceneObject* container = messagesContainer.Get();
    if (unmade_.empty() || scroll == nullptr || container == nullptr) {
        return;
    }
    const size_t count = std::min(HISTORY_PAGE, unmade_.size());
    const size_t from = unmade_.size() - count;
    Engine::LayoutRebuilder::RebuildChanged(*container);
    const float offset = scroll->Offset();
    const float range = scroll->MaxOffset();
    std::vector<StoryViewState> made;
    made.reserve(count);
    for (size_t i = from; i < unmade_.size(); ++i) {
        const StoryViewState& state = unmade_[i];
        const Engine::SceneObject* templ = GetTemplate(state.bubbleType);
        AbstractBubbleView* message =
            templ != nullptr ? NewMessage(*templ, static_cast<int>(made.size())) : nullptr;
        if (message == nullptr) {
            // The states made so far stay in front of the messages; the rest is compared anew next time.
            shownGeneration_ = 0;
            break;
        }
        made.push_back(state);
        Engine::StartTask(message, message->Show(state), "ChatHistoryMessage");
    }
    shown_.insert(shown_.begin(), made.begin(), made.end());
    unmade_.erase(unmade_.begin() + static_cast<std::ptrdiff_t>(from), unmade_.end());
    // The messages above grew the history: the view moves down with them, so what the player looks at
    // stays in place.
    Engine::LayoutRebuilder::RebuildChanged(*container);
    scroll->SetOffset(offset + (scroll->MaxOffset() - range));
}

std::optional<size_t> ChatStoryView::KeptUpTo(const StoryPlayer& player,
                                              const std::vector<StoryViewState>& history,
                                              uint64_t generation) const {
    const Engine::SceneObject* container = messagesContainer.Get();
    if (container == nullptr || shown_.empty() || shownChapter_ != player.ChapterSerial() ||
        container->ChildCount() != shown_.size()) {
        return std::nullopt;
    }
    // The same generation only added states: the messages matched last time still match the states they
    // were matched with, and only the messages added since and the new states are compared.
    if (generation != 0 && generation == shownGeneration_ && shownHistoryStates_ <= history.size() &&
        shownHistoryMessages_ <= ShownCount()) {
        for (size_t i = 0; i < container->ChildCount(); ++i) {
            if (container->Child(i)->IsPendingDestroy()) {
                return std::nullopt;
            }
        }
        return MatchMessages(history, shownHistoryStates_, shownHistoryMessages_);
    }
    return MatchMessages(history, 0, 0);
}

std::optional<size_t> ChatStoryView::MatchMessages(const std::vector<StoryViewState>& history, size_t index,
                                                   size_t matched) const {
    const Engine::SceneObject* container = messagesContainer.Get();
    // Steps shown only by the fixed sub-views have no message; the others must match the messages in order
    // (first those not made yet, then the container's).
    const size_t unmade = unmade_.size();
    for (; index < history.size() && matched < ShownCount(); ++index) {
        const StoryViewState& state = history[index];
        if (GetTemplate(state.bubbleType) == nullptr) {
            continue;
        }
        if (!(state == ShownAt(matched)) ||
            (matched >= unmade && container->Child(matched - unmade)->IsPendingDestroy())) {
            return std::nullopt;
        }
        ++matched;
    }
    if (matched != ShownCount()) {
        return std::nullopt;
    }
    return index;
}

void ChatStoryView::ClearMessages() {
    if (clearPending_) {
        return;
    }
    clearPending_ = true;
    Engine::StartTask(this, ClearAtEndOfFrame(), "ChatClearMessages");
}

Engine::Task<void> ChatStoryView::ClearAtEndOfFrame() {
    co_await Engine::EndOfFrame();
    if (clearPending_) {
        CleanUp();
    }
}

void ChatStoryView::UpdateSubViews(const StoryViewState& state) {
    const uint64_t step = ++step_;
    ShakeHistory(state);
    StartUpdate(state, [this, step](const StoryViewState& shown) {
        if (GetTemplate(shown.bubbleType) != nullptr) {
            Engine::StartTask(this, AppendMessage(shown, step), "ChatMessage");
        } else if (IsEffectWithoutBubble(shown.bubbleType) && step == step_) {
            // A vibration or shake step that no effect bubble of this view plays would wait for a tap that
            // is never accepted; the player taps on past it instead.
            isTapable = true;
        }
    });
}

Engine::Task<void> ChatStoryView::AppendMessage(StoryViewState state, uint64_t step) {
    const Engine::SceneObject* templ = GetTemplate(state.bubbleType);
    AbstractBubbleView* message = templ != nullptr ? NewMessage(*templ) : nullptr;
    if (message != nullptr) {
        shown_.push_back(state);
        // The message appears (at opacity 0) as its show starts, so the history scrolls to it while it fades
        // in rather than once it has.
        Engine::TaskHandle showing = Engine::StartTask(message, message->Show(state), "ChatMessageShow");
        ScrollToBottom();
        co_await showing;
    }
    if (step != step_) {
        co_return;  // a newer step took over meanwhile
    }
    ScrollToBottom();
    isTapable = true;
}

bool ChatStoryView::IsEffectWithoutBubble(BubbleType bubbleType) const {
    if (bubbleType != BubbleType::Vibrations && bubbleType != BubbleType::Shaking) {
        return false;
    }
    for (AbstractSubView* subView : SubViews()) {
        auto* bubble = dynamic_cast<AbstractBubbleView*>(subView);
        if (bubble != nullptr && bubble->BubbleType() == bubbleType) {
            return false;
        }
    }
    return true;
}

namespace {

// The camera's shake strength in canvas units, so the history moves as far as the stage would.
float ShakeStrengthOnCanvas() {
    constexpr float REFERENCE_UNITS_PER_SCENE_UNIT = 100;  // the reference height over the main camera's
    const Engine::Camera2D* camera = Engine::Camera2D::Main();
    const float scale = Engine::Canvas::ScaleFactorFor(Engine::Screen::Width(), Engine::Screen::Height());
    const float pixelsPerUnit = camera != nullptr ? camera->PixelsPerUnit() : 0;
    if (pixelsPerUnit <= 0 || scale <= 0) {
        return ShakeBubbleView::SHAKE_STRENGTH * REFERENCE_UNITS_PER_SCENE_UNIT;
    }
    return ShakeBubbleView::SHAKE_STRENGTH * pixelsPerUnit / scale;
}

}  // namespace

void ChatStoryView::ShakeHistory(const StoryViewState& state) {
    if (state.bubbleType != BubbleType::Shaking || IsEffectWithoutBubble(BubbleType::Shaking) ||
        !state.vibrations || Helpers::ReadingComfort::ReducedMotion()) {
        return;
    }
    const double seconds = EffectBubbleView::EffectLength(*state.vibrations);
    Engine::ScrollRect* scroll = messagesScroll.Get();
    auto* area = scroll != nullptr ? scroll->GetComponent<Engine::RectTransform>() : nullptr;
    if (area == nullptr || seconds <= 0) {
        return;
    }
    // A shake still running ends at its start first, so the new one shakes around the resting place.
    Engine::Tween::KillAll(area, Engine::Complete::Yes);
    Engine::Handle<Engine::RectTransform> target(area);
    Engine::Tween::Shake<Engine::Vec2>(
        area,
        [target] { return target.Get() != nullptr ? target.Get()->AnchoredPosition() : Engine::Vec2{}; },
        [target](Engine::Vec2 position) {
            if (Engine::RectTransform* rect = target.Get()) {
                rect->SetAnchoredPosition(position);
            }
        },
        seconds, ShakeStrengthOnCanvas(), ShakeBubbleView::SHAKE_VIBRATO, ShakeBubbleView::SHAKE_RANDOMNESS,
        true);
}

void ChatStoryView::Update() {
    MakeRoomForBottomPanels();
    // Older messages are made before the player reaches the top of those made: within a screen of it.
    Engine::ScrollRect* scroll = messagesScroll.Get();
    auto* area = scroll != nullptr ? scroll->GetComponent<Engine::RectTransform>() : nullptr;
    if (!unmade_.empty() && !clearPending_ && area != nullptr && scroll->Offset() < area->Size().y) {
        MakeOlderMessages();
    }
}

void ChatStoryView::MakeRoomForBottomPanels() {
    Engine::ScrollRect* scroll = messagesScroll.Get();
    Engine::SceneObject* container = messagesContainer.Get();
    auto* group = container != nullptr ? container->GetComponent<Engine::VerticalLayoutGroup>() : nullptr;
    auto* area = scroll != nullptr ? scroll->GetComponent<Engine::RectTransform>() : nullptr;
    if (group == nullptr || area == nullptr) {
        return;
    }
    if (restingBottomPadding_ < 0) {
        restingBottomPadding_ = group->GetPadding().bottom;
    }
    const Engine::Rect history = area->CanvasRect();
    if (history.height <= 0) {
        return;
    }
    // Canvas rectangles are scaled; heights and the padding are in the view's own units.
    const float scale = area->Size().y / history.height;
    float covered = 0;
    for (AbstractSubView* sub : SubViews()) {
        const bool panel =
            dynamic_cast<PickBubbleView*>(sub) != nullptr || dynamic_cast<ChatInputView*>(sub) != nullptr;
        if (!panel || !sub->GetSceneObject().ActiveInHierarchy()) {
            continue;
        }
        const auto* rect = sub->GetComponent<Engine::RectTransform>();
        if (rect == nullptr) {
            continue;
        }
        // A panel rising from the bottom: its height as the layout will make it this frame (a sheet that
        // fits its options may not have been laid out yet).
        const Engine::Rect drawn = rect->CanvasRect();
        if (drawn.y > history.y + 1) {
            continue;
        }
        const float height = Engine::LayoutRebuilder::ResolvedHeight(sub->GetSceneObject(), rect->Size().x);
        covered = std::max(covered, (drawn.y - history.y) * scale + height);
    }
    const float wanted = restingBottomPadding_ + covered;
    if (std::abs(group->GetPadding().bottom - wanted) < 0.5f) {
        return;
    }
    const bool atBottom = scroll->Offset() >= scroll->MaxOffset() - 1;
    Engine::Padding padding = group->GetPadding();
    padding.bottom = wanted;
    group->SetPadding(padding);
    if (atBottom) {
        ScrollToBottom();
    }
}

void ChatStoryView::ScrollToBottom() {
    if (Engine::ScrollRect* scroll = messagesScroll.Get()) {
        scroll->StopMovement();
        scroll->SetVerticalNormalizedPosition(0);
    }
}

void ChatStoryView::HandleEndOfChapter() {
    Log::Info("Chapter Completed!!!");
}

std::function<void()> ChatStoryView::Next() {
    Engine::Handle<StoryPlayer> player = storyPlayer;
    return [player] {
        if (StoryPlayer* p = player.Get()) {
            p->SetupScene();
        }
    };
}

std::function<void()> ChatStoryView::AnswerShown(std::string text) {
    Engine::Handle<ChatStoryView> self(this);
    return [self, answer = std::move(text)] {
        if (ChatStoryView* view = self.Get()) {
            view->AddDummyBubbleMe(answer);
        }
    };
}

void ChatStoryView::ProcessTap() {
    StoryPlayer* player = storyPlayer.Get();
    if (player == nullptr) {
        return;
    }
    if (!extraTapRequired) {
        player->ProcessTap(Next());
    } else {
        extraTapRequired = false;
        player->SetupScene();
    }
}

void ChatStoryView::ProcessInput(const std::string& value) {
    if (StoryPlayer* player = storyPlayer.Get()) {
        player->ProcessInput(value, Taken(AnswerShown(value)));
    }
}

void ChatStoryView::ProcessChoice(int64_t choice, int cost, const std::string& text) {
    if (StoryPlayer* player = storyPlayer.Get()) {
        // A direction has no text to say: the story goes straight on instead of showing an empty answer.
        player->ProcessChoice(choice, cost, text.empty() ? Next() : AnswerShown(text));
    }
}

void ChatStoryView::ProcessInventory(int64_t choice) {
    if (StoryPlayer* player = storyPlayer.Get()) {
        player->ProcessInventory(choice, Next());
    }
}

void ChatStoryView::ProcessWear(const std::string& assetJson) {
    if (StoryPlayer* player = storyPlayer.Get()) {
        player->ProcessWear(assetJson, Next());
    }
}

void ChatStoryView::OnGamePlayClosed() {
    extraTapRequired = false;
    CleanUp();
}

void ChatStoryView::AddDummyBubbleMe(const std::string& text) {
    AddAsBubble(text);
    extraTapRequired = true;
}

void ChatStoryView::AddAsBubble(const std::string& text) {
    StoryViewState state;
    state.bubbleType = BubbleType::Me;
    state.bubbleHeader = "ME";
    state.bubbleText = text;
    UpdateSubViews(state);
}

void ChatStoryView::CleanUp() {
    shown_.clear();
    unmade_.clear();
    shownGeneration_ = 0;
    clearPending_ = false;
    Engine::SceneObject* container = messagesContainer.Get();
    if (container == nullptr) {
        return;
    }
    // Detached at once, so the container is empty for the messages that follow in the same frame.
    while (container->ChildCount() > 0) {
        Engine::SceneObject* child = container->Child(container->ChildCount() - 1);
        child->SetParent(nullptr, -1);
        Engine::World::Destroy(child);
    }
}

std::vector<AbstractBubbleView*> ChatStoryView::Messages() const {
    std::vector<AbstractBubbleView*> out;
    if (clearPending_) {
        return out;  // cleared as far as callers can tell
    }
    if (Engine::SceneObject* container = messagesContainer.Get()) {
        for (size_t i = 0; i < container->ChildCount(); ++i) {
            Engine::SceneObject* child = container->Child(i);
            if (!child->IsPendingDestroy()) {
                if (AbstractBubbleView* message = child->GetComponent<AbstractBubbleView>()) {
                    out.push_back(message);
                }
            }
        }
    }
    return out;
}

// --- the top bar ---

void ChatTopBarView::BindButtons() {
    if (bound_) {
        return;
    }
    bound_ = true;
    Engine::Handle<ChatTopBarView> self(this);
    if (Engine::Button* back = btnBack.Get()) {
        back->onClick.AddListener([self] {
            if (ChatTopBarView* bar = self.Get()) {
                bar->OnBackClickEvent();
            }
        });
    }
    if (Engine::Button* settings = btnSettings.Get()) {
        settings->onClick.AddListener([self] {
            if (ChatTopBarView* bar = self.Get()) {
                bar->OnSettingsClickEvent();
            }
        });
    }
}

void ChatTopBarView::Init() {
    BindButtons();
    GetSceneObject().SetActive(false);
    if (PopupMenuView* menu = menuView.Get()) {
        menu->Hide();
    }
}

Engine::Task<void> ChatTopBarView::Show(const StoryViewState& state) {
    if (state.phoneThumbnail && !state.phoneThumbnail->empty()) {
        const std::string url = *state.phoneThumbnail;
        thumbnail_ = url;
        Engine::Handle<ChatTopBarView> self(this);
        Bubble::FetchFor(*this, url, [self, url] {
            ChatTopBarView* bar = self.Get();
            // A slower picture of an earlier header never replaces the newer one.
            if (bar != nullptr && bar->thumbnail_ == url && bar->imgThumbnail.Get() != nullptr) {
                Pictures().LoadInto(*bar->imgThumbnail.Get(), url, false);
            }
        });
    }
    if (state.phoneTitle && !state.phoneTitle->empty()) {
        if (Engine::Text* name = txtNPCName.Get()) {
            name->SetText(*state.phoneTitle);
        }
    }
    if (state.phoneSubtitle && !state.phoneSubtitle->empty()) {
        if (Engine::Text* subtitle = txtSubtitle.Get()) {
            subtitle->SetText(*state.phoneSubtitle);
        }
    }
    if (!GetSceneObject().ActiveSelf()) {
        GetSceneObject().SetActive(true);
    }
    co_await Engine::NextFrame();
}

Engine::Task<void> ChatTopBarView::Hide(const StoryViewState& /*state*/) {
    co_await Engine::NextFrame();
}

void ChatTopBarView::OnBackClickEvent() {
    Bubble::CloseChapterFrom(*this);
}

void ChatTopBarView::OnSettingsClickEvent() {
    UI::PlayButtonSound();
    if (PopupMenuView* menu = menuView.Get()) {
        menu->Show();
    }
}

// --- the prompt ---

void ChatInputView::Init() {
    if (Engine::InputField* field = inputField.Get()) {
        field->SetText("");
    }
    if (!bound_) {
        bound_ = true;
        Bubble::BindClick(btnOk.Get(), *this, &ChatInputView::OnOkClickEvent);
        Bubble::BindSubmit(inputField.Get(), btnOk.Get());
    }
    GetSceneObject().SetActive(false);
    Bubble::Group(*this);
}

Engine::Task<void> ChatInputView::Show(const StoryViewState& state) {
    if (state.bubbleType != BubbleType()) {
        co_return;
    }
    submitted_ = false;
    if (Engine::InputField* field = inputField.Get()) {
        if (Engine::SceneObject* placeholder = field->placeholder.Get()) {
            if (Engine::Text* label = placeholder->GetComponent<Engine::Text>()) {
                label->SetText(Bubble::TextOf(state.inputLabel));
            }
        }
    }
    co_await Bubble::ShowWithFade(*this);
}

Engine::Task<void> ChatInputView::Hide(const StoryViewState& state) {
    if (state.bubbleType != BubbleType() && Bubble::HideNow(*this)) {
        co_await Engine::NextFrame();
    }
}

void ChatInputView::OnOkClickEvent() {
    // Only a prompt on screen takes an answer, and only once: a second press while the answer is on its
    // way does nothing. An answer the story player refused leaves the prompt open for another.
    if (!GetSceneObject().ActiveSelf() || submitted_) {
        return;
    }
    AbstractStoryView* view = ParentView();
    if (view == nullptr) {
        return;
    }
    const Engine::InputField* field = inputField.Get();
    submitted_ = Bubble::SubmitAnswer(*view, field != nullptr ? field->GetText() : std::string());
}

}  // namespace Orvanta::Story

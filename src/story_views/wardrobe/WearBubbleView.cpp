/*
 * Leads the player through the wardrobe categories and ends with one save. Show resets the state
 * and ShowChoice puts up a category; a confirm then goes, for a paid item by way of SendUnlock, to
 * SaveCurrentSelectedAndMoveForward, which stores the pick and either shows the next category or
 * calls SendSave. currentChoiceIndex and currentIndex point at the category and item on screen,
 * and selectedItems has one slot per category. The confirm button doubles as the busy flag: it
 * goes off at the press and comes back with the next category or through Failed. Requests and
 * message boxes remember showSerial_, so their late answers are ignored.
 */
#include <utility>

#include "app/CurrencyType.h"
#include "content/ReadingComfort.h"
#include "content/TextureMerger.h"
#include "engine/Tween.h"
#include "json/Log.h"
#include "story_views/StoryServices.h"
#include "story_views/bubbles/BubbleSupport.h"
#include "story_views/framework/AbstractStoryView.h"
#include "story_views/player/StoryPlayer.h"
#include "story_views/wardrobe/WardrobeViews.h"
#include "ui/MessageBoxScreen.h"
#include "ui/UiServices.h"

namespace Orvanta::Story {
namespace {

using BubbleType = StoryViewState::BubbleType;

constexpr const char* HARD = "hard";

// Only the exact text "hard" selects the hard currency. A missing type or any other text counts as
// soft; comparing with an optional covers the missing case without a separate test.
CurrencyType CurrencyOf(const StoryViewState::ChoiceWearItem& item) {
    return item.currencyType == std::optional<std::string>(HARD) ? CurrencyType::HARD : CurrencyType::SOFT;
}

// The first error code of an answer, when it has one.
std::string FirstErrorCode(const Json::Value& answer) {
    const Json::Value* errors = Json::Find(answer, "errors");
    const Json::Value* messages = errors != nullptr ? Json::Find(*errors, "messages") : nullptr;
    // The emptiness test has to come before element 0 is read. An answer
    // {"errors":{"messages":[{"code":"X"}]}} gives "X"; a missing level gives an empty text.
    if (messages == nullptr || !messages->is_array() || messages->empty()) {
        return {};
    }
    return Json::ReadTextOr((*messages)[0], "code");
}

// Whether a save answer reports the outfit stored ("payload"."message"."code").
bool SavedSuccessfully(const Json::Value& answer) {
    // A missing level at any depth counts as not saved.
    const Json::Value* payload = Json::Find(answer, "payload");
    const Json::Value* message = payload != nullptr ? Json::Find(*payload, "message") : nullptr;
    return message != nullptr && Json::ReadTextOr(*message, "code") == "STORE_UPDATE_SUCCESS";
}

// A code the dictionary knows, as its text; otherwise the fallback key's.
std::string MessageFor(const std::string& code, const char* fallbackKey) {
    if (!code.empty()) {
        std::string text = UI::Localize(code);
        // Relies on Localize handing back the key itself when it has no entry: a text equal to the
        // code means unknown, and the fallback is used.
        if (text != code) {
            return text;
        }
    }
    return UI::Localize(fallbackKey);
}

}  // namespace

// Copies the layout references and the icons only. The binding flag, the serial, the categories
// and the picks keep their defaults, so a copy binds its own buttons in Init and starts without a
// step. A new layout member has to be added to this list by hand.
WearBubbleView::WearBubbleView(const WearBubbleView& other)
    : Cloneable(other),
      image(other.image),
      txtCount(other.txtCount),
      typeWriterEffect(other.typeWriterEffect),
      txtTitle(other.txtTitle),
      arrowLeft(other.arrowLeft),
      arrowRight(other.arrowRight),
      costObj(other.costObj),
      costIcon(other.costIcon),
      txtCost(other.txtCost),
      btnCost(other.btnCost),
      softCurrency(other.softCurrency),
      hardCurrency(other.hardCurrency),
      softCurrencyName(other.softCurrencyName),
      hardCurrencyName(other.hardCurrencyName) {}

void WearBubbleView::BindButtons() {
    // A second Init must not bind again, or one click would run its handler twice.
    if (bound_) {
        return;
    }
    bound_ = true;
    Bubble::BindClick(arrowLeft.Get(), *this, &WearBubbleView::OnPreviousClickEvent);
    Bubble::BindClick(arrowRight.Get(), *this, &WearBubbleView::OnNextClickEvent);
    Bubble::BindClick(btnCost.Get(), *this, &WearBubbleView::OnConfirmClickEvent);
}

void WearBubbleView::Init() {
    BindButtons();
    if (TextTypewriterEffect* typewriter = typeWriterEffect.Get()) {
        typewriter->Init();
    }
    // An icon set in code wins over the name in the layout. When the name leads to no texture the
    // icon stays null.
    auto icon = [](std::shared_ptr<Engine::Sprite>& sprite, const std::string& name) {
        if (!sprite && !name.empty()) {
            if (std::shared_ptr<Engine::Texture> texture = Engine::ResolveTexture(name)) {
                sprite = std::make_shared<Engine::Sprite>(Engine::SpriteDef{.texture = texture});
            }
        }
    };
    icon(softCurrency, softCurrencyName);
    icon(hardCurrency, hardCurrencyName);
    GetSceneObject().SetActive(false);
    Bubble::Group(*this);
}

Engine::Task<void> WearBubbleView::Show(const StoryViewState& state) {
    // A state meant for another kind of bubble changes nothing here, not even the serial.
    if (state.bubbleType != BubbleType::ChoicesWear) {
        co_return;
    }
    // From here on, answers to requests of an earlier step no longer pass StillShowing.
    ++showSerial_;
    // The result is needed only at the end: the first category is put up while the fade runs, and
    // the wait is skipped when the bubble was already visible.
    const bool faded = Bubble::FadeInIfHidden(*this);
    wearChoices = state.wearChoices.value_or(std::vector<StoryViewState::ChoiceWear>{});
    // One empty slot per category keeps slots and categories at the same index. A category passed
    // over keeps its empty slot.
    selectedItems.assign(wearChoices.size(), std::nullopt);
    currentChoiceIndex = 0;
    if (!SkipEmptyCategories()) {
        // Nothing to choose: the outfit stays as it is and the story moves on.
        Log::Error("The wardrobe offers nothing to wear; the outfit stays as it is");
        SetConfirmEnabled(false);
        if (AbstractStoryView* view = ParentView()) {
            // Stands in for a server answer: it carries the success code that SavedSuccessfully
            // looks for and an empty assets object, so the story view can go on as after a save.
            view->ProcessWear(R"({"payload":{"message":{"code":"STORE_UPDATE_SUCCESS"},"assets":{}}})");
        }
        co_return;
    }
    ShowChoice();
    if (faded) {
        co_await Engine::Delay(Helpers::ReadingComfort::MotionSeconds(BUBBLE_FADE_DURATION));
    }
}

Engine::Task<void> WearBubbleView::Hide(const StoryViewState& state) {
    // When the next step is a wardrobe too, the bubble stays up and Show only refills it.
    if (state.bubbleType != BubbleType::ChoicesWear && Bubble::IsVisible(*this)) {
        ++showSerial_;
        Bubble::HideNow(*this);
        if (AbstractStoryView* view = ParentView()) {
            // The story view must not keep pointing at the typewriter of a hidden bubble.
            view->SetCurrentTypeWriter(nullptr);
        }
    }
    co_return;
}

// Leaves the index on the first category with items, at or after the current one. With item counts
// 3, 0, 2 and index 1 it moves to 2 and returns true; with 3, 0 it runs to 2, one past the end,
// and returns false.
bool WearBubbleView::SkipEmptyCategories() {
    while (currentChoiceIndex < static_cast<int>(wearChoices.size()) &&
           wearChoices[static_cast<size_t>(currentChoiceIndex)].choices.empty()) {
        Log::Error("Wardrobe category '{}' has no items; passed over",
                   Bubble::TextOf(wearChoices[static_cast<size_t>(currentChoiceIndex)].title));
        ++currentChoiceIndex;
    }
    return currentChoiceIndex < static_cast<int>(wearChoices.size());
}

// The pointer leads into wearChoices, so it must not be kept beyond the next Show, which replaces
// that list. The same holds for CurrentItem.
const StoryViewState::ChoiceWear* WearBubbleView::CurrentCategory() const {
    if (currentChoiceIndex < 0 || currentChoiceIndex >= static_cast<int>(wearChoices.size())) {
        return nullptr;
    }
    return &wearChoices[static_cast<size_t>(currentChoiceIndex)];
}

const StoryViewState::ChoiceWearItem* WearBubbleView::CurrentItem() const {
    const StoryViewState::ChoiceWear* category = CurrentCategory();
    if (category == nullptr || currentIndex < 0 ||
        currentIndex >= static_cast<int>(category->choices.size())) {
        return nullptr;
    }
    return &category->choices[static_cast<size_t>(currentIndex)];
}

void WearBubbleView::ShowChoice() {
    const StoryViewState::ChoiceWear* category = CurrentCategory();
    if (category == nullptr) {
        return;
    }
    if (TextTypewriterEffect* typewriter = typeWriterEffect.Get()) {
        if (AbstractStoryView* view = ParentView()) {
            // The story view is told which typewriter is running before the text starts. Without a
            // typewriter the title is set at once as plain text.
            view->SetCurrentTypeWriter(typewriter);
        }
        typewriter->TypeText(Bubble::TextOf(category->title));
    } else if (Engine::Text* title = txtTitle.Get()) {
        title->SetText(Bubble::TextOf(category->title));
    }
    // Reset before the two calls below, since both read it; an index left from a longer category
    // could lie outside this one.
    currentIndex = 0;
    ShowChoiceItem();
    UpdateArrows();
    // Ends the lock that began with the confirm press in the previous category.
    SetConfirmEnabled(true);
}

void WearBubbleView::ShowChoiceItem() {
    const StoryViewState::ChoiceWear* category = CurrentCategory();
    const StoryViewState::ChoiceWearItem* item = CurrentItem();
    if (category == nullptr || item == nullptr) {
        return;
    }
    if (Engine::Image* preview = image.Get()) {
        std::shared_ptr<Engine::Sprite> merged = GetMergedSprite(Bubble::TextOf(item->image));
        preview->SetSprite(merged);
        // Without any picture the preview stays empty rather than showing a bare plate.
        preview->SetEnabled(merged != nullptr);
    }
    if (Engine::Text* count = txtCount.Get()) {
        // The index counts from 0 and the label from 1: the first of four items reads "Choice
        // (1/4)".
        count->SetText("Choice (" + std::to_string(currentIndex + 1) + "/" +
                       std::to_string(category->choices.size()) + ")");
    }
    Engine::SceneObject* badge = costObj.Get();
    // A cost of zero or less means free, the same limit that OnConfirmClickEvent uses.
    if (item->cost > 0) {
        if (Engine::Text* cost = txtCost.Get()) {
            cost->SetText(std::to_string(item->cost));
        }
        if (Engine::Image* icon = costIcon.Get()) {
            icon->SetSprite(CurrencyOf(*item) == CurrencyType::HARD ? hardCurrency : softCurrency);
        }
        if (badge != nullptr) {
            badge->SetActive(true);
        }
    } else if (badge != nullptr) {
        badge->SetActive(false);
    }
}

void WearBubbleView::UpdateArrows() {
    const StoryViewState::ChoiceWear* category = CurrentCategory();
    const int count = category != nullptr ? static_cast<int>(category->choices.size()) : 0;
    if (Engine::Button* left = arrowLeft.Get()) {
        // With three items, index 0 shows only the right arrow, index 1 both and index 2 only the
        // left. A single item shows neither.
        left->GetSceneObject().SetActive(currentIndex > 0);
    }
    if (Engine::Button* right = arrowRight.Get()) {
        right->GetSceneObject().SetActive(currentIndex < count - 1);
    }
}

// Later layers are applied over earlier ones, so the candidate has to come last. A picture that
// cannot be loaded is logged and left out, and the rest is still composed.
std::shared_ptr<Engine::Sprite> WearBubbleView::GetMergedSprite(const std::string& url) {
    ++compositions_;
    Helpers::TextureMerger merger;
    merger.Init();
    auto apply = [&merger](const std::string& layer) {
        if (std::shared_ptr<Engine::Texture> texture = Pictures().LoadTexture(layer)) {
            merger.ApplyTexture(texture);
        } else {
            Log::Error("Wardrobe picture '{}' cannot be shown", layer);
        }
    };
    for (const std::optional<SelectedWearItem>& slot : selectedItems) {
        if (slot && !slot->url.empty()) {
            apply(slot->url);
        }
    }
    apply(url);
    std::shared_ptr<Engine::Texture> picture = merger.Finish();
    if (!picture) {
        return nullptr;
    }
    return std::make_shared<Engine::Sprite>(Engine::SpriteDef{.texture = picture, .pivot = {0.5f, 0.5f}});
}

void WearBubbleView::OnNextClickEvent() {
    // The range is not tested here: UpdateArrows hides the arrow at the end of the list, and
    // ShowChoiceItem ignores an index outside it.
    ++currentIndex;
    ShowChoiceItem();
    UpdateArrows();
}

void WearBubbleView::OnPreviousClickEvent() {
    // Goes by the same rule as OnNextClickEvent, with the left arrow hidden at index 0.
    --currentIndex;
    ShowChoiceItem();
    UpdateArrows();
}

bool WearBubbleView::IsConfirmEnabled() const {
    const Engine::Button* confirm = btnCost.Get();
    return confirm != nullptr && confirm->Interactable();
}

void WearBubbleView::SetConfirmEnabled(bool enabled) {
    if (Engine::Button* confirm = btnCost.Get()) {
        confirm->SetInteractable(enabled);
    }
}

void WearBubbleView::OnConfirmClickEvent() {
    const StoryViewState::ChoiceWearItem* item = CurrentItem();
    // A press counts only with an item on screen, confirm enabled and the bubble visible. A second
    // press during a request fails the middle test.
    if (item == nullptr || !IsConfirmEnabled() || !Bubble::IsVisible(*this)) {
        return;
    }
    UI::PlayButtonSound();
    // Switched off before any request, because the answer comes back later through a callback.
    SetConfirmEnabled(false);
    if (item->cost <= 0) {
        SaveCurrentSelectedAndMoveForward();
        return;
    }
    const StoryAccount* account = Services().account;
    // Without an account the balance counts as 0, so no paid item is requested. A balance equal to
    // the cost is enough: 20 against a cost of 20 goes on, 15 does not.
    const int balance = account != nullptr ? account->Balance(CurrencyOf(*item)) : 0;
    if (balance < item->cost) {
        SetConfirmEnabled(true);  // nothing is sent; the player may pick another piece
        return;
    }
    SendUnlock(*item);
}

// Both tests are needed: the number tells one step from another, and visibility covers a bubble
// hidden by other means than Hide.
bool WearBubbleView::StillShowing(uint64_t serial) const {
    return serial == showSerial_ && Bubble::IsVisible(*this);
}

void WearBubbleView::SendUnlock(const StoryViewState::ChoiceWearItem& item) {
    StoryServerGateway* server = Services().server;
    const StoryPlayer* player = Bubble::FindPlayer(*this);
    if (server == nullptr || player == nullptr) {
        Failed("unlock", UI::Localize("NETWORK_PROBLEM_RETRY_ASK"), true, [] {});
        return;
    }
    Json::Ordered body = Json::Ordered::object();
    body["item_id"] = item.id;
    const uint64_t serial = showSerial_;
    const int itemId = item.id;
    Engine::Handle<WearBubbleView> self(this);
    // The item is captured by value, so a retry does not depend on wearChoices still holding the
    // one the reference came from.
    auto retry = [self, item] {
        if (WearBubbleView* bubble = self.Get()) {
            bubble->SendUnlock(item);
        }
    };
    server->UnlockWear(
        player->GetGameId(), player->GetChapterId(), body.dump(),
        [self, serial, itemId, retry](const std::string& answerText, int statusCode) {
            WearBubbleView* bubble = self.Get();
            if (bubble == nullptr || !bubble->StillShowing(serial)) {
                return;
            }
            Log::Info("@@@ unlock wear = {}", answerText);
            std::optional<Json::Value> answer = Json::Parse(answerText);
            const Json::Value* payload = answer ? Json::Find(*answer, "payload") : nullptr;
            // Done before the status is judged, so a refusal that carries a payload also brings
            // the shown balances up to date.
            if (payload != nullptr && payload->is_object()) {
                UpdateUserFrom(*payload);  // the balances shown follow what the server charged
            }
            if (statusCode != 200 || !answer || HasErrorMessages(*answer)) {
                const std::string code = answer ? FirstErrorCode(*answer) : std::string();
                // Sending the same request again would not help while the balance is short, so
                // these two codes take the retry away.
                const bool shortBalance =
                    code == "NOT_ENOUGH_HARD_CURRENCY" || code == "NOT_ENOUGH_SOFT_CURRENCY";
                Log::Error("Wardrobe piece {} was not unlocked (status {}): {}", itemId, statusCode,
                           answerText);
                bubble->Failed("unlock", MessageFor(code, "WARDROBE_UNLOCK_FAILED"), !shortBalance, retry);
                return;
            }
            bubble->SaveCurrentSelectedAndMoveForward();
        },
        [self, serial, itemId, retry] {
            // Runs when no answer came at all. There is no code to translate then, so the network
            // text is used and a retry is offered.
            WearBubbleView* bubble = self.Get();
            if (bubble != nullptr && bubble->StillShowing(serial)) {
                Log::Error("Wardrobe piece {} was not unlocked: no answer from the server", itemId);
                bubble->Failed("unlock", UI::Localize("NETWORK_PROBLEM_RETRY_ASK"), true, retry);
            }
        });
}

void WearBubbleView::SaveCurrentSelectedAndMoveForward() {
    const StoryViewState::ChoiceWearItem* item = CurrentItem();
    if (item == nullptr) {
        return;
    }
    // Assigned to the category's slot rather than appended: confirming the same category again
    // after a failed save replaces the earlier pick instead of adding a second one.
    selectedItems[static_cast<size_t>(currentChoiceIndex)] = SelectedWearItem{
        .id = item->id, .variant = Bubble::TextOf(item->variant), .url = Bubble::TextOf(item->image)};
    ++currentChoiceIndex;
    // True means that another category waits and nothing is sent yet; false means that the picks
    // are complete and can be saved.
    if (SkipEmptyCategories()) {
        ShowChoice();
        return;
    }
    currentChoiceIndex = static_cast<int>(wearChoices.size()) - 1;  // stays on the last category
    SendSave();
}

void WearBubbleView::SendSave() {
    // Categories passed over have empty slots and are left out. Picks 7 and 9 with an empty
    // category between them give two entries, in that order.
    Json::Ordered items = Json::Ordered::array();
    for (const std::optional<SelectedWearItem>& slot : selectedItems) {
        if (slot) {
            items.push_back(Json::Ordered{{"id", slot->id}, {"variant", slot->variant}});
        }
    }
    Json::Ordered body = Json::Ordered::object();
    body["items_id"] = std::move(items);
    // The first category's options travel unchanged (an object, or null when it has none).
    body["options"] = !wearChoices.empty() ? wearChoices.front().options : Json::Ordered();
    StoryServerGateway* server = Services().server;
    if (server == nullptr) {
        Failed("save", UI::Localize("NETWORK_PROBLEM_RETRY_ASK"), true, [] {});
        return;
    }
    const std::string text = body.dump();
    Log::Info("@@@ Outfit sent: {}", text);
    const uint64_t serial = showSerial_;
    Engine::Handle<WearBubbleView> self(this);
    // A retry builds the body again from selectedItems instead of keeping the text already sent.
    auto retry = [self] {
        if (WearBubbleView* bubble = self.Get()) {
            bubble->SendSave();
        }
    };
    server->SaveWear(
        text,
        [self, serial, retry](const std::string& answerText, int statusCode) {
            WearBubbleView* bubble = self.Get();
            if (bubble == nullptr || !bubble->StillShowing(serial)) {
                return;
            }
            Log::Info("@@@ save outfit = {}", answerText);
            std::optional<Json::Value> answer = Json::Parse(answerText);
            // Without the success code the story player keeps the step: the player would be left waiting.
            if (statusCode != 200 || !answer || HasErrorMessages(*answer) || !SavedSuccessfully(*answer)) {
                Log::Error("The outfit was not saved (status {}): {}", statusCode, answerText);
                bubble->Failed(
                    "save",
                    MessageFor(answer ? FirstErrorCode(*answer) : std::string(), "WARDROBE_SAVE_FAILED"),
                    true, retry);
                return;
            }
            // The view receives the answer text as it came. Confirm is not enabled again on this
            // path, since the step is finished.
            if (AbstractStoryView* view = bubble->ParentView()) {
                view->ProcessWear(answerText);
            }
        },
        [self, serial, retry] {
            WearBubbleView* bubble = self.Get();
            if (bubble != nullptr && bubble->StillShowing(serial)) {
                Log::Error("The outfit was not saved: no answer from the server");
                bubble->Failed("save", UI::Localize("NETWORK_PROBLEM_RETRY_ASK"), true, retry);
            }
        });
}

// Failed unlocks and saves both end here, in one of three ways: without a message box confirm
// comes back at once, without a retry a notice with OK is shown, otherwise the player is asked yes
// or no.
void WearBubbleView::Failed(const std::string& what, const std::string& message, bool canRetry,
                            std::function<void()> retry) {
    // Taken anew here, so a box still open when the step changes no longer acts on the bubble.
    const uint64_t serial = showSerial_;
    Engine::Handle<WearBubbleView> self(this);
    // Declining (or a notice without a retry) gives the bubble back: the player may browse and confirm again.
    auto giveBack = [self, serial] {
        if (WearBubbleView* bubble = self.Get(); bubble != nullptr && bubble->StillShowing(serial)) {
            bubble->SetConfirmEnabled(true);
        }
    };
    // With no box there is nobody to answer, and confirm would stay disabled for good if it were
    // not given back here.
    if (UI::MessageBoxScreen::Instance() == nullptr) {
        Log::Warning("No message box to offer another {} of the outfit; confirm is enabled again", what);
        giveBack();
        return;
    }
    const std::string title = UI::Localize("ALERT_ERRORS_TITLE");
    if (!canRetry) {
        UI::MessageBoxScreen::ShowDialogOK(title, message, [giveBack](int) { giveBack(); });
        return;
    }
    UI::MessageBoxScreen::ShowDialogYesNo(title, message,
                                          [self, serial, retry = std::move(retry), giveBack](int answer) {
                                              // Tested again, because the step may have been left
                                              // while the box was open.
                                              WearBubbleView* bubble = self.Get();
                                              if (bubble == nullptr || !bubble->StillShowing(serial)) {
                                                  return;
                                              }
                                              // Yes hands over to the retry and leaves confirm
                                              // disabled; any other answer enables it.
                                              if (answer == UI::MessageBoxScreen::DIALOG_YES && retry) {
                                                  retry();
                                              } else {
                                                  giveBack();
                                              }
                                          });
}

}  // namespace Orvanta::Story

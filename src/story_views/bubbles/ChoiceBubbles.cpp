/*
 * Turns the choices of a story step into things to press: text rows and item cells are copied from
 * templates on each Show, while direction buttons stay in the layout and are matched to the
 * options by name. A press runs from the cell's button through a stored callback to the bubble's
 * click method, which asks TakePick first and passes the choice to the parent view only when that
 * agrees. The three bubbles share the latch pickedAt_, which TakePick sets and Show clears through
 * OpenForPicks, so Show has to run before the bubble takes picks for a new step. Picking by number
 * presses the same buttons and therefore meets the same checks.
 */
#include "story_views/bubbles/ChoiceBubbles.h"

#include <string>

#include "content/Utils.h"
#include "engine/World.h"
#include "story_views/StoryServices.h"
#include "story_views/framework/AbstractStoryView.h"
#include "story_views/player/StoryPlayer.h"

namespace Orvanta::Story {
namespace {

// Adds the button on the first request and finds it again later, so the click binding in Init and
// the numbered pick in ButtonsOf work on the same component.
Engine::Button* ButtonOf(Engine::Component& component) {
    Engine::Button* button = component.GetComponent<Engine::Button>();
    if (button == nullptr) {
        button = component.GetSceneObject().AddComponent<Engine::Button>();
    }
    return button;
}

// A copy of `templ` as the last child of `container`, shown.
Engine::SceneObject* NewCell(Engine::SceneObject* templ, Engine::SceneObject* container) {
    if (templ == nullptr || container == nullptr) {
        return nullptr;
    }
    // The bubbles' Init switches their templates off, so the copy is switched on explicitly.
    Engine::SceneObject* cell = Helpers::Utils::Instantiate(*templ, container, -1);
    cell->SetActive(true);
    return cell;
}

void SetShown(Engine::SceneObject* object, bool shown) {
    if (object != nullptr) {
        object->SetActive(shown);
    }
}

void SetText(Engine::Text* text, const std::string& value) {
    if (text != nullptr) {
        text->SetText(value);
    }
}

// The rows or cells made for the step on show (those being removed aside), in order.
template <class Cell>
std::vector<Cell*> CellsIn(Engine::SceneObject* container) {
    std::vector<Cell*> cells;
    if (container != nullptr) {
        for (size_t i = 0; i < container->ChildCount(); ++i) {
            Engine::SceneObject* child = container->Child(i);
            // A row removed by Show may still be a child until it is really destroyed. Counting it
            // would shift the numbering: with two old rows ahead of three new ones, number 1 would
            // press an old row.
            if (!child->IsPendingDestroy()) {
                if (Cell* cell = child->GetComponent<Cell>()) {
                    cells.push_back(cell);
                }
            }
        }
    }
    return cells;
}

template <class Cell>
std::vector<Engine::Button*> ButtonsOf(const std::vector<Cell*>& cells) {
    std::vector<Engine::Button*> buttons;
    for (Cell* cell : cells) {
        // Cells that are not active get no number, so the numbers follow what is on screen: when
        // the second of three is inactive, number 2 presses the third.
        if (cell->GetSceneObject().ActiveInHierarchy()) {
            buttons.push_back(ButtonOf(*cell));
        }
    }
    return buttons;
}

}  // namespace

// --- shared ---

void PickBubbleView::InitBubble() {
    // The bubble starts hidden so that its first Show has something to fade in. Group is called
    // only for its side effect of making a missing opacity group; the result is not needed here.
    GetSceneObject().SetActive(false);
    Bubble::Group(*this);
}

Engine::Task<void> PickBubbleView::Hide(const StoryViewState& state) {
    // When the next step has the same bubble type the bubble stays visible, and the ShowWithFade
    // that follows completes at once instead of fading again.
    if (state.bubbleType != BubbleType()) {
        Bubble::HideNow(*this);
    }
    co_return;
}

bool PickBubbleView::PickNumbered(int number) {
    // Numbers start at 1. Zero must be stopped here, because the size check below would let it
    // through and the index would wrap around.
    if (number < 1 || !GetSceneObject().ActiveInHierarchy()) {
        return false;
    }
    const std::vector<Engine::Button*> buttons = OptionButtons();
    // With three buttons, number 3 presses buttons[2] and number 4 is refused.
    if (static_cast<size_t>(number) > buttons.size()) {
        return false;
    }
    // True means that a button was pressed, not that the pick was accepted: TakePick can still
    // refuse it inside the click handler.
    buttons[static_cast<size_t>(number) - 1]->Press();
    return true;
}

// All refusals come before the first change, so a false result leaves both balance and latch as
// they were. The step serial is stored before the caller hands the pick to the view, so it names
// the step that was tapped. For example, a tap at step 7 stores 7; once the player is at step 8,
// further taps are refused until Show clears the latch. Without a player the stored 0 only marks
// that a pick was made, since that case is refused without comparing serials.
bool PickBubbleView::TakePick(int cost) {
    const StoryPlayer* player = Bubble::FindPlayer(*this);
    // A pick taken on these rows stands once its step has moved on (or when there is no player to tell
    // otherwise); one the player did not make leaves the step where it was.
    if (pickedAt_ && (player == nullptr || player->StepSerial() != *pickedAt_)) {
        return false;
    }
    // The player refuses every pick while a paid one is with the server or the step cost is not covered:
    // no price is taken for those.
    if (player != nullptr && (player->IsChoiceUnlockPending() || !player->CheckDialogCost())) {
        return false;
    }
    // A missing account counts as balance 0, which is below any positive cost, so the account is
    // never null at SetBalance. With a balance of 30, a cost of 30 leaves 0 and a cost of 31 is
    // refused. A cost of zero or less skips the balance altogether.
    if (cost > 0) {
        StoryAccount* account = Services().account;
        const int balance = account != nullptr ? account->Balance(CurrencyType::HARD) : 0;
        if (balance < cost) {
            return false;
        }
        account->SetBalance(CurrencyType::HARD, balance - cost);
    }
    // Held from the tap to the next step's Show; the player's step tells a pick it did not make.
    pickedAt_ = player != nullptr ? player->StepSerial() : 0;
    return true;
}

// --- answer options ---

void ChoiceView::Init(const ChoiceBubble& option, ClickAction clickAction) {
    // The click handler reads this copy at the time of the tap, so the row does not depend on the
    // state's option staying alive.
    choice = option;
    SetText(txtText.Get(), Bubble::TextOf(option.text));
    const bool paid = option.price > 0;
    SetText(txtCost.Get(), paid ? std::to_string(option.price) : std::string());
    if (auto* row = GetComponent<Engine::HorizontalLayoutGroup>()) {
        Engine::Padding padding = row->GetPadding();
        // The wider right padding goes with the price container that is shown below. A price of 15
        // gives the text "15" and a padding of 175; a price of 0 gives an empty text, a padding of
        // 20 and a hidden container.
        padding.right = paid ? PADDING_WITH_PRICE : PADDING_FREE;
        row->SetPadding(padding);
    }
    SetShown(txtCostContainer.Get(), paid);
    Engine::Handle<ChoiceView> self(this);
    // Every Init adds another listener and none is removed, so a row must be initialised only
    // once; Show keeps to this by making new rows. The empty-action check matters because calling
    // an empty std::function throws.
    ButtonOf(*this)->onClick.AddListener([self, action = std::move(clickAction)] {
        if (ChoiceView* row = self.Get(); row != nullptr && action) {
            action(row->choice.choice, row->choice.price, Bubble::TextOf(row->choice.text));
        }
    });
}

void ChoicesBubbleView::Init() {
    InitBubble();
    HideAvatarTemplate();
    SetShown(choiceTemplate.Get(), false);
}

Engine::Task<void> ChoicesBubbleView::Show(const StoryViewState& state) {
    // Clearing comes before the type check, so the rows also go when the step belongs to another
    // bubble.
    if (Engine::SceneObject* container = choiceContainer.Get()) {
        Helpers::Utils::RemoveAllChildren(*container);
    }
    if (state.bubbleType != BubbleType()) {
        co_return;
    }
    // The latch is released before the new rows exist, so they start open for a pick.
    OpenForPicks();
    LoadAvatar(state);
    Engine::Handle<ChoicesBubbleView> self(this);
    // Absent choices become an empty list and give no rows. The range-for keeps the temporary
    // vector alive for the whole loop.
    for (const ChoiceBubble& option : state.choices.value_or(std::vector<ChoiceBubble>{})) {
        Engine::SceneObject* cell = NewCell(choiceTemplate.Get(), choiceContainer.Get());
        ChoiceView* row = cell != nullptr ? cell->GetComponent<ChoiceView>() : nullptr;
        if (row == nullptr) {
            continue;
        }
        // The row holds a handle rather than a raw pointer to the bubble, so a click that comes
        // after the bubble is gone does nothing.
        row->Init(option, [self](int64_t choice, int cost, const std::string& text) {
            if (ChoicesBubbleView* bubble = self.Get()) {
                bubble->OnChoiceSelectClickEvent(choice, cost, text);
            }
        });
    }
    // Everything needed from the state is read before this wait. The coroutine holds it only by
    // reference and does not keep it alive, so reads should not be moved below.
    co_await Bubble::ShowWithFade(*this);
}

void ChoicesBubbleView::OnChoiceSelectClickEvent(int64_t choice, int cost, const std::string& text) {
    // The check and the payment come first, so a refused tap never reaches the view.
    if (!TakePick(cost)) {
        return;
    }
    if (AbstractStoryView* view = ParentView()) {
        view->ProcessChoice(choice, cost, text);
    }
}

std::vector<ChoiceView*> ChoicesBubbleView::Rows() const {
    return CellsIn<ChoiceView>(choiceContainer.Get());
}

std::vector<Engine::Button*> ChoicesBubbleView::OptionButtons() const {
    return ButtonsOf(Rows());
}

// --- directions ---

void DirectionView::Init(const std::optional<std::vector<ChoiceBubble>>& directionsArr,
                         ClickAction clickAction) {
    // The old option is dropped first, so a button without a match does not keep the one from an
    // earlier step; OptionButtons relies on this to leave it out.
    direction.reset();
    clickAction_ = std::move(clickAction);
    if (!directionsArr) {
        GetSceneObject().SetActive(false);
        return;
    }
    // Only the object's name is lowered, not the option's value: an object named "North" matches
    // the value "north" but not "North". The first match wins when a value occurs twice.
    const std::string name = Helpers::Utils::ToLowerAscii(GetSceneObject().Name());
    for (const ChoiceBubble& option : *directionsArr) {
        if (option.value && *option.value == name) {
            direction = option;
            break;
        }
    }
    GetSceneObject().SetActive(direction.has_value());
    if (!direction) {
        return;
    }
    // At price 0 the cost object is hidden, although its text is still set to "0".
    SetShown(costObj.Get(), direction->price > 0);
    SetText(txtCost.Get(), std::to_string(direction->price));
    SetText(txtText.Get(), Bubble::TextOf(direction->text));
    // The button outlives the step and Init runs on every directions step, so the listener is
    // added once and looks up the current option and action at each click. Adding it every time
    // would make one tap call the action repeatedly.
    if (!bound_) {
        bound_ = true;
        Engine::Handle<DirectionView> self(this);
        ButtonOf(*this)->onClick.AddListener([self] {
            DirectionView* button = self.Get();
            if (button != nullptr && button->direction && button->clickAction_) {
                button->clickAction_(button->direction->choice, button->direction->price);
            }
        });
    }
}

void DirectionsBubbleView::Init() {
    InitBubble();
    // A list already filled is kept, with its order, and a repeated Init adds no duplicates. The
    // search includes inactive objects because InitBubble has just switched this one off.
    if (directions.empty()) {
        // The buttons placed in the layout, in tree order.
        for (DirectionView* button :
             GetSceneObject().GetComponentsInChildren<DirectionView>(Engine::Inactive::Include)) {
            directions.emplace_back(button);
        }
    }
}

Engine::Task<void> DirectionsBubbleView::Show(const StoryViewState& state) {
    // Nothing has to be cleared for another step type: the buttons are reused, and Hide takes them
    // off the screen with the bubble.
    if (state.bubbleType != BubbleType()) {
        co_return;
    }
    OpenForPicks();
    Engine::Handle<DirectionsBubbleView> self(this);
    for (const Engine::Handle<DirectionView>& button : directions) {
        if (DirectionView* direction = button.Get()) {
            // Every button gets the whole list and picks its own option or hides itself, so an
            // option that no button is named after is not shown.
            direction->Init(state.choices, [self](int64_t choice, int cost) {
                if (DirectionsBubbleView* bubble = self.Get()) {
                    bubble->OnDirectionClickEvent(choice, cost);
                }
            });
        }
    }
    co_await Bubble::ShowWithFade(*this);
}

std::vector<Engine::Button*> DirectionsBubbleView::OptionButtons() const {
    std::vector<DirectionView*> shown;
    for (const Engine::Handle<DirectionView>& button : directions) {
        // The numbering follows the order of the directions list, not that of the step's options.
        if (DirectionView* direction = button.Get(); direction != nullptr && direction->direction) {
            shown.push_back(direction);
        }
    }
    return ButtonsOf(shown);
}

void DirectionsBubbleView::OnDirectionClickEvent(int64_t choice, int cost) {
    if (!TakePick(cost)) {
        return;
    }
    if (AbstractStoryView* view = ParentView()) {
        view->ProcessChoice(choice, cost, "");
    }
}

// --- items ---

void InventoryView::Init(const ChoiceBubble& item, ClickAction clickAction) {
    inventoryItem = item;
    // The picture arrives later, so the handler has its own copy of the address and looks the cell
    // up again through its handle. Without a file the image stays as the template has it.
    if (item.file && !item.file->empty()) {
        const std::string url = *item.file;
        Engine::Handle<InventoryView> self(this);
        Bubble::FetchFor(*this, url, [self, url] {
            InventoryView* cell = self.Get();
            if (cell != nullptr && cell->image.Get() != nullptr) {
                Pictures().LoadInto(*cell->image.Get(), url, false);
            }
        });
    }
    SetShown(costObj.Get(), item.price > 0);
    SetText(txtCost.Get(), std::to_string(item.price));
    SetText(txtText.Get(), Bubble::TextOf(item.text));
    Engine::Handle<InventoryView> self(this);
    // As with the answer rows, each call adds a listener, so Init belongs to a freshly made cell
    // and must run once on it.
    ButtonOf(*this)->onClick.AddListener([self, action = std::move(clickAction)] {
        if (InventoryView* cell = self.Get(); cell != nullptr && action) {
            action(cell->inventoryItem.choice, cell->inventoryItem.price);
        }
    });
}

void InventoryBubbleView::Init() {
    InitBubble();
    SetShown(inventoryTemplate.Get(), false);
}

Engine::Task<void> InventoryBubbleView::Show(const StoryViewState& state) {
    // Old cells go on every step, also on one of another type, where the method then ends without
    // making new ones.
    if (Engine::SceneObject* container = inventoryContainer.Get()) {
        Helpers::Utils::RemoveAllChildren(*container);
    }
    if (state.bubbleType != BubbleType()) {
        co_return;
    }
    OpenForPicks();
    Engine::Handle<InventoryBubbleView> self(this);
    for (const ChoiceBubble& item : state.choices.value_or(std::vector<ChoiceBubble>{})) {
        Engine::SceneObject* object = NewCell(inventoryTemplate.Get(), inventoryContainer.Get());
        InventoryView* cell = object != nullptr ? object->GetComponent<InventoryView>() : nullptr;
        if (cell == nullptr) {
            continue;
        }
        cell->Init(item, [self](int64_t choice, int cost) {
            if (InventoryBubbleView* bubble = self.Get()) {
                bubble->OnInventorySelectClickEvent(choice, cost);
            }
        });
    }
    co_await Bubble::ShowWithFade(*this);
}

std::vector<Engine::Button*> InventoryBubbleView::OptionButtons() const {
    return ButtonsOf(CellsIn<InventoryView>(inventoryContainer.Get()));
}

void InventoryBubbleView::OnInventorySelectClickEvent(int64_t choice, int cost) {
    if (!TakePick(cost)) {
        return;
    }
    if (AbstractStoryView* view = ParentView()) {
        // Only the choice is passed on; the cost has been used by TakePick and does not travel
        // with it.
        view->ProcessInventory(choice);
    }
}

}  // namespace Orvanta::Story

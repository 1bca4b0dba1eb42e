/*
 * Fills a list with rows cloned from a template and reports the ID of the chosen one. Display
 * clears the old rows, stores the two callbacks, wires the cancel button and each row's toggle,
 * and finally pushes the pop-up as a modal. A tap reaches OnOkClickEvent through the toggle's
 * onClicked, and the choice is then read back from the toggles, not from the tap itself.
 * Confirming and cancelling share answered_, so only the first of them takes effect until the next
 * Display.
 */
#include "ui/SelectionPopupScreen.h"

#include "app/Config.h"
#include "engine/World.h"
#include "ui/BackStackManager.h"
#include "ui/UiServices.h"

namespace Orvanta::UI {

void SelectionToggle::OnPointerClick(const Engine::PointerEvent& e) {
    // The base class goes first so that the toggle has its new state before the listeners of
    // onClicked look for the one that is on.
    Toggle::OnPointerClick(e);
    if (Interactable() && IsActiveAndEnabled()) {
        onClicked.Invoke();
    }
}

void SelectionItemView::Setup(Engine::ToggleGroup* group, const SelectionItem& item, bool isOn) {
    if (Engine::Text* title = txtTitle.Get()) {
        title->SetText(item.title);
    }
    if (Engine::Image* icon = imgIcon.Get()) {
        icon->SetSprite(item.icon);
        icon->GetSceneObject().SetActive(item.icon != nullptr);
    }
    if (SelectionToggle* t = toggle.Get()) {
        t->group = group;
        // The listener holds a handle, so a change reported after the row is gone does nothing.
        Engine::Handle<SelectionItemView> self = this;
        t->onValueChanged.AddListener([self](bool on) {
            if (self) {
                self->ApplyColors(on);
            }
        });
        t->SetIsOn(isOn);
    }
    // Paints the row even if SetIsOn raised no change event or the row has no toggle.
    ApplyColors(isOn);
}

namespace {
// The configuration colour of `key`; without such a key the graphic keeps the colour its layout gave it
// for that state (the fallback colour is fully transparent and would hide the row).
void Paint(Engine::Graphic* graphic, const char* key, Engine::Color layoutColor) {
    if (graphic) {
        graphic->SetColor(Config::GetString(key).empty() ? layoutColor : Config::GetColor(key));
    }
}
}  // namespace

void SelectionItemView::ApplyColors(bool isOn) {
    // The layout colours are read once, before the first painting. Read later, they would be
    // colours painted here, and a row that had been selected could keep its selected look when
    // switched off.
    if (!layoutColorsTaken_) {
        layoutColorsTaken_ = true;
        if (Engine::Image* bg = toggleBG.Get()) {
            layoutBackground_ = bg->GetColor();
        }
        if (Engine::Text* title = txtTitle.Get()) {
            layoutTitle_ = title->GetColor();
        }
    }
    Paint(toggleBG.Get(), isOn ? SELECTED_ITEM_COLOR : NORMAL_ITEM_COLOR,
          isOn ? Config::GetColor(selectedBackgroundKey) : layoutBackground_);
    Paint(txtTitle.Get(), isOn ? SELECTED_ITEM_COLOR : NORMAL_TITLE_COLOR,
          isOn ? selectedTitle : layoutTitle_);
}

void SelectionPopupScreen::Display(const std::string& title, const std::vector<SelectionItem>& itemsList,
                                   int selectedItem, OnSelection onSelection, OnCancelAction onCancel) {
    Engine::SceneObject* content = contentParent.Get();
    if (content) {
        // Destroyed rows remain children for a while, marked as pending, so old and new rows can
        // sit side by side under the parent.
        for (size_t i = 0; i < content->ChildCount(); ++i) {
            Engine::World::Destroy(content->Child(i));
        }
    }
    onItemSelected_ = std::move(onSelection);
    onCancel_ = std::move(onCancel);
    answered_ = false;
    if (Engine::Text* t = titleTxt.Get()) {
        t->SetText(title);
    }
    if (Engine::Button* cancel = btnCancel.Get()) {
        // The pop-up is reused, so the listener of the previous Display has to go, or one tap
        // would run the handler several times.
        cancel->onClick.RemoveAllListeners();
        Engine::Handle<SelectionPopupScreen> self = this;
        cancel->onClick.AddListener([self] {
            if (self) {
                self->OnCancelClickEvent();
            }
        });
    }
    Engine::SceneObject* row = itemTemplate.Get();
    if (content && row) {
        for (size_t i = 0; i < itemsList.size(); ++i) {
            Engine::SceneObject* item = Engine::World::Instantiate(*row, content);
            item->SetActive(true);
            item->SetName(row->Name() + "-" + itemsList[i].ID);  // each row can be found by path
            // The toggle has to sit on this first child: OnOkClickEvent reports the name of the
            // toggle's object as the chosen ID.
            if (item->ChildCount() > 0) {
                item->Child(0)->SetName(itemsList[i].ID);
            }
            auto* view = item->GetComponent<SelectionItemView>();
            if (!view) {
                Log::Error("The selection pop-up's item template has no SelectionItemView");
                // The row stays in the list with its template content, but a tap on it confirms
                // nothing.
                continue;
            }
            // An index outside the list, such as -1, matches no row, so none is switched on at the
            // start.
            view->Setup(toggleGroup.Get(), itemsList[i], static_cast<int>(i) == selectedItem);
            if (SelectionToggle* t = view->toggle.Get()) {
                t->onClicked.RemoveAllListeners();
                Engine::Handle<SelectionPopupScreen> self = this;
                t->onClicked.AddListener([self] {
                    if (self) {
                        self->OnOkClickEvent();
                    }
                });
            }
        }
    } else {
        Log::Error("The selection pop-up has no list to fill");
    }
    // Pushed last, so the rows, callbacks and answered_ are ready before the stack takes over.
    BackStackManager::Instance().PushModal(this);
}

void SelectionPopupScreen::Display(const std::string& title, const std::vector<std::string>& itemsList,
                                   int selectedItem, OnSelection onSelection, OnCancelAction onCancel) {
    std::vector<SelectionItem> items;
    items.reserve(itemsList.size());
    // For two entries the IDs are "0" and "1", so a tap on the second reports the string "1",
    // which the caller can turn back into an index.
    for (size_t i = 0; i < itemsList.size(); ++i) {
        items.push_back({std::to_string(i), itemsList[i], nullptr});
    }
    Display(title, items, selectedItem, std::move(onSelection), std::move(onCancel));
}

std::vector<SelectionItemView*> SelectionPopupScreen::Items() const {
    std::vector<SelectionItemView*> out;
    if (Engine::SceneObject* content = contentParent.Get()) {
        for (size_t i = 0; i < content->ChildCount(); ++i) {
            Engine::SceneObject* child = content->Child(i);
            // Without this test a row of the previous list, still switched on, could be found
            // ahead of the new choice.
            if (!child->IsPendingDestroy()) {
                if (auto* view = child->GetComponent<SelectionItemView>()) {
                    out.push_back(view);
                }
            }
        }
    }
    return out;
}

void SelectionPopupScreen::OnOkClickEvent() {
    if (answered_) {
        return;  // a second tap while the pop-up closes
    }
    // Set before the callback runs, so a callback that leads back here or to the cancel handler
    // returns at once.
    answered_ = true;
    PlayButtonSound();
    Engine::Toggle* on = nullptr;
    for (SelectionItemView* view : Items()) {
        if (SelectionToggle* t = view->toggle.Get(); t && t->IsOn()) {
            on = t;
            break;
        }
    }
    if (on && onItemSelected_) {
        // The callback runs before PopModal, while the pop-up has not yet been taken off the
        // stack.
        onItemSelected_(on->GetSceneObject().Name());
    }
    BackStackManager::Instance().PopModal(false);
}

void SelectionPopupScreen::OnCancelClickEvent() {
    // A cancel tapped after a choice must stop here, or it would run onCancel_ as well and call
    // PopModal a second time.
    if (answered_) {
        return;
    }
    answered_ = true;
    PlayButtonSound();
    if (onCancel_) {
        onCancel_();
    }
    BackStackManager::Instance().PopModal(false);
}

}  // namespace Orvanta::UI

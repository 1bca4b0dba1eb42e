#pragma once
// The selection pop-up: a titled list with one choice (the language list). A modal of the current scene.
//
// Display() rebuilds the list from the item template under `contentParent`, one toggle of `toggleGroup`
// per entry, the one at `selectedItem` switched on; the entry's ID becomes the name of the item's first
// child (the object that carries the toggle). A tap on an item confirms at once (OnOkClickEvent): the
// ID of the toggle that is on goes to `onSelection`, and the pop-up closes. Cancel calls `onCancel` and
// closes. A confirmation with no toggle on only closes. Each Display is answered once: taps while the
// pop-up closes are ignored.
//
// Item colours, whenever an item's toggle changes: background "selectionPopup-selectedItem" when on and
// "selectionPopup-normalItem" when off; title "selectionPopup-selectedItem" / "selectionPopup-normalTitle"
// (configuration colours). Where the configuration holds no such key, a row keeps the colours of its
// layout: its own colours when off; when on, the configuration colour `selectedBackgroundKey` (the
// accent) and `selectedTitle`.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/Texture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "ui/CustomCanvasSceneObject.h"

namespace Orvanta::UI {

struct SelectionItem {
    std::string ID;
    std::string title;
    std::shared_ptr<Engine::Sprite> icon;  // may be absent
};

// A toggle that also reports every click, after its own handling (a tap on an already chosen item still
// confirms it).
class SelectionToggle : public Engine::Cloneable<SelectionToggle, Engine::Toggle> {
public:
    Engine::Listeners<> onClicked;
    void OnPointerClick(const Engine::PointerEvent& e) override;
};

// One row of the list.
class SelectionItemView : public Engine::Cloneable<SelectionItemView> {
public:
    static constexpr const char* SELECTED_ITEM_COLOR = "selectionPopup-selectedItem";
    static constexpr const char* NORMAL_ITEM_COLOR = "selectionPopup-normalItem";
    static constexpr const char* NORMAL_TITLE_COLOR = "selectionPopup-normalTitle";

    Engine::Handle<Engine::Image> toggleBG;
    Engine::Handle<SelectionToggle> toggle;
    Engine::Handle<Engine::Text> txtTitle;
    Engine::Handle<Engine::Image> imgIcon;
    std::string selectedBackgroundKey = "ui-color";  // the accent colour
    Engine::Color selectedTitle{1, 1, 1, 1};

    void Setup(Engine::ToggleGroup* group, const SelectionItem& item, bool isOn);
    void ApplyColors(bool isOn);

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        visit(toggleBG);
        visit(toggle);
        visit(txtTitle);
        visit(imgIcon);
    }

private:
    bool layoutColorsTaken_ = false;
    Engine::Color layoutBackground_;
    Engine::Color layoutTitle_;
};

class SelectionPopupScreen : public Engine::Cloneable<SelectionPopupScreen, CustomCanvasSceneObject> {
public:
    using OnSelection = std::function<void(const std::string& id)>;
    using OnCancelAction = std::function<void()>;

    Engine::Handle<Engine::Text> titleTxt;
    Engine::Handle<Engine::ToggleGroup> toggleGroup;
    Engine::Handle<Engine::SceneObject> contentParent;
    Engine::Handle<Engine::SceneObject> itemTemplate;  // an inactive row with a SelectionItemView
    Engine::Handle<Engine::Button> btnCancel;          // runs OnCancelClickEvent (optional)

    static SelectionPopupScreen* Instance() { return ScreenInstance<SelectionPopupScreen>::Instance(); }

    bool HasOpenAnim() const override { return true; }
    bool HasCloseAnim() const override { return true; }
    AnimationStyle AnimateStyle() const override { return AnimationStyle::ModalStyle; }
    bool DontAffectBars() const override { return true; }

    void Display(const std::string& title, const std::vector<SelectionItem>& itemsList, int selectedItem,
                 OnSelection onSelection, OnCancelAction onCancel = {});
    // Entries get their position as ID ("0", "1", ...) and no icon.
    void Display(const std::string& title, const std::vector<std::string>& itemsList, int selectedItem,
                 OnSelection onSelection, OnCancelAction onCancel = {});

    void OnOkClickEvent();
    void OnCancelClickEvent();

    // The rows of the current list, in order.
    std::vector<SelectionItemView*> Items() const;

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        CustomCanvasSceneObject::VisitReferences(visit);
        visit(titleTxt);
        visit(toggleGroup);
        visit(contentParent);
        visit(itemTemplate);
        visit(btnCancel);
    }

protected:
    void Awake() override { ScreenInstance<SelectionPopupScreen>::Register(this); }

private:
    OnSelection onItemSelected_;
    OnCancelAction onCancel_;
    bool answered_ = true;  // until Display
};

}  // namespace Orvanta::UI

#pragma once
// The tab bar: the row of page buttons along the bottom (or top) edge, described by the server in the
// application data ("tapbar": position, colours, items with icons, badges and the page each one opens).
//
//   TapBarMenu::Connections().page = [](std::string_view name) -> CustomCanvasSceneObject* { ... };
//   TapBarMenu::Instance()->Init();   // after the sign-in, once the application data is there
//
// TapBarMenu is the single instance placed in the main scene (the layout "ui/tab_bar.json"): it registers
// itself as the bar that screens show and hide (TabBarLink) and deactivates itself until a screen with a
// bottom bar is shown. Init lays out and colours the bar, fetches the web icons through the asset cache
// and, when the fetch ends (whatever its outcome), builds one TapBarItemView per server item from the item
// template and taps the selected one, which opens its page. A later Init rebuilds the items; a fetch that
// ends after a newer Init builds nothing.
//
// The pages live above the UI layer: the bar asks `Connections().page` for the screen of "homepage",
// "news" and "settings". "homepage" replaces the whole stack by the home page; the other pages go over the
// home page (pushed, the home page hidden) or take the place of the page on top, so the back key from any
// page returns home. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/AppData.h"
#include "engine/Component.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "ui/UiServices.h"

namespace Orvanta::UI {

class CustomCanvasSceneObject;

// One tab: its icon (web picture or packaged sprite), label and badge, in the default or selected look.
class TapBarItemView : public Engine::Cloneable<TapBarItemView> {
public:
    static constexpr const char* PACKAGED_ICONS = "Icons/";
    // Where the icon sits and how large it is: selected icons leave room for the label under them,
    // unselected ones are larger and raised.
    static constexpr float SELECTED_ICON_SCALE = 1.0F;
    static constexpr float UNSELECTED_ICON_SCALE = 1.2F;
    static constexpr Engine::Vec2 SELECTED_ICON_POSITION{0, 0};
    static constexpr Engine::Vec2 UNSELECTED_ICON_POSITION{0, 7};

    Engine::Handle<Engine::Image> icon;
    Engine::Handle<Engine::Text> txtTitle;
    Engine::Handle<Engine::SceneObject> badgeObject;
    Engine::Handle<Engine::Image> badgeImage;
    Engine::Handle<Engine::Text> txtBadge;
    Engine::Handle<Engine::Gradient> iconGradient;
    std::optional<AppData::TapBarItem> item;

    // Keeps the item, shows its label and its badge (when the badge has a background colour), and makes
    // the Button on this object tap the item.
    void Init(const AppData::TapBarItem& newItem);
    // The icon of that look; the label shows only while selected.
    void EnableDisableSelected(bool isSelected);
    // Picture, colours, gradient, size and place of the icon for the default or the selected look.
    void LoadIcon(const AppData::TapBarItem& forItem, bool isSelected);
    // The tap: opens the page of the item's first action, then shows this item selected. Nothing for a view
    // without an item or an item without actions.
    void OnClickEvent();

    void VisitReferences(Engine::ReferenceVisitor& visit) override;

protected:
    void OnDestroy() override;

private:
    // The cached picture this view holds (one user of it in the asset cache, released when replaced), the
    // web picture the current look asks for and the one this view is fetching. A copy of the view starts
    // without any.
    struct HeldIcon {
        std::shared_ptr<Engine::Sprite> sprite;
        std::string wanted;
        std::string fetching;
        HeldIcon() = default;
        HeldIcon(const HeldIcon& /*other*/) {}
        HeldIcon& operator=(const HeldIcon&) = delete;
        HeldIcon(HeldIcon&&) = delete;
        HeldIcon& operator=(HeldIcon&&) = delete;
        ~HeldIcon() = default;
    };

    void ShowWebIcon(const std::string& url);
    void PutWebIcon(const std::string& url);
    void ShowPackagedIcon(const std::string& name);
    void ReleaseWebIcon();

    HeldIcon held_;
};

class TapBarMenu : public Engine::Cloneable<TapBarMenu>, public TabBarControl {
public:
    struct Hooks {
        // The registered page for "homepage" (the home page), "news" (more games) or "settings", or
        // nullptr. Filled by the game layer; empty: no page opens.
        std::function<CustomCanvasSceneObject*(std::string_view pageName)> page;
    };
    static Hooks& Connections();

    static constexpr const char* HOME_PAGE = "homepage";
    static constexpr const char* NEWS_PAGE = "news";
    static constexpr const char* SETTINGS_PAGE = "settings";

    // The registered bar while it exists.
    static TapBarMenu* Instance();

    Engine::Handle<Engine::SceneObject> itemTemplate;
    Engine::Handle<Engine::SceneObject> tapbarItemContainer;
    std::vector<Engine::Handle<Engine::RectTransform>> tapbarObjects;
    std::vector<Engine::Handle<Engine::Image>> backgroundImages;
    std::vector<Engine::Handle<TapBarItemView>> tapBarItems;

    // Reads the application data's "tapbar": edge, background, icon fetch, then the items. Without
    // application data or a tab bar in it, the bar is left empty. The selected item's page opens once the
    // items are built, unless the player has moved on meanwhile (another scene on top than at this call):
    // the item is then only highlighted.
    void Init();
    // Opens the page named `screenName` (see the top of this file); every item is shown unselected first.
    void OpenScreen(const std::optional<std::string>& screenName);
    // Shows or hides the whole bar.
    void EnableDisableObject(bool value) override;
    // Shows every item unselected.
    void ResetSelectedState();
    // The server gradient on a gradient effect: disabled when absent or when both ends are the same;
    // otherwise vertical for "vertical" and horizontal for anything else, from "start" to "end".
    static void SetGradient(Engine::Gradient* gradientComponent, const AppData::TapBarGradient* gradient);

    // The index of the last item whose "state" is "selected", else 0.
    static size_t SelectedIndex(const std::vector<AppData::TapBarItem>& items);

    void VisitReferences(Engine::ReferenceVisitor& visit) override;

protected:
    void Awake() override;

private:
    void BuildItems(uint64_t serial);
    void RemoveItems();

    std::optional<AppData::TapBar> tapBar_;              // the record the last Init read
    uint64_t initSerial_ = 0;                            // which Init a finishing fetch belongs to
    Engine::Handle<CustomCanvasSceneObject> topAtInit_;  // the scene on top when Init was called
};

// A small tab for tab rows inside screens: joins its parent's toggle group when created, shows its
// category in upper case, opaque white while on (raising OnTabChanged with its index) and white at half
// opacity while off. A tap always turns it on.
namespace ToggleTab {

class TabItem : public Engine::Cloneable<TabItem, Engine::Toggle> {
public:
    static constexpr float OFF_ALPHA = 0.5F;
    // Raised with the tab's index whenever a tab turns on.
    static inline Engine::Listeners<int> OnTabChanged;

    Engine::Handle<Engine::Text> txtTitle;
    int index = 0;

    void Init(const std::string& category, int tabIndex);
    // Shows the text as selected (opaque white) without changing the toggle.
    void SetSelected();
    void OnPointerClick(const Engine::PointerEvent& e) override;
    void VisitReferences(Engine::ReferenceVisitor& visit) override;

protected:
    void Awake() override;

private:
    void OnValueChanged(bool on);
    void SetTextAlpha(float alpha);
};

}  // namespace ToggleTab

// Makes the tab-bar components known to layout files. Idempotent.
void RegisterTabBarComponents();

}  // namespace Orvanta::UI

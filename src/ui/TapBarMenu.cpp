/*
 * Builds and drives the tab bar from the server's record, then opens pages through the back stack.
 * TapBarMenu::Init copies the record, styles the bar and fetches web icons; BuildItems clones one
 * TapBarItemView per item and taps the selected one in code. A tap runs from the item's Button to
 * OnClickEvent, on to OpenScreen, which unselects every item before touching the stack, and back
 * to the item, which selects itself last. Callbacks that may outlive their object hold a Handle
 * and test it, and a serial number discards the result of an outdated Init. The toggle tabs are
 * independent of the bar and share just the registration at the end.
 */
#include "ui/TapBarMenu.h"

#include <map>
#include <typeinfo>
#include <utility>

#include "content/AssetCache.h"
#include "content/LocalizationManager.h"
#include "content/Utils.h"
#include "engine/World.h"
#include "engine/layout/ComponentRegistry.h"
#include "json/Log.h"
#include "ui/BackStackManager.h"
#include "ui/CustomCanvasSceneObject.h"
#include "ui/SingleInstance.h"

namespace Orvanta::UI {

namespace {

using Helpers::AssetCache;
using Helpers::Utils;

// Returns a pointer into the item itself, so it is valid only while that item lives unchanged.
// Null covers both an item without icons and an icon without the requested look; callers must test
// for it.
const AppData::TapBarIconUI* Look(const AppData::TapBarItem& item, bool isSelected) {
    if (!item.icon) {
        return nullptr;
    }
    const auto& look = isSelected ? item.icon->selected : item.icon->default_;
    return look ? &*look : nullptr;
}

// Chooses between the two icon routes. An empty string does not match, so a look without a picture
// takes the packaged route, which clears the image.
bool IsWebAddress(const std::string& image) {
    return image.find("http") != std::string::npos;
}

// The name of the built item: the server's name when it can be part of an object path, else "Item<i>".
std::string ItemObjectName(const AppData::TapBarItem& item, size_t index) {
    if (item.name && AssetCache::IsPlainFileName(*item.name)) {
        return *item.name;
    }
    return "Item" + std::to_string(index);
}

// A layout property holding an array of element paths, each resolved to the `H` on that element.
template <class T, class H>
Engine::PropertySetter RefArray(std::vector<Engine::Handle<H>> T::*member) {
    // The setter reports failure through its return value: an empty string means success, any
    // other text is the error.
    return [member](Engine::Component& c, const Engine::LayoutJson& j,
                    Engine::PropertyContext& ctx) -> std::string {
        if (!j.is_array()) {
            return "expects an array of paths";
        }
        // The list gets its full length here, filled with empty handles, so that each path can
        // later write to its own slot. Three paths give slots 0 to 2, and the order in which they
        // are resolved does not matter.
        auto& self = static_cast<T&>(c);
        (self.*member).assign(j.size(), Engine::Handle<H>());
        // The resolver below runs after this setter has queued it, so it keeps a handle rather
        // than the raw reference and can tell when the component is gone.
        Engine::Handle<T> handle(&self);
        for (size_t i = 0; i < j.size(); ++i) {
            std::string path;
            if (!Engine::ReadLayoutValue(j[i], path)) {
                return "expects an array of paths";
            }
            // Paths are queued rather than looked up here. The callback receives the element once
            // it is found and takes its `H` component; the loop index is captured by value, so
            // each callback keeps its own slot.
            ctx.references->push_back(Engine::PendingReference{
                ctx.object, path, ctx.property, ctx.component,
                [handle, member, i](Engine::SceneObject* target) -> std::string {
                    T* component = handle.Get();
                    if (!component) {
                        return "the component is gone";
                    }
                    H* found = target->GetComponent<H>();
                    if (!found) {
                        return "names an element without " + Engine::ShortTypeName(typeid(H));
                    }
                    (component->*member)[i] = found;
                    return {};
                }});
        }
        return {};
    };
}

}  // namespace

// ---------------------------------------------------------------- TapBarItemView

void TapBarItemView::Init(const AppData::TapBarItem& newItem) {
    // The view keeps its own copy: later taps and look changes read it, long after the caller's
    // reference may have ended.
    item = newItem;
    if (Engine::Text* title = txtTitle.Get()) {
        title->SetText(item->label.value_or(""));
    }
    const auto& badge = item->badge;
    // The background colour alone decides. A badge with content but no background colour, or an
    // empty one, stays hidden.
    const bool showBadge = badge && badge->backgroundColor && !badge->backgroundColor->empty();
    // Set in both cases, because a cloned or reused view may still show a badge from before.
    if (Engine::SceneObject* badgeGo = badgeObject.Get()) {
        badgeGo->SetActive(showBadge);
    }
    if (showBadge) {
        if (Engine::Image* image = badgeImage.Get()) {
            image->SetColor(Utils::GetColor(badge->backgroundColor));
        }
        if (Engine::Text* text = txtBadge.Get()) {
            text->SetColor(Utils::GetColor(badge->color));
            text->SetText(badge->content.value_or(""));
        }
    }
    if (auto* button = GetComponent<Engine::Button>()) {
        Engine::Handle<TapBarItemView> self(this);
        // Without this, a second Init on the same view would leave two listeners, and one tap
        // would play the sound and open the page twice.
        button->onClick.RemoveAllListeners();
        button->onClick.AddListener([self] {
            if (TapBarItemView* view = self.Get()) {
                PlayButtonSound();
                view->OnClickEvent();
            }
        });
    }
}

// The icon needs the item's data, but the label does not: a view that has not had Init called
// still shows or hides its label.
void TapBarItemView::EnableDisableSelected(bool isSelected) {
    if (item) {
        LoadIcon(*item, isSelected);
    }
    if (Engine::Text* title = txtTitle.Get()) {
        title->GetSceneObject().SetActive(isSelected);
    }
}

void TapBarItemView::LoadIcon(const AppData::TapBarItem& forItem, bool isSelected) {
    const AppData::TapBarIconUI* look = Look(forItem, isSelected);
    // A missing look or picture becomes an empty name, so the previous picture is removed instead
    // of staying under the new look.
    const std::string picture = look && look->image ? *look->image : std::string();
    if (IsWebAddress(picture)) {
        ShowWebIcon(picture);
    } else {
        ShowPackagedIcon(picture);
    }
    const AppData::Text noColor;
    const AppData::Text& color = look ? look->color : noColor;
    const AppData::TapBarGradient* gradient = look && look->gradient ? &*look->gradient : nullptr;
    if (Engine::Image* image = icon.Get()) {
        image->SetColor(Utils::GetColor(color));
        if (Engine::RectTransform* rt = image->GetRectTransform()) {
            const float scale = isSelected ? SELECTED_ICON_SCALE : UNSELECTED_ICON_SCALE;
            rt->SetScale({scale, scale, 1});
            rt->SetAnchoredPosition(isSelected ? SELECTED_ICON_POSITION : UNSELECTED_ICON_POSITION);
        }
    }
    if (Engine::Text* title = txtTitle.Get()) {
        const bool twoColours = gradient && gradient->start != gradient->end;
        title->SetColor(Utils::GetColor(twoColours ? gradient->start : color));
    }
    // Called even when the look has no gradient, since the other look may have left the effect
    // enabled.
    TapBarMenu::SetGradient(iconGradient.Get(), gradient);
}

void TapBarItemView::ShowWebIcon(const std::string& url) {
    // Recorded before anything else, because a fetch that finishes later compares its address with
    // this to decide whether its picture may still be shown.
    held_.wanted = url;
    AssetCache& cache = AssetCache::Instance();
    if (cache.HasUpdatedValue(url)) {
        PutWebIcon(url);
        return;
    }
    // Not fetched (or expired): this icon fetches its own picture and shows it when it arrives, unless
    // the view wants another picture by then.
    if (held_.fetching == url) {
        return;
    }
    // Holds the latest fetch only. If picture A is pending when the look changes to B, both fields
    // become B: A's arrival then neither clears the mark nor shows anything, while B's arrival
    // does both.
    held_.fetching = url;
    Engine::Handle<TapBarItemView> self(this);
    cache.EnqueueOneResAndWait(url, url, [self, url](bool /*success*/) {
        TapBarItemView* view = self.Get();
        if (!view) {
            return;
        }
        if (view->held_.fetching == url) {
            view->held_.fetching.clear();
        }
        if (view->held_.wanted == url) {
            view->PutWebIcon(url);
        }
    });
}

void TapBarItemView::PutWebIcon(const std::string& url) {
    Engine::Image* image = icon.Get();
    if (!image) {
        return;
    }
    // The packaged name and the web sprite are two sources for one image; the name of an earlier
    // packaged icon must not remain beside the web picture.
    image->spriteName.clear();
    // The new picture is taken before the old one is released. When both are the same picture, the
    // cache therefore never sees it without a user in between.
    std::shared_ptr<Engine::Sprite> sprite = AssetCache::Instance().LoadSpriteIntoImage(image, url);
    ReleaseWebIcon();
    held_.sprite = std::move(sprite);
}

void TapBarItemView::ShowPackagedIcon(const std::string& name) {
    // Clearing this makes a web fetch that is still running end without effect, so it cannot cover
    // the packaged icon when it arrives.
    held_.wanted.clear();
    ReleaseWebIcon();
    Engine::Image* image = icon.Get();
    if (!image) {
        return;
    }
    // Both sources are emptied before the name is checked, so the early returns below leave the
    // image without a picture rather than with the previous look's.
    image->SetSprite(nullptr);
    image->spriteName.clear();
    if (name.empty()) {
        return;
    }
    // Packaged icons sit directly in "Icons/": a name that could reach elsewhere shows nothing.
    if (!AssetCache::IsPlainFileName(name)) {
        Log::Warning("TapBarItemView: the icon name \"{}\" is not a plain name; no icon is shown", name);
        return;
    }
    // Just the path is set, not a sprite: the name "home" becomes "Icons/home".
    image->spriteName = std::string(PACKAGED_ICONS) + name;
}

void TapBarItemView::ReleaseWebIcon() {
    if (held_.sprite) {
        // Asks for an existing cache instead of creating one, since a view can be destroyed after
        // the cache is gone. The view's own pointer is dropped either way, which makes a second
        // call harmless.
        if (AssetCache* cache = AssetCache::Existing()) {
            cache->RemoveFromMemory(held_.sprite);
        }
        held_.sprite.reset();
    }
}

void TapBarItemView::OnClickEvent() {
    if (!item || !item->actions.is_array() || item->actions.empty()) {
        return;
    }
    std::optional<std::string> target;
    // Later actions are ignored. A first action of [{"target": "news"}] gives "news"; one that is
    // not an object, or whose target is not a string, leaves the target unset, and OpenScreen then
    // unselects the items without opening a page.
    const Json::Ordered& first = item->actions.front();
    if (first.is_object()) {
        if (auto it = first.find("target"); it != first.end() && it->is_string()) {
            target = it->get<std::string>();
        }
    }
    if (TapBarMenu* menu = TapBarMenu::Instance()) {
        menu->OpenScreen(target);
    }
    // Has to follow OpenScreen, which unselects every item, this one included. It also runs when
    // no page could be opened, so the tapped item is highlighted regardless.
    EnableDisableSelected(true);
}

void TapBarItemView::VisitReferences(Engine::ReferenceVisitor& visit) {
    visit(icon);
    visit(txtTitle);
    visit(badgeObject);
    visit(badgeImage);
    visit(txtBadge);
    visit(iconGradient);
}

void TapBarItemView::OnDestroy() {
    // Gives back this view's use of the cached picture; the cache would otherwise go on counting a
    // view that no longer exists.
    ReleaseWebIcon();
}

// ---------------------------------------------------------------- TapBarMenu

TapBarMenu::Hooks& TapBarMenu::Connections() {
    // Created on first use and shared by the whole program, so the game layer can fill the hooks
    // before a bar exists.
    static Hooks hooks;
    return hooks;
}

TapBarMenu* TapBarMenu::Instance() {
    return SingleInstance<TapBarMenu>::Instance();
}

void TapBarMenu::Awake() {
    // A refused instance stops here. If it went on to TabBarLink, screens would show and hide a
    // bar that Instance() does not return.
    if (!SingleInstance<TapBarMenu>::Register(this, OnRegister::Deactivate)) {
        return;
    }
    TabBarLink::Set(this);
}

void TapBarMenu::Init() {
    // Raised before the early return below, so that an Init that finds no data also cancels the
    // fetch of an earlier one.
    const uint64_t serial = ++initSerial_;
    // BuildItems compares this with the scene on top at that time to learn whether the player has
    // moved on during the fetch.
    topAtInit_ = BackStackManager::Instance().PeekScene();
    const AppData::Payload* data = CurrentAppData();
    if (!data || !data->tapbar) {
        Log::Warning(data ? "TapBarMenu: the application data has no tab bar; the bar stays empty"
                          : "TapBarMenu: no application data yet; the bar stays empty");
        tapBar_.reset();
        RemoveItems();
        return;
    }
    tapBar_ = *data->tapbar;
    const AppData::TapBarUI* ui = tapBar_->ui ? &*tapBar_->ui : nullptr;

    // The edge: the bar's rectangles hug the bottom or the top of the screen.
    const float edge = ui && ui->position == "bottom" ? 0.0F : 1.0F;
    for (const auto& handle : tapbarObjects) {
        if (Engine::RectTransform* rt = handle.Get()) {
            // Anchors from x 0 to x 1 stretch the rectangle across the full width. The pivot moves
            // to the same edge vertically and keeps its own x, so the bar grows inward from that
            // edge.
            rt->SetAnchors({0, edge}, {1, edge});
            rt->SetPivot({rt->Pivot().x, edge});
        }
    }
    const AppData::Text noColor;
    for (const auto& handle : backgroundImages) {
        if (Engine::Image* image = handle.Get()) {
            image->SetColor(Utils::GetColor(ui ? ui->backgroundColor : noColor));
            SetGradient(image->GetComponent<Engine::Gradient>(),
                        ui && ui->backgroundColorGradient ? &*ui->backgroundColorGradient : nullptr);
        }
    }

    // The web icons of every look, each address once.
    std::map<std::string, Helpers::Asset> files;
    // Both looks are fetched in advance, so selecting another tab later normally finds its picture
    // in the cache.
    for (const auto& item : tapBar_->items) {
        for (bool isSelected : {false, true}) {
            const AppData::TapBarIconUI* look = Look(item, isSelected);
            if (look && look->image && IsWebAddress(*look->image)) {
                files.try_emplace(*look->image,
                                  Helpers::Asset::Create(*look->image, Helpers::EXPIRATION_DEFAULT,
                                                         Helpers::MeshType::FullRect, "M"));
            }
        }
    }
    // With nothing to fetch, the items are built, and the selected page opened, before Init
    // returns.
    if (files.empty()) {
        BuildItems(serial);
        return;
    }
    Engine::Handle<TapBarMenu> self(this);
    AssetCache::Instance().EnqueueResAndWait(files, [self, serial](bool success) {
        TapBarMenu* menu = self.Get();
        if (!menu) {
            return;
        }
        if (!success) {
            Log::Warning("TapBarMenu: some tab icons could not be fetched; each loads again when shown");
        }
        // Building goes ahead after a failed fetch too; LoadIcon then requests a missing picture
        // again for its own view.
        menu->BuildItems(serial);
    });
}

void TapBarMenu::RemoveItems() {
    if (Engine::SceneObject* container = tapbarItemContainer.Get()) {
        // Every child goes, whether or not tapBarItems lists it, so the item template must be kept
        // outside the container. Walking up by index works because destruction waits for the end
        // of the frame and the child count stays the same during the loop.
        for (size_t i = 0; i < container->ChildCount(); ++i) {
            Engine::SceneObject* child = container->Child(i);
            child->SetActive(false);  // out of the row at once; freed at the end of the frame
            Engine::World::Destroy(child);
        }
    }
    tapBarItems.clear();
}

void TapBarMenu::BuildItems(uint64_t serial) {
    // Two calls of Init get serials 1 and 2. When the first fetch ends, 1 no longer equals 2 and
    // nothing is built; the second fetch then builds the bar once.
    if (serial != initSerial_ || !tapBar_) {
        return;  // a newer Init owns the bar
    }
    RemoveItems();
    Engine::SceneObject* container = tapbarItemContainer.Get();
    Engine::SceneObject* source = itemTemplate.Get();
    // The template is checked for its view here, which is why the view of each copy can be used
    // below without a test. On failure the old items are already gone and the bar stays empty.
    if (!container || !source || !source->GetComponent<TapBarItemView>()) {
        Log::Error("TapBarMenu: the item template (with a TapBarItemView) or the item container is missing");
        return;
    }
    const auto& items = tapBar_->items;
    for (size_t i = 0; i < items.size(); ++i) {
        Engine::SceneObject* copy = Engine::World::Instantiate(*source, container);
        copy->SetName(ItemObjectName(items[i], i));
        // Switched on explicitly, so the template itself can stay inactive.
        copy->SetActive(true);
        auto* view = copy->GetComponent<TapBarItemView>();
        view->Init(items[i]);
        tapBarItems.emplace_back(view);
    }
    // SelectedIndex returns 0 for an empty list, which would read past the end of tapBarItems
    // below.
    if (items.empty()) {
        return;
    }
    // Every item gets its default look first, so the bar is whole even when the selected item opens
    // nothing.
    ResetSelectedState();
    // The loop above added one handle per item in the same order, so an index into the record is
    // also valid for tapBarItems.
    TapBarItemView* selected = tapBarItems[SelectedIndex(items)].Get();
    if (selected == nullptr) {
        return;
    }
    if (BackStackManager::Instance().PeekScene() != topAtInit_.Get()) {
        // The icons took a while and the player went on (opened a chapter, another page): the bar does
        // not pull them back to the selected page.
        selected->EnableDisableSelected(true);
        return;
    }
    // Takes the same route as a real tap but without the button sound, which is played by the
    // Button's listener.
    selected->OnClickEvent();
}

size_t TapBarMenu::SelectedIndex(const std::vector<AppData::TapBarItem>& items) {
    size_t selected = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        // The search does not stop at a match, so a later one wins: with items 1 and 2 both
        // "selected", the result is 2.
        if (items[i].state == "selected") {
            selected = i;
        }
    }
    return selected;
}

void TapBarMenu::OpenScreen(const std::optional<std::string>& screenName) {
    // Happens before the name is checked, so an absent or unknown name still clears the highlight.
    ResetSelectedState();
    if (!screenName || screenName->empty()) {
        return;
    }
    const std::string& name = *screenName;
    const bool isHome = name == HOME_PAGE;
    if (!isHome && name != NEWS_PAGE && name != SETTINGS_PAGE) {
        Log::Warning("TapBarMenu: no page is known by the name \"{}\"", name);
        return;
    }
    auto& page = Connections().page;
    // The hook may be unset, and it may return null for a known name; both leave the stack as it
    // is.
    CustomCanvasSceneObject* screen = page ? page(name) : nullptr;
    if (!screen) {
        Log::Warning("TapBarMenu: the page \"{}\" is not registered", name);
        return;
    }
    BackStackManager& stack = BackStackManager::Instance();
    CustomCanvasSceneObject* top = stack.PeekScene();
    if (top == screen) {
        return;  // already showing
    }
    if (isHome) {
        stack.ReplaceAllScenes(screen);
        return;
    }
    // Going over the home page keeps the stack at two pages. From [home], "news" gives [home,
    // news]; "settings" then replaces the top, giving [home, settings]; "homepage" brings it back
    // to [home]. Without a registered home page, the top page is replaced.
    CustomCanvasSceneObject* home = page(HOME_PAGE);
    if (home && top == home) {
        stack.PushScene(screen, true);
    } else {
        stack.ReplaceScene(screen, 1);
    }
}

void TapBarMenu::EnableDisableObject(bool value) {
    GetSceneObject().SetActive(value);
}

void TapBarMenu::ResetSelectedState() {
    for (const auto& handle : tapBarItems) {
        if (TapBarItemView* view = handle.Get()) {
            view->EnableDisableSelected(false);
        }
    }
}

void TapBarMenu::SetGradient(Engine::Gradient* gradientComponent, const AppData::TapBarGradient* gradient) {
    if (!gradientComponent) {
        return;
    }
    if (!gradient || gradient->start == gradient->end) {
        gradientComponent->SetEnabled(false);
        return;
    }
    gradientComponent->direction = gradient->direction == "vertical" ? Engine::GradientDirection::Vertical
                                                                     : Engine::GradientDirection::Horizontal;
    gradientComponent->from = Utils::GetColor(gradient->start);
    gradientComponent->to = Utils::GetColor(gradient->end);
    // Enabled last, once direction and colours are set, and needed because an earlier look may
    // have disabled the effect.
    gradientComponent->SetEnabled(true);
}

// The scene remembered by Init is not visited; it serves just the comparison in BuildItems.
void TapBarMenu::VisitReferences(Engine::ReferenceVisitor& visit) {
    visit(itemTemplate);
    visit(tapbarItemContainer);
    visit(tapbarObjects);
    visit(backgroundImages);
    visit(tapBarItems);
}

// ---------------------------------------------------------------- ToggleTab::TabItem

namespace ToggleTab {

void TabItem::Awake() {
    // Looks at the direct parent only. If that has no toggle group, `group` keeps the value it
    // had.
    if (Engine::SceneObject* parent = GetSceneObject().Parent()) {
        if (auto* parentGroup = parent->GetComponent<Engine::ToggleGroup>()) {
            group = parentGroup;
        }
    }
    Engine::Handle<TabItem> self(this);
    onValueChanged.AddListener([self](bool on) {
        if (TabItem* tab = self.Get()) {
            tab->OnValueChanged(on);
        }
    });
}

void TabItem::Init(const std::string& category, int tabIndex) {
    if (Engine::Text* text = txtTitle.Get()) {
        text->SetText(Localization::ToUpperUtf8(category));
    }
    // This is the number that OnTabChanged passes on, so Init should run before the tab is turned
    // on; until then the layout's value or 0 is reported.
    index = tabIndex;
}

void TabItem::SetSelected() {
    SetTextAlpha(1);
}

void TabItem::OnPointerClick(const Engine::PointerEvent& /*e*/) {
    // Both the tab itself and the canvas groups around it must allow input. The state is set
    // rather than flipped, so tapping the open tab does not turn it off.
    if (Interactable() && Engine::CanvasGroup::Interactable(GetSceneObject())) {
        SetIsOn(true);
    }
}

void TabItem::OnValueChanged(bool on) {
    SetTextAlpha(on ? 1 : OFF_ALPHA);
    // Turning off raises nothing, so listeners hear of the newly opened tab alone. The listener
    // list is static: it is shared by all tab rows, and the index does not say which row it came
    // from.
    if (on) {
        OnTabChanged.Invoke(index);
    }
}

void TabItem::SetTextAlpha(float alpha) {
    if (Engine::Text* text = txtTitle.Get()) {
        text->SetColor({1, 1, 1, alpha});
    }
}

void TabItem::VisitReferences(Engine::ReferenceVisitor& visit) {
    // The base class must visit its own handles as well, since this override replaces its version.
    Toggle::VisitReferences(visit);
    visit(txtTitle);
}

}  // namespace ToggleTab

// ---------------------------------------------------------------- layout names

void RegisterTabBarComponents() {
    using Engine::ComponentRegistry;
    // The two lists need RefArray because Ref binds a single handle. tapBarItems has no layout
    // name, as BuildItems fills it.
    ComponentRegistry::Define<TapBarMenu>("TapBarMenu")
        .Ref("itemTemplate", &TapBarMenu::itemTemplate)
        .Ref("tapbarItemContainer", &TapBarMenu::tapbarItemContainer)
        .Custom("tapbarObjects", RefArray(&TapBarMenu::tapbarObjects))
        .Custom("backgroundImages", RefArray(&TapBarMenu::backgroundImages));
    ComponentRegistry::Define<TapBarItemView>("TapBarItemView")
        .Ref("icon", &TapBarItemView::icon)
        .Ref("txtTitle", &TapBarItemView::txtTitle)
        .Ref("badgeObject", &TapBarItemView::badgeObject)
        .Ref("badgeImage", &TapBarItemView::badgeImage)
        .Ref("txtBadge", &TapBarItemView::txtBadge)
        .Ref("iconGradient", &TapBarItemView::iconGradient);
    // The layout name differs from the class name. The toggle group is not a property here because
    // Awake takes it from the parent.
    ComponentRegistry::Define<ToggleTab::TabItem>("ToggleTabItem")
        .Ref("txtTitle", &ToggleTab::TabItem::txtTitle)
        .Ref("targetGraphic", &Engine::Selectable::targetGraphic)
        .Ref("graphic", &Engine::Toggle::graphic)
        .Field("index", &ToggleTab::TabItem::index);
}

}  // namespace Orvanta::UI

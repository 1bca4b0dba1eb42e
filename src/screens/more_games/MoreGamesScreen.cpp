/*
 * Builds the list of news items from the current application data by copying one template per item
 * into a container. Each copy's view then fills its own cover, texts and button. A rebuild empties
 * the container first, so views from an earlier build must not be kept across Init.
 */
#include "screens/more_games/MoreGamesScreen.h"

#include <optional>

#include "engine/World.h"
#include "json/Log.h"
#include "screens/more_games/CoverPicture.h"
#include "ui/UiServices.h"

namespace Orvanta::Screens {
namespace {

void SetText(const Engine::Handle<Engine::Text>& text, const std::string& value) {
    if (Engine::Text* t = text.Get()) {
        t->SetText(value);
    }
}

// The first item of an item's "buttons": a group ({"align", "items"}) or a bare list of button items.
std::optional<UI::DynamicButtonItem> FirstButtonItem(const Json::Ordered& buttons) {
    // In a bare list only the first element is read; the rest are ignored.
    if (buttons.is_array()) {
        if (buttons.empty()) {
            return std::nullopt;
        }
        return Json::Read<UI::DynamicButtonItem>(buttons.front());
    }
    // Null, text or a number counts as having no button.
    if (!buttons.is_object()) {
        return std::nullopt;
    }
    UI::DynamicButtons group = Json::Read<UI::DynamicButtons>(buttons);
    if (group.items.empty()) {
        return std::nullopt;
    }
    return std::move(group.items.front());
}

}  // namespace

void MoreGamesItemView::Init(const AppData::MoreGamesItem& item) {
    if (Engine::Image* cover = coverImage.Get()) {
        // A missing image becomes an empty address, for which nothing is fetched, so the cover
        // stays as the template has it unless a packaged picture matches.
        ShowPicture(*cover, item.image.value_or(""), true, PutWithAspect);
    }
    SetText(txtTitle, item.title.value_or(""));
    SetText(txtDescription, item.description.value_or(""));
    SetText(txtState, item.state.value_or(""));
    UI::DynamicButtonView* button = buttonView.Get();
    if (button == nullptr) {
        return;
    }
    std::optional<UI::DynamicButtonItem> first = FirstButtonItem(item.buttons);
    if (!first) {
        Log::Error("More games: the item \"{}\" carries no button", item.title.value_or(""));
        // Hidden, so that the template's unconfigured button does not show on the item.
        button->GetSceneObject().SetActive(false);
        return;
    }
    // Undoes the hiding that an earlier Init of this view may have done.
    button->GetSceneObject().SetActive(true);
    button->Customize(first->actions, first->title.value_or(""), first->ui);
}

// Makes this page the one Instance() returns, which RefillMoreGames relies on.
void MoreGamesScreen::Awake() {
    UI::ScreenInstance<MoreGamesScreen>::Register(this);
}

void MoreGamesScreen::Init() {
    Engine::SceneObject* container = moreGamesContainer.Get();
    if (container == nullptr) {
        Log::Error("More games: the page has no item container");
        return;
    }
    // Removed at once: a view of the previous build must not show up among (or be counted with) the new.
    while (container->ChildCount() > 0) {
        // The loop ends only because the child count drops at once; with a deferred removal it
        // would stay the same and the loop would never finish.
        Engine::World::DestroyImmediate(container->Child(container->ChildCount() - 1));
    }
    const AppData::Payload* data = UI::CurrentAppData();
    // Null when there is no record or it has no screens; otherwise it points to an optional that
    // may itself be empty. Both cases are tested below, after the old items have gone, so the page
    // ends up empty.
    const std::optional<AppData::MoreGames>* news =
        data != nullptr && data->screens ? &data->screens->news : nullptr;
    if (news == nullptr || !news->has_value()) {
        SetText(txtTitle, "");
        Log::Warning("More games: the application data holds no \"news\" section");
        return;
    }
    // The server may send the title as a dictionary key ("NEWS_TITLE"); a plain title shows as it is.
    SetText(txtTitle, UI::Localize((*news)->title.value_or("")));
    const Engine::SceneObject* source = itemTemplate.Get();
    if (source == nullptr) {
        Log::Error("More games: the page has no item template");
        return;
    }
    for (const AppData::MoreGamesItem& item : (*news)->items) {
        Engine::SceneObject* copy = Engine::World::Instantiate(*source, container);
        // The template is inactive, so its copy has to be switched on.
        copy->SetActive(true);
        if (auto* view = copy->GetComponent<MoreGamesItemView>()) {
            view->Init(item);
        }
    }
}

// Children without an item view are skipped. The pointers are good only until the next Init, which
// destroys the views.
std::vector<MoreGamesItemView*> MoreGamesScreen::Items() const {
    std::vector<MoreGamesItemView*> items;
    if (const Engine::SceneObject* container = moreGamesContainer.Get()) {
        for (size_t i = 0; i < container->ChildCount(); ++i) {
            if (auto* view = container->Child(i)->GetComponent<MoreGamesItemView>()) {
                items.push_back(view);
            }
        }
    }
    return items;
}

// Init reads the current application data, so the refreshed record must be in place before this is
// called.
void RefillMoreGames() {
    if (MoreGamesScreen* page = MoreGamesScreen::Instance()) {
        page->Init();
    } else {
        Log::Warning("More games: no page to refill");
    }
}

}  // namespace Orvanta::Screens

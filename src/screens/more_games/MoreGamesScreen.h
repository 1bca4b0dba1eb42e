#pragma once
// The more-games page (tab "news"): the other games or news items the server lists in the application
// data's "screens"."news" section, each with a cover, a title, a description, a state line and one server
// button.
//
// The page title may be a dictionary key. Init rebuilds the whole list from the current record: the items of
// the previous build are removed, never merged. The start-up flow builds it once the interface is loaded and
// a "refresh" callback rebuilds it (RefillMoreGames). A cover whose file name matches a packaged story
// picture shows that picture and fetches nothing; any other cover is fetched through the picture cache, and
// one that cannot be fetched leaves the cover empty while the texts and the button still show. A late
// download for an item that a rebuild removed is dropped.
//
// A page of the screen stack: Index 1, AutoSlide, open and close animations, tab bar shown. One instance,
// registered when created; it stays hidden until the stack shows it. Main thread only.

#include <string>
#include <vector>

#include "app/AppData.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "ui/CustomCanvasSceneObject.h"
#include "ui/DynamicButtons.h"

namespace Orvanta::Screens {

// One entry of the page, made from the page's item template.
class MoreGamesItemView : public Engine::Cloneable<MoreGamesItemView> {
public:
    Engine::Handle<Engine::Text> txtTitle;
    Engine::Handle<Engine::Text> txtDescription;
    Engine::Handle<Engine::Text> txtState;
    Engine::Handle<Engine::Image> coverImage;  // with an aspect-ratio fitter
    Engine::Handle<UI::DynamicButtonView> buttonView;

    void Init(const AppData::MoreGamesItem& item);

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        visit(txtTitle);
        visit(txtDescription);
        visit(txtState);
        visit(coverImage);
        visit(buttonView);
    }
};

class MoreGamesScreen : public Engine::Cloneable<MoreGamesScreen, UI::CustomCanvasSceneObject> {
public:
    Engine::Handle<Engine::Text> txtTitle;
    Engine::Handle<Engine::SceneObject> itemTemplate;  // inactive; holds a MoreGamesItemView
    Engine::Handle<Engine::SceneObject> moreGamesContainer;

    static MoreGamesScreen* Instance() { return UI::ScreenInstance<MoreGamesScreen>::Instance(); }

    bool HasOpenAnim() const override { return true; }
    bool HasCloseAnim() const override { return true; }
    UI::AnimationStyle AnimateStyle() const override { return UI::AnimationStyle::AutoSlide; }
    int Index() const override { return 1; }
    bool HasBottomBar() const override { return true; }

    // Rebuilds the page from the application data's "news" section (an empty page when there is none).
    void Init();
    // The item views of the current build, in server order.
    std::vector<MoreGamesItemView*> Items() const;

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        CustomCanvasSceneObject::VisitReferences(visit);
        visit(txtTitle);
        visit(itemTemplate);
        visit(moreGamesContainer);
    }

protected:
    void Awake() override;
};

// Rebuilds the more-games page after a refresh of the application data (nothing when there is no page).
void RefillMoreGames();

// The layout of the page, relative to the assets folder.
inline constexpr const char* MORE_GAMES_LAYOUT = "layouts/screens/news_page.json";

}  // namespace Orvanta::Screens

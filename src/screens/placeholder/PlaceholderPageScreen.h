#pragma once
// A page of the tab bar whose screen is not part of this version yet ("news", "settings"): the page's
// localized title and a line saying that the page is not available yet. Its place in the page order and
// its title key come from the layout, so one class serves every such page (it is not a single instance).
//
// A page of the screen stack: AutoSlide, open and close animations, tab bar shown and left alone.

#include <string>
#include <vector>

#include "engine/ui/Text.h"
#include "ui/CustomCanvasSceneObject.h"

namespace Orvanta::Screens {

class PlaceholderPageScreen : public Engine::Cloneable<PlaceholderPageScreen, UI::CustomCanvasSceneObject> {
public:
    static constexpr const char* NOT_READY_KEY = "PAGE_NOT_READY";

    int pageIndex = 0;
    std::string titleKey;
    Engine::Handle<Engine::Text> txtTitle;
    Engine::Handle<Engine::Text> txtMessage;

    bool HasOpenAnim() const override { return true; }
    bool HasCloseAnim() const override { return true; }
    UI::AnimationStyle AnimateStyle() const override { return UI::AnimationStyle::AutoSlide; }
    int Index() const override { return pageIndex; }
    bool HasBottomBar() const override { return true; }
    // Like the pages they stand in for, they show the bar (DontAffectBars stays false).

    // Puts the texts of the current language on the page.
    void Fill();
    void OnScreenInit(const std::vector<std::string>& parameters) override;

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        CustomCanvasSceneObject::VisitReferences(visit);
        visit(txtTitle);
        visit(txtMessage);
    }

protected:
    // Stays hidden until the stack shows it.
    void Awake() override;
};

}  // namespace Orvanta::Screens

/*
 * Gives a tab page without a screen of its own its two localized texts; they are set anew at each
 * screen initialisation, before the base class runs, and Awake hides the object.
 */
#include "screens/placeholder/PlaceholderPageScreen.h"

#include "ui/UiServices.h"

namespace Orvanta::Screens {

void PlaceholderPageScreen::Awake() {
    GetSceneObject().SetActive(false);
}

void PlaceholderPageScreen::Fill() {
    if (Engine::Text* title = txtTitle.Get()) {
        title->SetText(UI::Localize(titleKey));
    }
    if (Engine::Text* message = txtMessage.Get()) {
        message->SetText(UI::Localize(NOT_READY_KEY));
    }
}

void PlaceholderPageScreen::OnScreenInit(const std::vector<std::string>& parameters) {
    Fill();
    CustomCanvasSceneObject::OnScreenInit(parameters);
}

}  // namespace Orvanta::Screens

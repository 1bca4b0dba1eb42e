/*
 * Fills the message panel from one callback and asks for it to be shown as a modal, giving the
 * button items to the two controls by position.
 */
#include "screens/callbacks/CallbackPanelMessageScreen.h"

#include "json/Log.h"

namespace Orvanta::Screens {

bool CallbackPanelMessageScreen::ShowMessage(const Api::Callback& shown) {
    const UI::DynamicButtonsHelper helper(shown);
    const std::vector<UI::DynamicButtonItem>& items = helper.Buttons().items;
    // Checked before Open, so a refused callback leaves no pop-up marked open. One item is
    // refused; of three, the third is ignored.
    if (items.size() < REQUIRED_BUTTON_ITEMS) {
        Log::Error("Message panel: the callback carries {} button items, {} are needed", items.size(),
                   REQUIRED_BUTTON_ITEMS);
        return false;
    }
    Open(shown);
    const CallbackData data = ReadCallbackData(shown);
    ShowPicture(image, data.image, false);
    SetLabel(txtTitle, data.title);
    SetLabel(txtSubTitle, data.subtitle);
    SetLabel(txtMessage, data.message);
    if (UI::DynamicButtonView* leave = btnLeave.Get()) {
        leave->Customize(items[0].actions, "", std::nullopt);
    }
    if (UI::DynamicButtonView* read = btnRead.Get()) {
        read->Customize(items[1].actions, items[1].title.value_or(""), std::nullopt);
    }
    PushModal();
    return true;
}

}  // namespace Orvanta::Screens

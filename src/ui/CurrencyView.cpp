/*
 * Keeps a Text showing the current user's SoftCurrency by refreshing on OnCurrencyAmountUpdated
 * from Awake until OnDestroy removes the listener.
 */
#include "ui/CurrencyView.h"

#include <string>

#include "app/UserProfile.h"
#include "ui/UiServices.h"

namespace Orvanta::UI {

// listener_ stays 0 in the copy, since the id belongs to the source's subscription; the copy
// subscribes in its own Awake.
CurrencyView::CurrencyView(const CurrencyView& other)
    : Cloneable(other), currencyType(other.currencyType), txtCurrency(other.txtCurrency) {}

void CurrencyView::Awake() {
    Engine::Handle<CurrencyView> self = this;
    listener_ = ActionEvents::OnCurrencyAmountUpdated.Add([self] {
        if (self) {
            self->Refresh();
        }
    });
}

void CurrencyView::OnDestroy() {
    if (listener_ != 0) {
        ActionEvents::OnCurrencyAmountUpdated.Remove(listener_);
    }
}

void CurrencyView::Refresh() {
    auto& currentUser = Services().currentUser;
    const UserProfile* user = currentUser ? currentUser() : nullptr;
    // Without a user the Text keeps its earlier content.
    if (!user) {
        return;
    }
    Engine::Text* text = txtCurrency.Get();
    if (!text) {
        text = GetComponent<Engine::Text>();
    }
    if (text) {
        text->SetText(std::to_string(user->SoftCurrency));
    }
}

}  // namespace Orvanta::UI

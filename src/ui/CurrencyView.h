#pragma once
// The soft-currency counter: shows the player's soft balance as a decimal number whenever the balance
// changes and whenever it becomes active (whatever its `currencyType` says). Shows nothing until a player
// exists.

#include "app/ActionEvents.h"
#include "app/CurrencyType.h"
#include "engine/Component.h"
#include "engine/ui/Text.h"

namespace Orvanta::UI {

class CurrencyView : public Engine::Cloneable<CurrencyView> {
public:
    CurrencyType currencyType = CurrencyType::SOFT;
    Engine::Handle<Engine::Text> txtCurrency;  // the Text on this object when not set

    CurrencyView() = default;
    CurrencyView(const CurrencyView& other);

    void Refresh();

    void VisitReferences(Engine::ReferenceVisitor& visit) override { visit(txtCurrency); }

protected:
    void Awake() override;
    void OnEnable() override { Refresh(); }
    void OnDestroy() override;

private:
    ActionEvent::ListenerId listener_ = 0;
};

}  // namespace Orvanta::UI

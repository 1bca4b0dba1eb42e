#pragma once

namespace Orvanta {

// The two balances of a player: `SoftCurrency` and `HardCurrency` of the profile.
enum class CurrencyType { SOFT = 0, HARD = 1 };

}  // namespace Orvanta

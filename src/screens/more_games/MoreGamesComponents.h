#pragma once
// Makes the more-games page, its item view, the privacy pop-up and the locked panel known to layout files.

namespace Orvanta::Screens {

void RegisterMoreGamesComponents();

}  // namespace Orvanta::Screens

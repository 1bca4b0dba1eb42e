#pragma once
// Makes the offer pop-up and its reward items known to layout files. Idempotent.

namespace Orvanta::Screens {

void RegisterRewardComponents();

}  // namespace Orvanta::Screens

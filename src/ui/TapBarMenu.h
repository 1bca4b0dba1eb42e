#pragma once
// The server-described tab bar. (Being built.)

namespace Orvanta::UI {

// Makes the tab-bar components known to layout files. Idempotent.
void RegisterTabBarComponents();

}  // namespace Orvanta::UI

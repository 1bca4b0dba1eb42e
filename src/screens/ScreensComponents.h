#pragma once
// Makes the screens of this module available to layout files under their class names. Call once at
// start-up, before the layouts that use them are loaded.

namespace Orvanta::Screens {

void RegisterScreenComponents();

}  // namespace Orvanta::Screens

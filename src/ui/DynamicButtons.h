#pragma once
// Server-described buttons and the actions they carry out. (Being built.)

namespace Orvanta::UI {

// Makes the dynamic-button components known to layout files. Idempotent.
void RegisterDynamicButtonComponents();

}  // namespace Orvanta::UI

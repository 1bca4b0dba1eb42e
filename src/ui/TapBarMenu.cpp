#include "ui/TapBarMenu.h"

namespace Orvanta::UI {

void RegisterTabBarComponents() {}

}  // namespace Orvanta::UI

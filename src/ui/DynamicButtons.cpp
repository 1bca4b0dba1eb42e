#include "ui/DynamicButtons.h"

namespace Orvanta::UI {

void RegisterDynamicButtonComponents() {}

}  // namespace Orvanta::UI

#pragma once
// Registers the components of the advertising layouts (the cross-promotion overlay, the ads test page and
// the desktop SDK's test adverts) with the layout loader. Their layouts also use the UI framework's
// components (RegisterUiComponents). Idempotent; call before loading those layouts.

namespace Orvanta::Services {

void RegisterAdsComponents();

}  // namespace Orvanta::Services

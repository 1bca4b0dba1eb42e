#pragma once
// Keeps a full-screen element clear of the banner advert: while a banner covers the bottom of the screen the
// element's bottom edge rises by the banner's height, and comes back down when the banner goes. Put it on an
// element stretched over its parent (the story screen's views), so the lines, sheets and buttons of a
// chapter are never under the banner.

#include "engine/Component.h"

namespace Orvanta::Services {

class BannerInset final : public Engine::Cloneable<BannerInset> {
public:
    // The inset applied last (reference units).
    float Inset() const { return inset_; }

protected:
    void Update() override;

private:
    float inset_ = 0;
};

}  // namespace Orvanta::Services

#pragma once
// Pictures from server addresses for the more-games items and the locked panel: the packaged story picture
// of the same file name when there is one, else the picture cache. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "engine/Object.h"
#include "engine/ui/Graphic.h"

namespace Orvanta::Screens {

using PutPicture = std::function<void(Engine::Image& image, std::shared_ptr<Engine::Sprite> sprite)>;

// Puts the picture at `url` into `image` through `put`: at once when `packagedFirst` and a packaged story
// picture has the address's file name; otherwise once the cache has fetched it, unless `image` is gone by
// then. A failed fetch, or a blank address, leaves the image as it is.
void ShowPicture(Engine::Image& image, const std::string& url, bool packagedFirst, PutPicture put);
// `sprite` into `image`, and the image's aspect-ratio fitter (if any) set to the picture's width / height.
void PutWithAspect(Engine::Image& image, std::shared_ptr<Engine::Sprite> sprite);

}  // namespace Orvanta::Screens

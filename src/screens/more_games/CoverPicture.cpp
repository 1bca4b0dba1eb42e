/*
 * Finds a picture for an image, either among the packaged story pictures or by fetching it into
 * the picture cache and loading it from there. Both paths hand the sprite to the caller's put
 * function, which decides how it is placed.
 */
#include "screens/more_games/CoverPicture.h"

#include "content/Utils.h"
#include "engine/ui/LayoutGroup.h"
#include "story_views/bubbles/BubbleSupport.h"
#include "story_views/framework/AbstractStoryView.h"  // completes the story views the bubbles refer to
#include "story_views/title/ChapterTitleCanvas.h"

namespace Orvanta::Screens {

void PutWithAspect(Engine::Image& image, std::shared_ptr<Engine::Sprite> sprite) {
    auto* fitter = image.GetComponent<Engine::AspectRatioFitter>();
    // A zero height would divide by zero, so the ratio then stays as it was. A 600 by 300 picture
    // gives 2.0. The size is read before the sprite is moved away below.
    if (fitter != nullptr && sprite != nullptr && sprite->Height() > 0) {
        fitter->SetAspectRatio(static_cast<float>(sprite->Width()) / static_cast<float>(sprite->Height()));
    }
    image.SetSprite(std::move(sprite));
}

void ShowPicture(Engine::Image& image, const std::string& url, bool packagedFirst, PutPicture put) {
    if (packagedFirst) {
        const std::string packagedName =
            std::string(Story::ChapterTitleCanvas::BUILT_IN_COVERS) + Helpers::Utils::FetchImageName(url);
        const auto& lookUp = Story::ChapterTitleCanvas::Connections().builtInCover;
        // With no lookup connected, or no match, control falls through to the fetch.
        if (std::shared_ptr<Engine::Sprite> packaged = lookUp ? lookUp(packagedName) : nullptr) {
            put(image, std::move(packaged));
            return;
        }
    }
    if (url.empty()) {
        return;
    }
    Engine::Handle<Engine::Image> target(&image);
    Story::Pictures().Fetch(url, [target, url, put = std::move(put)](bool success) {
        Engine::Image* shown = target.Get();
        if (shown == nullptr || !success) {
            return;
        }
        std::shared_ptr<Engine::Sprite> sprite = Story::Pictures().Load(url);
        // A fetch can succeed and still load as a blank picture; the image then keeps what it had.
        if (!Story::IsBlankPicture(sprite.get())) {
            put(*shown, std::move(sprite));
        }
    });
}

}  // namespace Orvanta::Screens

/*
 * Fills the locked panel's background and texts, skipping any element the layout left unset.
 */
#include "screens/more_games/LockedScreen.h"

#include "screens/more_games/CoverPicture.h"

namespace Orvanta::Screens {

void LockedScreen::Init(const std::string& bg, const std::string& heading, const std::string& description) {
    if (Engine::Image* image = background.Get()) {
        // Packaged pictures are not tried here, and the sprite is set without touching the aspect
        // ratio.
        ShowPicture(*image, bg, false, [](Engine::Image& shown, std::shared_ptr<Engine::Sprite> sprite) {
            shown.SetSprite(std::move(sprite));
        });
    }
    if (Engine::Text* text = headingText.Get()) {
        text->SetText(heading);
    }
    if (Engine::Text* text = descriptionText.Get()) {
        text->SetText(description);
    }
}

void LockedScreen::SetImage(const std::string& path) {
    if (Engine::Image* image = background.Get()) {
        // Nothing is loaded here: the earlier sprite is dropped and the image is left with the
        // packaged picture's name.
        image->SetSprite(nullptr);
        image->spriteName = path;
    }
}

}  // namespace Orvanta::Screens

#include "services/social/RatingQuestion.h"

#include <string>

#include "json/Log.h"
#include "ui/MessageBoxScreen.h"
#include "ui/UiServices.h"

namespace Orvanta::Services {

namespace {

// The localized text of `key`, or `fallback` while the dictionary does not have it (it answers the key).
std::string TextOr(const char* key, const char* fallback) {
    std::string text = UI::Localize(key);
    return text.empty() || text == key ? std::string(fallback) : text;
}

}  // namespace

RatingQuestion MessageBoxRatingQuestion() {
    return [](std::function<void(bool)> answer) {
        if (UI::MessageBoxScreen::Instance() == nullptr) {
            Log::Warning("No message box to ask for a rating with");
            answer(false);
            return;
        }
        UI::MessageBoxScreen::ShowDialogYesNo(
            TextOr(RATE_US_TITLE, "Enjoying Orvanta?"),
            TextOr(RATE_US_TEXT, "Would you rate us in the store? It helps a lot."),
            [answer = std::move(answer)](int option) { answer(option == UI::MessageBoxScreen::DIALOG_YES); });
    };
}

}  // namespace Orvanta::Services

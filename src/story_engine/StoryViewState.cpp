/*
 * Fills one step's record, moving each argument into place. The two actor methods add a list entry
 * on every call, while the bubble and background methods overwrite what an earlier call left.
 */
#include "story_engine/StoryViewState.h"

#include <utility>

namespace Orvanta::Story {

void StoryViewState::AddActor(std::optional<std::string> image, std::optional<std::string> name, int index) {
    Actor actor{std::move(image), std::move(name)};
    // With two actors, index 1 inserts between them, while -1, 2 and 5 all append, so begin() +
    // index stays inside the list.
    if (index < 0 || static_cast<size_t>(index) >= actors.size()) {
        actors.push_back(std::move(actor));
    } else {
        actors.insert(actors.begin() + index, std::move(actor));
    }
}

void StoryViewState::AddCustomizableActor(int32_t id, std::optional<std::string> name,
                                          std::vector<std::string> images) {
    customizableActors.push_back(CustomizableActor{id, std::move(name), std::move(images)});
}

void StoryViewState::AddBubble(std::optional<std::string> header, std::optional<std::string> text) {
    bubbleHeader = std::move(header);
    bubbleText = std::move(text);
}

void StoryViewState::AddBackground(std::optional<std::string> imageUrl) {
    background = Background{std::move(imageUrl)};
}

}  // namespace Orvanta::Story

#include "story_views/StoryServices.h"

namespace Orvanta::Story {

StoryServicesSet& Services() {
    static StoryServicesSet services;
    return services;
}

}  // namespace Orvanta::Story

#pragma once
// The hand-over record between the story parser and the story views: everything one step of a chapter shows,
// already resolved from the story document (texts with variables substituted, picture addresses, prices).
// The parser makes a new record for every step; views only read it. Fields are declared in the order the
// views and tools expect them (writing a record as JSON emits them in this order).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/Json.h"
#include "json/Record.h"

namespace Orvanta::Story {

struct StoryViewState {
    // How a chapter is presented (chosen from "chapter"."mode").
    enum class StoryMode : int32_t { Classic = 0, Chat = 1, SMS = 2 };

    // Presentation of one plan.
    enum class PlanMode : int32_t { Default = 0, SMS = 1, Call = 2, Black = 3 };

    // Kind of step; selects the bubble that shows it. The numbers are part of the contract.
    enum class BubbleType : int32_t {
        Me = 0,
        MeThoughts = 1,
        Narrative = 2,
        Actor = 3,
        InputDialog = 4,
        CollectionImage = 5,
        CollectionVideo = 6,
        CollectioAudio = 7,
        ChoicesNormal = 8,
        ChoicesDirections = 9,
        ChoicesInventory = 10,
        Vibrations = 11,
        Shaking = 12,
        ChoicesWear = 13,
    };

    struct Actor {
        std::optional<std::string> image;
        std::optional<std::string> name;
        bool operator==(const Actor&) const = default;
    };

    struct Background {
        std::optional<std::string> image;
        bool operator==(const Background&) const = default;
    };

    struct ChoiceBubble {
        std::optional<std::string> text;
        int32_t choice = 0;
        int32_t price = 0;
        std::optional<std::string> value;
        std::optional<std::string> file;
        bool operator==(const ChoiceBubble&) const = default;
    };

    struct ChoiceWearItem {
        int32_t id = 0;
        std::optional<std::string> variant;
        std::optional<std::string> currencyType;
        int32_t cost = 0;
        std::optional<std::string> image;
        bool operator==(const ChoiceWearItem&) const = default;
    };

    struct ChoiceWear {
        std::optional<std::string> title;
        std::vector<ChoiceWearItem> choices;
        Json::Ordered options;  // passed unchanged to the wardrobe save call; null when the category has none
        bool operator==(const ChoiceWear&) const = default;
    };

    struct CustomizableActor {
        int32_t id = 0;
        std::optional<std::string> name;
        std::vector<std::string> images;  // layer picture addresses, bottom layer first
        bool operator==(const CustomizableActor&) const = default;
    };

    PlanMode mode = PlanMode::Default;
    BubbleType bubbleType = BubbleType::Me;
    std::optional<std::string> bubbleHeader;
    std::optional<std::string> bubbleText;
    std::optional<std::string> bubbleHeaderColor;
    std::optional<std::string> emotion;
    std::optional<std::string> appearance;
    std::optional<std::vector<ChoiceBubble>> choices;
    std::vector<Actor> actors;
    std::vector<CustomizableActor> customizableActors;
    std::optional<Background> background;
    std::optional<std::string> inputLabel;
    std::optional<std::string> inputDefaultValue;
    std::optional<std::string> inputVariableName;
    std::optional<std::vector<ChoiceWear>> wearChoices;
    std::optional<std::string> collectionFile;
    std::optional<std::string> collectionToken;
    int32_t collectionPrice = 0;
    std::optional<std::vector<int32_t>> vibrations;
    std::optional<std::string> phoneTitle;
    std::optional<std::string> phoneSubtitle;
    std::optional<std::string> phoneThumbnail;
    std::optional<std::string> phoneNumber;

    // With `index` below 0 appends the actor, otherwise inserts it at `index` (clamped to the end).
    void AddActor(std::optional<std::string> image, std::optional<std::string> name, int index);
    void AddCustomizableActor(int32_t id, std::optional<std::string> name, std::vector<std::string> images);
    void AddBubble(std::optional<std::string> header, std::optional<std::string> text);
    void AddBackground(std::optional<std::string> imageUrl);

    bool operator==(const StoryViewState&) const = default;
};

ORVANTA_RECORD(StoryViewState::Actor, image, name)
ORVANTA_RECORD(StoryViewState::Background, image)
ORVANTA_RECORD(StoryViewState::ChoiceBubble, text, choice, price, value, file)
ORVANTA_RECORD(StoryViewState::ChoiceWearItem, id, variant, currencyType, cost, image)
ORVANTA_RECORD(StoryViewState::ChoiceWear, title, choices, options)
ORVANTA_RECORD(StoryViewState::CustomizableActor, id, name, images)
ORVANTA_RECORD(StoryViewState, mode, bubbleType, bubbleHeader, bubbleText, bubbleHeaderColor, emotion,
               appearance, choices, actors, customizableActors, background, inputLabel, inputDefaultValue,
               inputVariableName, wearChoices, collectionFile, collectionToken, collectionPrice, vibrations,
               phoneTitle, phoneSubtitle, phoneThumbnail, phoneNumber)

}  // namespace Orvanta::Story

/*
 * Pins down the plain record that carries one story step to the views: its default values, the
 * numbers behind its enumerations, the order actors end up in, and the exact JSON it is written
 * as. Each test builds its own StoryViewState, so nothing is shared and the order of the tests
 * does not matter. The JSON test goes through Json::Write, so a renamed, added or moved field
 * shows up there.
 */
#include <gtest/gtest.h>

#include "json/Record.h"
#include "story_engine/StoryViewState.h"

namespace Orvanta::Story {
namespace {

using BubbleType = StoryViewState::BubbleType;
using PlanMode = StoryViewState::PlanMode;

// Default and Me are the values numbered zero, so a fresh record reads as a Me bubble in the
// default plan and not as "no bubble yet". bubbleType alone can't tell an unset step from a real
// Me step.
TEST(StoryViewState, NewRecordIsEmptyWithValueZeroEnumerations) {
    StoryViewState state;
    EXPECT_EQ(state.mode, PlanMode::Default);
    EXPECT_EQ(state.bubbleType, BubbleType::Me);
    EXPECT_TRUE(state.actors.empty());
    EXPECT_TRUE(state.customizableActors.empty());
    EXPECT_FALSE(state.background.has_value());
    EXPECT_FALSE(state.choices.has_value());
    EXPECT_EQ(state.collectionPrice, 0);
}

// These numbers are written to JSON as they are, so a value inserted in the middle of an
// enumeration would shift the ones after it and change what stored numbers mean. Late values are
// checked because they move first: one more entry before ChoicesWear would turn its 13 into 14.
TEST(StoryViewState, EnumerationNumbersAreTheContract) {
    EXPECT_EQ(static_cast<int>(StoryViewState::StoryMode::SMS), 2);
    EXPECT_EQ(static_cast<int>(PlanMode::Black), 3);
    EXPECT_EQ(static_cast<int>(BubbleType::CollectioAudio), 7);
    EXPECT_EQ(static_cast<int>(BubbleType::ChoicesInventory), 10);
    EXPECT_EQ(static_cast<int>(BubbleType::ChoicesWear), 13);
}

// A negative index appends, and an index inside the list pushes the actors from there on back. A
// and B are appended, C at 0 makes the list C, A, B, and D at 99 lies beyond its size of 3 and
// goes last.
TEST(StoryViewState, AddActorAppendsBelowZeroAndInsertsAtAnIndex) {
    StoryViewState state;
    state.AddActor("a.png", "A", -1);
    state.AddActor("b.png", "B", -1);
    state.AddActor("c.png", "C", 0);
    state.AddActor("d.png", "D", 99);  // past the end: appended
    ASSERT_EQ(state.actors.size(), 4u);
    EXPECT_EQ(state.actors[0].name, "C");
    EXPECT_EQ(state.actors[1].name, "A");
    EXPECT_EQ(state.actors[2].name, "B");
    EXPECT_EQ(state.actors[3].name, "D");
}

// An absent value is written as null and not left out, so a reader finds the same keys in a nearly
// empty record as in a full one.
TEST(StoryViewState, WritesEveryFieldInOrderWithAbsentValuesAsNull) {
    StoryViewState state;
    state.AddBubble("Max", "Hi");
    state.AddBackground("bg.png");
    state.AddCustomizableActor(4, "Leo", {"suit.png", "face.png"});
    const auto json = Json::Write(state);
    // The vectors are compared in iteration order, so the writer has to keep the order of the
    // fields. An object sorted by key would start with "actors" and fail here.
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) {
        keys.push_back(it.key());
    }
    const std::vector<std::string> expected{"mode",
                                            "bubbleType",
                                            "bubbleHeader",
                                            "bubbleText",
                                            "bubbleHeaderColor",
                                            "emotion",
                                            "appearance",
                                            "choices",
                                            "actors",
                                            "customizableActors",
                                            "background",
                                            "inputLabel",
                                            "inputDefaultValue",
                                            "inputVariableName",
                                            "wearChoices",
                                            "collectionFile",
                                            "collectionToken",
                                            "collectionPrice",
                                            "vibrations",
                                            "phoneTitle",
                                            "phoneSubtitle",
                                            "phoneThumbnail",
                                            "phoneNumber"};
    EXPECT_EQ(keys, expected);
    // The full text also fixes the form of the values: enumerations as numbers, an empty plain
    // list as [], an unset optional list as null, and the price as 0 because it isn't optional.
    EXPECT_EQ(json.dump(),
              R"({"mode":0,"bubbleType":0,"bubbleHeader":"Max","bubbleText":"Hi","bubbleHeaderColor":null,)"
              R"("emotion":null,"appearance":null,"choices":null,"actors":[],)"
              R"("customizableActors":[{"id":4,"name":"Leo","images":["suit.png","face.png"]}],)"
              R"("background":{"image":"bg.png"},"inputLabel":null,"inputDefaultValue":null,)"
              R"("inputVariableName":null,"wearChoices":null,"collectionFile":null,"collectionToken":null,)"
              R"("collectionPrice":0,"vibrations":null,"phoneTitle":null,"phoneSubtitle":null,)"
              R"("phoneThumbnail":null,"phoneNumber":null})");
}

}  // namespace
}  // namespace Orvanta::Story

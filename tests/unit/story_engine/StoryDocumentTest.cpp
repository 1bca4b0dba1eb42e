/*
 * Checks that story text is read into an ordered JSON tree equal to the library's own parse, that
 * bad text gives an empty result with a message instead of an exception, and that a document
 * inside an envelope is taken out.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "story_engine/StoryDocument.h"

namespace Orvanta::Story {
namespace {

TEST(StoryDocument, ParseErrorsNameThePositionAndNeverThrow) {
    std::string error;
    EXPECT_FALSE(ParseJsonText("{\"a\": [1, }", &error));
    // Columns count from one: the stray closing brace is the eleventh character.
    EXPECT_NE(error.find("line 1, column 11"), std::string::npos) << error;
    // A number too large for a double is an error, not an exception.
    EXPECT_FALSE(ParseJsonText("[1e999999]", &error));
    EXPECT_NE(error.find("number overflow"), std::string::npos) << error;
    ASSERT_TRUE(ParseJsonText("{\"b\":1,\"a\":2}"));
    EXPECT_EQ(ParseJsonText("{\"b\":1,\"a\":2}")->dump(), "{\"b\":1,\"a\":2}");  // member order kept
}

TEST(StoryDocument, BuildsTheSameTreeAsTheLibraryParse) {
    const std::vector<std::string> texts{
        R"({"b": 1, "a": [true, null, -2, 18446744073709551615, 1.5, "x", {}, []], "c": {"d": {"e": "f"}}})",
        R"({"k": 1, "j": 2, "k": 3})",  // duplicate key: the last value, at the first place
        R"({"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":9,"a":10})",
        R"([[[[]]], "\u00e9", -0.0, 1e300])",
        "7",
    };
    for (const auto& text : texts) {
        auto ours = ParseJsonText(text);
        ASSERT_TRUE(ours.has_value()) << text;
        // Comparing dumps also compares member order, which matters for the duplicate key.
        EXPECT_EQ(ours->dump(), Json::Ordered::parse(text).dump()) << text;
    }
    EXPECT_FALSE(ParseJsonText(""));
    std::string error;
    // 600 levels exceed the limit of 512, while the 500 below stay within it.
    EXPECT_FALSE(ParseJsonText(std::string(600, '[') + std::string(600, ']'), &error));
    EXPECT_NE(error.find("nested deeper than 512 levels"), std::string::npos) << error;
    EXPECT_TRUE(ParseJsonText(std::string(500, '[') + std::string(500, ']')));
    EXPECT_FALSE(ParseJsonText("{} extra"));
}

TEST(StoryDocument, UnwrapsAnEnvelopePayload) {
    auto envelope = *ParseJsonText(R"({"errors":null,"payload":{"scenario":{},"chapter":{"slug":"x"}}})");
    EXPECT_EQ(UnwrapStoryDocument(envelope).dump(), R"({"scenario":{},"chapter":{"slug":"x"}})");
    // Here "scenario" already stands at the top level, so "payload" is ordinary data and the
    // document comes back unchanged.
    auto document = *ParseJsonText(R"({"scenario":{},"payload":{"other":1}})");
    EXPECT_EQ(UnwrapStoryDocument(document), document);
}

}  // namespace
}  // namespace Orvanta::Story

#include <gtest/gtest.h>

#include "story_engine/StoryDocument.h"

namespace Orvanta::Story {
namespace {

TEST(StoryDocument, ParseErrorsNameThePositionAndNeverThrow) {
    std::string error;
    EXPECT_FALSE(ParseJsonText("{\"a\": [1, }", &error));
    EXPECT_NE(error.find("line 1, column 11"), std::string::npos) << error;
    // A number too large for a double is an error, not an exception.
    EXPECT_FALSE(ParseJsonText("[1e999999]", &error));
    EXPECT_NE(error.find("number overflow"), std::string::npos) << error;
    ASSERT_TRUE(ParseJsonText("{\"b\":1,\"a\":2}"));
    EXPECT_EQ(ParseJsonText("{\"b\":1,\"a\":2}")->dump(), "{\"b\":1,\"a\":2}");  // member order kept
}

TEST(StoryDocument, UnwrapsAnEnvelopePayload) {
    auto envelope = *ParseJsonText(R"({"errors":null,"payload":{"scenario":{},"chapter":{"slug":"x"}}})");
    EXPECT_EQ(UnwrapStoryDocument(envelope).dump(), R"({"scenario":{},"chapter":{"slug":"x"}})");
    auto document = *ParseJsonText(R"({"scenario":{},"payload":{"other":1}})");
    EXPECT_EQ(UnwrapStoryDocument(document), document);
}

}  // namespace
}  // namespace Orvanta::Story

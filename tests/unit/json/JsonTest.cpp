/*
 * Checks the tolerant side of the JSON layer: the Read functions turn loosely typed fields into
 * int, text or bool, and fall back when a field is missing or unusable. The parse tests cover the
 * strict side, where bad syntax, overflowing numbers, excess nesting and trailing bytes give an
 * empty result and a message. Most parse cases run for both Value and Ordered, since the two must
 * agree.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/Json.h"

namespace Orvanta::Json {
namespace {

TEST(JsonLenient, IntegersFromNumbersAndNumericText) {
    struct Case {
        const char* value;
        int expected;
    };
    // Fractions are dropped, so 2.9 gives 2. Text may have blanks around it but must be numeric to
    // its end: "12x" gives 0, not 12. A whole number too large for int stops at 2147483647, while
    // 1e300 gives 0.
    const Case cases[] = {
        {R"(12)", 12},   {R"("12")", 12}, {R"(" 7 ")", 7}, {R"("-3")", -3},
        {R"(2.9)", 2},   {R"("4.5")", 4}, {R"("abc")", 0}, {R"(null)", 0},
        {R"([])", 0},    {R"({})", 0},    {R"("")", 0},    {R"(true)", 0},
        {R"("12x")", 0}, {R"(1e300)", 0}, {R"("+5")", 5},  {R"(99999999999)", 2147483647},
    };
    for (const auto& c : cases) {
        Value object = {{"n", Value::parse(c.value)}};
        EXPECT_EQ(ReadInt(object, "n"), c.expected) << c.value;
    }
    EXPECT_EQ(ReadInt(Value::object(), "n", 9), 9);
    EXPECT_EQ(ReadInt(Value::array(), "n"), 0) << "not an object";
}

// Numbers and booleans are turned into text, but null and arrays count as having none, just like a
// missing key.
TEST(JsonLenient, TextFromTextOrNumber) {
    Ordered object = Ordered::parse(R"({"a":"x","b":12,"c":1.5,"d":null,"e":[1],"f":true})");
    EXPECT_EQ(ReadText(object, "a"), "x");
    EXPECT_EQ(ReadText(object, "b"), "12");
    EXPECT_EQ(ReadText(object, "c"), "1.5");
    EXPECT_EQ(ReadText(object, "d"), std::nullopt);
    EXPECT_EQ(ReadText(object, "e"), std::nullopt);
    EXPECT_EQ(ReadText(object, "f"), "true");
    EXPECT_EQ(ReadText(object, "missing"), std::nullopt);
    EXPECT_EQ(ReadTextOr(object, "missing", "dflt"), "dflt");
}

// Text is true for "true" in either case shown or for "1"; other words such as "yes" are false, as
// is a missing key.
TEST(JsonLenient, BoolFromBoolNumberOrText) {
    Value object =
        Value::parse(R"({"a":true,"b":1,"c":0,"d":"true","e":"TRUE","f":"false","g":"1","h":"yes"})");
    EXPECT_TRUE(ReadBool(object, "a"));
    EXPECT_TRUE(ReadBool(object, "b"));
    EXPECT_FALSE(ReadBool(object, "c"));
    EXPECT_TRUE(ReadBool(object, "d"));
    EXPECT_TRUE(ReadBool(object, "e"));
    EXPECT_FALSE(ReadBool(object, "f"));
    EXPECT_TRUE(ReadBool(object, "g"));
    EXPECT_FALSE(ReadBool(object, "h"));
    EXPECT_FALSE(ReadBool(object, "missing"));
}

TEST(JsonLenient, ParseReportsPosition) {
    std::string error;
    EXPECT_FALSE(Parse(R"({"a": })", &error));
    // Columns count from 1, and the seventh character is the closing brace found where a value was
    // expected.
    EXPECT_NE(error.find("line 1, column 7"), std::string::npos) << error;
    EXPECT_TRUE(Parse<Ordered>(R"({"a": 1})"));
    EXPECT_FALSE(Parse(R"({"a": 1e999999})", &error)) << "a number out of range is an error, not a throw";
    EXPECT_FALSE(error.empty());
}

// Out-of-range numbers are reported by the parser with another exception type; Parse must not let it out.
TEST(JsonLenient, ParseRefusesNumbersBeyondDouble) {
    for (const char* text : {R"({"a": 1e400})", "[-1e999]", "9999999999999999999999991e400"}) {
        std::string error;
        EXPECT_FALSE(Parse(text, &error)) << text;
        EXPECT_NE(error.find("number overflow"), std::string::npos) << error;
        EXPECT_FALSE(Parse<Ordered>(text)) << text;
    }
}

// Deep documents are refused before they are built: every copy, comparison or write of one would recurse
// once per level. Brackets inside strings are text, not nesting.
TEST(JsonLenient, ParseRefusesNestingBeyondTheLimit) {
    // Any brackets in the inner text add to the depth: 511 arrays around one object make 512
    // levels, which is still accepted.
    auto nested = [](size_t depth, const std::string& inner = "") {
        return std::string(depth, '[') + inner + std::string(depth, ']');
    };
    struct Case {
        std::string text;
        bool accepted;
    };
    // The string cases test where text ends. An escaped quote does not close it, but a quote after
    // an escaped backslash does. In the last case the brackets after such a quote count again, and
    // with the outer object they make 513 levels.
    const Case cases[] = {
        {nested(kMaxParseDepth), true},
        {nested(kMaxParseDepth - 1, R"({"a":1})"), true},
        {nested(kMaxParseDepth + 1), false},
        {nested(200000), false},
        {R"(["[[[[)" + std::string(2000, '{') + R"("])", true},
        {R"(["\"[[[[)" + std::string(2000, '[') + R"(\\"])", true},
        {R"({"a":")" + std::string(600, '[') + R"(\\",)" + R"("b":)" + nested(kMaxParseDepth) + "}", false},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(Parse(c.text, &error).has_value(), c.accepted) << c.text.substr(0, 40) << " " << error;
        EXPECT_EQ(Parse<Ordered>(c.text).has_value(), c.accepted) << c.text.substr(0, 40);
        if (!c.accepted) {
            // The limit is spelled out in this message, so a change to kMaxParseDepth needs a
            // change here too.
            EXPECT_NE(error.find("nested deeper than 512 levels"), std::string::npos) << error;
        }
    }
}

// A document is the whole text: after one complete value only whitespace may follow. The parser underneath
// takes a NUL byte for the end of the input, so "123" followed by NUL and anything at all would read as 123.
TEST(JsonLenient, EveryParserConsumesTheWholeText) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        bool accepted;
    };
    // The s suffix keeps the bytes from the NUL on. Without it "123\0" would become plain "123"
    // and be accepted.
    const Case cases[] = {
        {"123\0"s, false},
        {"123\0\0"s, false},  // the suite's multidigit number then 00
        {"\"x\"\0garbage"s, false},
        {"{\"a\":1}\0{\"b\":2}"s, false},
        {"[1,2]\0"s, false},
        {"\0"s, false},
        {"\0[1]"s, false},
        {"[1\0]"s, false},
        {"123 456", false},
        {"{}{}", false},
        {"[1] [2]", false},
        {"\"x\" x", false},
        {"true,", false},
        {"null]", false},
        {"1 \xEF\xBB\xBF", false},
        {"[1]\x1A", false},
        {"123", true},
        {"123 \t\r\n", true},
        {" \n{\"a\":[1,2]}\n\n", true},
        {"\"a\\u0000b\"", true},  // an escaped NUL inside text is text
    };
    for (const Case& c : cases) {
        // The printed form shows NUL and control bytes as escapes, so a failing case can be
        // recognised.
        const std::string shown = testing::PrintToString(c.text);
        std::string error;
        EXPECT_EQ(Parse(c.text, &error).has_value(), c.accepted) << shown;
        EXPECT_EQ(c.accepted, error.empty()) << shown << " " << error;
        EXPECT_EQ(Parse<Ordered>(c.text).has_value(), c.accepted) << shown;
        // A message left over from Parse would satisfy the check below even if ParseOrdered wrote
        // none.
        error.clear();
        EXPECT_EQ(ParseOrdered(c.text, &error).has_value(), c.accepted) << shown;
        EXPECT_EQ(c.accepted, error.empty()) << shown << " " << error;
        EXPECT_EQ(ParseOrdered(c.text).has_value(), c.accepted) << shown;
    }
}

}  // namespace
}  // namespace Orvanta::Json

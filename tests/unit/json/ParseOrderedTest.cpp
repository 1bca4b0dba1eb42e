#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "json/Json.h"

namespace Orvanta::Json {
namespace {

// Every array of more than one element read in pieces on threads, whatever the document's size.
constexpr LoadSplit kEveryArraySplit{.from = 0, .pieceBytes = 1, .threads = 4};

// The same value, node for node, with the same stored type at each (== alone takes 5u and 5 as equal).
::testing::AssertionResult SameTree(const Ordered& ours, const Ordered& theirs,
                                    const std::string& path = "$") {
    if (ours.type() != theirs.type()) {
        return ::testing::AssertionFailure()
               << path << ": type " << ours.type_name() << " vs " << theirs.type_name() << " (" << ours.dump()
               << " vs " << theirs.dump() << ")";
    }
    if (ours.is_array()) {
        if (ours.size() != theirs.size()) {
            return ::testing::AssertionFailure()
                   << path << ": size " << ours.size() << " vs " << theirs.size();
        }
        for (size_t i = 0; i < ours.size(); ++i) {
            auto r = SameTree(ours[i], theirs[i], path + "[" + std::to_string(i) + "]");
            if (!r) {
                return r;
            }
        }
    } else if (ours.is_object()) {
        if (ours.size() != theirs.size()) {
            return ::testing::AssertionFailure()
                   << path << ": size " << ours.size() << " vs " << theirs.size();
        }
        for (auto a = ours.begin(), b = theirs.begin(); a != ours.end(); ++a, ++b) {
            if (a.key() != b.key()) {
                return ::testing::AssertionFailure() << path << ": key " << a.key() << " vs " << b.key();
            }
            auto r = SameTree(*a, *b, path + "." + a.key());
            if (!r) {
                return r;
            }
        }
    } else if (ours != theirs || ours.dump() != theirs.dump()) {
        return ::testing::AssertionFailure() << path << ": " << ours.dump() << " vs " << theirs.dump();
    }
    return ::testing::AssertionSuccess();
}

// ParseOrdered ends as the library's own parse ends: the same verdict, the same tree and, for a parse error,
// the same message.
::testing::AssertionResult EndsAsTheLibraryEndsIt(const std::string& text) {
    std::optional<Ordered> library;
    std::string libraryError;
    try {
        library = Ordered::parse(text);
    } catch (const nlohmann::json::exception& e) {
        libraryError = e.what();
    }
    std::string error;
    const std::optional<Ordered> ours = ParseOrdered(text, &error);
    if (ours.has_value() != library.has_value()) {
        return ::testing::AssertionFailure()
               << testing::PrintToString(text) << (ours ? " accepted" : " refused: " + error);
    }
    if (ours) {
        return SameTree(*ours, *library) << " in " << testing::PrintToString(text);
    }
    if (libraryError.find("parse_error") != std::string::npos && error != libraryError) {
        return ::testing::AssertionFailure()
               << testing::PrintToString(text) << ": " << error << " instead of " << libraryError;
    }
    return ::testing::AssertionSuccess();
}

TEST(ParseOrdered, BuildsWhatTheLibraryParseBuilds) {
    const std::vector<std::string> texts{
        R"({"b": 1, "a": [true, false, null, "x", {}, []], "c": {"d": {"e": {"f": [[[]]]}}}})",
        // Integers: unsigned unless written with a minus; the 64-bit edges; beyond them a double.
        "[0, 1, 5, -1, -0, 9223372036854775807, 9223372036854775808, -9223372036854775808]",
        "[18446744073709551615, 18446744073709551616, -9223372036854775809, 123456789012345678901234567890]",
        // Floats, negative zero written as a float, exponents, the smallest and largest doubles.
        ("[1.5, -2.25, 0.1, -0.0, 0.0, 1e2, 1E-2, -1e+300, 2.2250738585072014e-308, 4.9e-324, "
         "1.7976931348623157e308]"),
        "[1e-400, 0.30000000000000004, 3.141592653589793238462643383279]",
        // Escapes and unicode: every short escape, \u forms, a surrogate pair, raw multi-byte text.
        R"(["\"\\\/\b\f\n\r\t", "\u0000\u001f\u00e9\u20ac", "\ud83d\ude00", "héllo wörld 日本 😀", ""])",
        // Repeated keys: the last value, at the place of the first, in small and large objects.
        R"({"k": 1, "j": 2, "k": {"x": 3}})",
        R"({"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":9,"a":10,"j":[1],"b":"z"})",
        R"({"a":{"q":1,"q":2},"a":{"r":3}})",
        R"({"": 1, "\u0041": 2, "A": 3})",  // an escaped name repeats a plain one
        // Empty containers, scalars at the top, surrounding white space, a leading byte-order mark.
        "{}",
        "[]",
        "[{}, [], {\"a\": []}]",
        "7",
        "-3",
        "\"text\"",
        "null",
        "true",
        " \t\r\n[1] \n",
        "\xEF\xBB\xBF{\"bom\": 1}",
        // Number spellings at their edges: zero forms, exponents without a fraction, upper-case hex digits.
        "[-0, 0e0, -0.0e-0, 0.5E+2, 1E2, 10, -10, 1844674407370955161, -922337203685477580]",
        R"({"\u00E9\u00e9": "\u00C9", "\ud83d\ude00k": ["\ud83d\ude00", "a\u0000b"]})",
        // Blanks wherever the grammar allows them.
        " { \"a\" : [ 1 , { } , [ ] ] , \"b\" : \"c\" } ",
    };
    for (const auto& text : texts) {
        std::string error;
        auto ours = ParseOrdered(text, &error);
        ASSERT_TRUE(ours.has_value()) << text << ": " << error;
        const Ordered theirs = Ordered::parse(text);
        EXPECT_TRUE(SameTree(*ours, theirs)) << text;
        EXPECT_EQ(ours->dump(), theirs.dump()) << text;
    }
}

TEST(ParseOrdered, LargeDocumentEqualsTheLibraryParse) {
    Ordered document = Ordered::object();
    for (int i = 0; i < 3000; ++i) {
        Ordered item{
            {"id", i}, {"neg", -i}, {"f", i * 0.25}, {"s", "line " + std::to_string(i) + "\n\u00e9"}};
        item["list"] = Ordered::array({i, "x", nullptr, true, Ordered::object()});
        document["k" + std::to_string(i % 1500)] = item;  // written once, then replaced: unique keys
        document["items"].push_back(std::move(item));
    }
    const std::string text = document.dump(1);
    auto ours = ParseOrdered(text);
    ASSERT_TRUE(ours.has_value());
    EXPECT_TRUE(SameTree(*ours, Ordered::parse(text)));
}

TEST(ParseOrdered, FaultsNameTheirLineAndColumnWithoutThrowing) {
    struct Case {
        std::string text;
        std::string expected;  // part of the message
    };
    const std::vector<Case> cases{
        {"{\"a\": [1, }", "line 1, column 11"},
        {"{\n  \"a\": 1,\n  \"b\": tru\n}", "line 4, column 0"},  // the line break ends the literal
        {"", "line 1, column 1"},
        {"   ", "line 1, column 4"},
        {"{} extra", "line 1, column 4"},
        {"[1,]", "line 1, column 4"},
        {"{\"a\" 1}", "line 1, column 6"},
        {"[01]", "line 1, column 3"},
        {"[NaN]", "line 1, column 2"},
        {"[\"tab\there\"]", "line 1, column"},     // raw control character in text
        {"[\"open", "line 1, column"},             // text never closed
        {"[\"\\x\"]", "line 1, column"},           // unknown escape
        {"[\"\\ud800\"]", "line 1, column"},       // lone high surrogate
        {"[\"\\udc00\"]", "line 1, column"},       // lone low surrogate
        {"[\"\xC3\x28\"]", "line 1, column"},      // invalid UTF-8 continuation
        {"[\"\xED\xA0\x80\"]", "line 1, column"},  // an encoded surrogate is not UTF-8
        {"[\"\xF8\x88\x80\x80\x80\"]", "line 1, column"},
        {std::string("[\"a\0b\"]", 7), "line 1, column"},
        {"[1e400]", "number overflow"},
        {"[-1e99999]", "number overflow"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseOrdered(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.text << ": " << error;
        EXPECT_FALSE(ParseOrdered(c.text));  // no message wanted
    }
}

// Whatever the library refuses is refused with the library's own message, so no input the fast loader
// takes wrongly or words differently goes unnoticed.
TEST(ParseOrdered, RefusesWhatTheLibraryRefusesWithItsMessage) {
    const std::vector<std::string> texts{
        "-",
        "1.",
        ".5",
        "1e",
        "1e+",
        "+1",
        "-01",
        "00",
        "1.5x",
        "[1 2]",
        "[1",
        "{\"a\":1",
        "[1}",
        "{]",
        "{1:2}",
        "{\"a\" 1}",
        "{\"a\":1,}",
        "{,}",
        "[,1]",
        "tru",
        "nul",
        "falsey",
        "[true false]",
        "\"\\u00\"",
        "\"\\u00G0\"",
        "\"\\ud83dx\"",
        "\"\\ud83d\\u0041\"",
        "\"\\ud83d\\",
        "\"\\",
        "\"a\nb\"",
        "\xEF\xBB",
        "\xEF\xBB\xBF",
        "[\"\xE9\"]",
        "[\"\xF4\x90\x80\x80\"]",
        "[\"\xC0\xAF\"]",
        "{\"a\":1}}",
        "[]]",
        "{\"\xFF\":1}",
    };
    for (const auto& text : texts) {
        std::string library;
        try {
            const Ordered accepted = Ordered::parse(text);
            ADD_FAILURE() << text << " reads as " << accepted.dump();
        } catch (const nlohmann::json::exception& e) {
            library = e.what();
        }
        ASSERT_FALSE(library.empty()) << text;
        std::string error;
        EXPECT_FALSE(ParseOrdered(text, &error)) << text;
        EXPECT_EQ(error, library) << text;
    }
}

// Small damage to valid documents (bytes replaced, put in, taken out): the verdict, the tree and the message
// are the library's, every time. The changes follow a fixed seed, so a failure repeats.
TEST(ParseOrdered, DamagedDocumentsEndAsTheLibraryEndsThem) {
    const std::vector<std::string> seeds{
        R"({"b": 1, "a": [true, false, null, "x", {}, []], "c": {"d": {"e": [-0, 1.5e3]}}, "b": "k"})",
        "[0, -1, 9223372036854775807, 9223372036854775808, 18446744073709551616, -9223372036854775809]",
        "[1.5, -0.0, 1E-2, 2.2250738585072014e-308, 1e400, 1e-400, 123456789012345678901234567890]",
        R"(["\"\\\/\b\f\n\r\t", "\u0000\u00e9", "\ud83d\ude00", "héllo 日本 😀", ""])",
        "\xEF\xBB\xBF {\"bom\": [1, 2]} ",
    };
    const std::string bytes = "{}[]\",:\\/ubfnrt0123456789-+.eE \t\nxD\xEF\xBB\xBF\xC3\xA9\xED\xA0\x80\x01";
    std::mt19937 random(17);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same changes on every run
    for (int round = 0; round < 4000; ++round) {
        std::string text = seeds[random() % seeds.size()];
        for (uint32_t change = random() % 3; change < 3; ++change) {
            const size_t at = random() % (text.size() + 1);
            const char byte = bytes[random() % bytes.size()];
            switch (random() % 3) {
                case 0:
                    text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), byte);
                    break;
                case 1:
                    text.erase(at, 1 + random() % 3);
                    break;
                default:
                    if (at < text.size()) {
                        text[at] = byte;
                    }
            }
        }
        ASSERT_TRUE(EndsAsTheLibraryEndsIt(text));
        // Cut into pieces read on threads, the damaged array ends the same way.
        std::string error;
        const std::optional<Ordered> ours = ParseOrdered(text, &error);
        std::string splitError;
        const std::optional<Ordered> split = ParseOrdered(text, &splitError, kEveryArraySplit);
        ASSERT_EQ(split.has_value(), ours.has_value()) << testing::PrintToString(text) << ": " << splitError;
        if (split) {
            EXPECT_TRUE(SameTree(*split, *ours)) << testing::PrintToString(text);
        } else {
            EXPECT_EQ(splitError, error) << testing::PrintToString(text);
        }
    }
}

// Text is scanned several bytes at a time: a quote, an escape or a control character at every place of a
// word (and plain bytes next to the thresholds) ends as the library ends it.
TEST(ParseOrdered, TextEndsWhereTheLibraryEndsItAtEveryPlace) {
    const std::vector<std::string> marks{"\"",   "\\n",      "\\u00e9", "\x1f", "\x01", " ",
                                         "\x7f", "\xc3\xa9", "!",       "#",    "[",    "]"};
    for (size_t before = 0; before < 18; ++before) {
        for (const std::string& mark : marks) {
            EXPECT_TRUE(EndsAsTheLibraryEndsIt("[\"" + std::string(before, 'a') + mark + "bcdefghij\", 1]"));
        }
    }
}

// The largest array's elements read in pieces on other threads: the same tree as one pass builds, wherever
// the cuts fall (between elements of every kind, next to brackets, commas and quotes inside text, in an
// array nested in others, with the nesting limit counted from the document's top).
TEST(ParseOrdered, ArrayReadInPiecesOnThreadsIsTheSameTree) {
    Ordered items = Ordered::array();
    for (int i = 0; i < 200; ++i) {
        items.push_back(
            Ordered{{"id", i}, {"s", "a\"],[{\\\"x" + std::to_string(i)}, {"n", {i, -i, i * 0.5}}});
        items.push_back(i % 3 == 0 ? Ordered("],") : Ordered(i));
    }
    const std::string nested511 = std::string(511, '[') + std::string(511, ']');
    const std::vector<std::string> texts{
        Ordered{{"before", {1, 2}}, {"items", items}, {"after", "x"}}.dump(),
        Ordered{{"before", {1, 2}}, {"items", items}, {"after", "x"}}.dump(2),
        "\xEF\xBB\xBF" + items.dump(),
        "[1, 2.5, -3, 18446744073709551616, \"\\u00e9\\ud83d\\ude00\", true, false, null, {}, [], \"\"]",
        R"({"a": [{"k": 1, "k": 2, "j": 3}, {"k": [4, 5]}, 6], "a": [7, 8]})",  // a repeated key
        " [ 1 , [ 2 , 3 ] ,\n\t4 ] ",
        "[" + nested511 + "," + nested511 + "]",  // 512 levels: the limit reached, not passed
    };
    for (const std::string& text : texts) {
        const std::optional<Ordered> whole = ParseOrdered(text);
        ASSERT_TRUE(whole.has_value()) << text.substr(0, 200);
        for (unsigned threads : {2U, 3U, 7U}) {
            const std::optional<Ordered> split =
                ParseOrdered(text, nullptr, LoadSplit{.from = 0, .pieceBytes = 1, .threads = threads});
            ASSERT_TRUE(split.has_value()) << text.substr(0, 200);
            EXPECT_TRUE(SameTree(*split, *whole)) << text.substr(0, 200);
        }
    }

    // One level more inside a piece is refused as the whole document is, with the same message.
    const std::string nested512 = std::string(512, '[') + std::string(512, ']');  // one more
    std::string besideDeepest = "[";
    besideDeepest.append(nested511).append(",").append(nested512).append("]");
    std::string deeperInside = "[1,2,[3,4,";
    deeperInside.append(nested512).append("]]");
    for (const std::string& text : {besideDeepest, deeperInside}) {
        std::string whole;
        std::string split;
        EXPECT_FALSE(ParseOrdered(text, &whole));
        EXPECT_FALSE(ParseOrdered(text, &split, kEveryArraySplit));
        EXPECT_EQ(split, whole);
        EXPECT_NE(split.find("containers nested deeper than 512 levels"), std::string::npos) << split;
    }
}

TEST(ParseOrdered, NestingIsBoundedAt512Levels) {
    auto nested = [](size_t depth, char open, char close) {
        return std::string(depth, open) + std::string(depth, close);
    };
    EXPECT_TRUE(ParseOrdered(nested(512, '[', ']')));
    std::string objects;
    for (int i = 0; i < 512; ++i) {
        objects += "{\"a\":";
    }
    objects += "1" + std::string(512, '}');
    EXPECT_TRUE(ParseOrdered(objects));

    std::string error;
    EXPECT_FALSE(ParseOrdered(nested(513, '[', ']'), &error));
    EXPECT_NE(error.find("line 1, column 513: containers nested deeper than 512 levels"), std::string::npos)
        << error;
    // Far deeper input (beyond what the fast loader indexes) is refused the same way, without exhausting the
    // stack; brackets inside text do not count.
    EXPECT_FALSE(ParseOrdered("[\"[[[\",\n" + nested(100000, '[', ']') + "]", &error));
    EXPECT_NE(error.find("line 2, column 512: containers nested deeper than 512 levels"), std::string::npos)
        << error;
}

}  // namespace
}  // namespace Orvanta::Json

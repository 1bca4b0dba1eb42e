/*
 * Reads JSON into small records through Json::Read or Json::ReadText, then checks the fields and
 * the text Json::WriteText gives back. Item sits in Box both directly and inside a vector, so the
 * lenient conversions are exercised at depth too. Carrier adds a Json::Unread field, which
 * collects members no other field claims and puts them back on writing.
 */
#include <gtest/gtest.h>

#include "json/Record.h"

namespace Orvanta::Test {

enum class Kind { A = 0, B = 1 };

struct Item {
    int id = 0;
    std::string name;
};
ORVANTA_RECORD(Item, id, name)

struct Box {
    int count = 0;
    bool open = false;
    double weight = 0;
    Kind kind = Kind::A;
    std::optional<std::string> label;
    std::vector<Item> items;
    std::map<std::string, int> tags;
    Json::Value raw;
    Item main;
};
ORVANTA_RECORD(Box, count, open, weight, kind, label, items, tags, raw, main)

struct Carrier {
    int known = 0;
    Json::Unread rest;
};
ORVANTA_RECORD(Carrier, known, rest)

TEST(Record, ReadsLenientlyAndWritesInDeclaredOrder) {
    auto box = Json::Read<Box>(Json::Value::parse(R"({
        "items":[{"id":"3","name":4},{"id":5}], "count":"7", "open":"true", "weight":"2.5", "kind":1,
        "label":12, "tags":{"x":"1","y":2}, "raw":{"keep":[1,2]}, "main":{"name":"m"}, "extra":1})"));
    EXPECT_EQ(box.count, 7);
    EXPECT_TRUE(box.open);
    EXPECT_DOUBLE_EQ(box.weight, 2.5);
    EXPECT_EQ(box.kind, Kind::B);
    EXPECT_EQ(box.label, "12");
    ASSERT_EQ(box.items.size(), 2u);
    EXPECT_EQ(box.items[0].id, 3);
    EXPECT_EQ(box.items[0].name, "4");
    EXPECT_EQ(box.items[1].name, "");
    EXPECT_EQ(box.tags.at("x"), 1);
    EXPECT_EQ(box.raw["keep"][1], 2);
    EXPECT_EQ(box.main.name, "m");

    // Values come out in their field's type, not the input's: "7" is written as 7 and label 12 as
    // "12". The unclaimed "extra" is dropped because Box has no Json::Unread field, and main gains
    // "id":0 from its default.
    EXPECT_EQ(Json::WriteText(box),
              R"({"count":7,"open":true,"weight":2.5,"kind":1,"label":"12","items":[{"id":3,"name":"4"},)"
              R"({"id":5,"name":""}],"tags":{"x":1,"y":2},"raw":{"keep":[1,2]},"main":{"id":0,"name":"m"}})");
}

TEST(Record, WrongShapesReadAsDefaults) {
    const char* documents[] = {
        R"([])",
        R"("text")",
        R"(null)",
        R"({"count":{},"open":[],"items":{"a":1},"tags":[1],"label":{},"main":[],"kind":"x"})",
        R"({"items":[1,"a",null,[]]})",
    };
    for (const char* text : documents) {
        auto box = Json::Read<Box>(Json::Value::parse(text));
        EXPECT_EQ(box.count, 0) << text;
        EXPECT_FALSE(box.open) << text;
        EXPECT_EQ(box.label, std::nullopt) << text;
        EXPECT_EQ(box.kind, Kind::A) << text;
        for (const auto& item : box.items) {
            EXPECT_EQ(item.id, 0) << text;
        }
    }
    EXPECT_FALSE(Json::ReadText<Box>("{not json"));
    // The explicit length 11 covers "{}", the NUL and the 8 characters after it; without it the
    // view would stop at the NUL and hold a valid empty object.
    EXPECT_FALSE(Json::ReadText<Box>(std::string_view("{}\0{\"id\":1}", 11)));
}

TEST(Record, UnreadMembersAreCarriedThrough) {
    // Parsed as Json::Ordered so that "z" stays ahead of "a"; the expected text depends on that
    // order.
    auto carrier = Json::Read<Carrier>(Json::Ordered::parse(R"({"z":1,"known":2,"a":{"b":[true]}})"));
    EXPECT_EQ(carrier.known, 2);
    EXPECT_EQ(Json::WriteText(carrier), R"({"known":2,"z":1,"a":{"b":[true]}})");
}

// The carrier field's name is the record's own; a server member that happens to share it is still data.
TEST(Record, MemberNamedLikeTheUnreadFieldIsKept) {
    auto carrier = Json::Read<Carrier>(Json::Value::parse(R"({"known":1,"rest":{"n":3}})"));
    EXPECT_EQ(Json::WriteText(carrier), R"({"known":1,"rest":{"n":3}})");
    // A second pass must not nest "rest" one level deeper.
    auto again = Json::Read<Carrier>(Json::Value::parse(Json::WriteText(carrier)));
    EXPECT_EQ(again.rest, carrier.rest);
}

}  // namespace Orvanta::Test

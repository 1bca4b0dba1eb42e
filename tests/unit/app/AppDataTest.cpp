/*
 * Reads a join answer from JSON into typed records, and writes records back to JSON. One shared
 * answer serves two tests: the first follows the declared fields down through the nested records,
 * the second writes the payload out again and looks for members that no record declares. The
 * remaining tests cover a payload whose config lacks its app part, and the exact text of the join
 * request body.
 */
#include <gtest/gtest.h>

#include "app/AppData.h"

namespace Orvanta::AppData {
namespace {

// The types are mixed on purpose of the checks below: numbers come both bare and quoted ("id": 3,
// "hard_currency": "12"), and flags both as true and as 1. The "extra" and "newSection" members
// are the ones looked for after writing.
const char* JOIN_ANSWER = R"({
  "status": "ok", "version": "1",
  "callbacks": [{"type": "popup", "data": {"title": "Hi"}}],
  "payload": {
    "token": "tok", "user": {"id": 3, "hard_currency": "12"},
    "tapbar": {"ui": {"position": "bottom", "backgroundColorGradient": {"start": "#fff", "end": "#000"}},
               "items": [{"name": "home", "icon": {"default": {"color": "bcbcbc", "image": "h.png"},
                                                  "selected": {"color": "FF0000"}},
                          "actions": [{"type": "open", "name": "home"}], "badge": {"content": "3"},
                          "extra": {"kept": true}}]},
    "screens": {"default": {"title": "Home", "story": {"id": "8", "title": "Night Shift", "author": {"n": 1},
                                                      "chapter_id": 4, "buttons": {"items": []}}},
                "news": {"title": "More", "enable": 1, "items": [{"title": "Other"}]},
                "store": {"title": "Store", "offers": [{"name": "free", "countdown": 60,
                          "gifts": [{"id": 1, "reward": 50, "is_active": true, "timer": 3600}],
                          "videoRewards": [{"id": 2, "timer": "30"}]}]},
                "support": {"title": "Help", "locked": true, "categories": [{"id": 1, "name": "Bug", "priority": "high"}]}},
    "config": {"app": {"update": false, "localisationUpdatedAt": "2024-01-01 10:00:00", "clearCache": true},
               "localizations": [{"key": "HELLO", "value": "Bonjour"}],
               "settings": {"links": {"become_writer": "https://w"}}},
    "userAdProfile": {"ads": {"interstitial": true, "rewarded": 1, "native": false, "banner": false}},
    "newSection": [1, 2]
  }
})";

TEST(AppData, JoinAnswerReadsEveryRecord) {
    auto root = Json::Read<RootObject>(Json::Value::parse(JOIN_ANSWER));
    EXPECT_EQ(root.status, "ok");
    // Callbacks and payload are optional, so their presence is asserted before they are
    // dereferenced; a missing one ends the test instead of reading an empty optional.
    ASSERT_TRUE(root.callbacks && root.callbacks->size() == 1U);
    EXPECT_EQ((*root.callbacks)[0].type, "popup");
    ASSERT_TRUE(root.payload);
    const Payload& p = *root.payload;
    EXPECT_EQ(p.token, "tok");
    // The answer holds the text "12" here, and the reader turns it into a number.
    EXPECT_EQ(p.user->hard_currency, 12);
    const TapBarItem& item = p.tapbar->items.at(0);
    // `default` is a C++ keyword, so the field carries a trailing underscore while its JSON key
    // stays "default".
    EXPECT_EQ(item.icon->default_->color, "bcbcbc");  // "default" is the unselected look
    EXPECT_EQ(item.icon->selected->color, "FF0000");
    // Actions stay raw JSON, which is why this one is indexed by key and not through a field.
    EXPECT_EQ(item.actions.at(0)["type"], "open");
    EXPECT_EQ(p.tapbar->ui->backgroundColorGradient->end, "#000");
    EXPECT_EQ(p.screens->default_->story->id, 8);
    EXPECT_EQ(p.screens->default_->story->chapter_id, 4);
    // The answer has the number 1 here, which reads as true just like a JSON true.
    EXPECT_TRUE(p.screens->news->enable);
    // The two timers arrive differently, 3600 as a number and "30" as text, and both end up as
    // integers.
    EXPECT_EQ(p.screens->store->offers.at(0).gifts.at(0).timer, 3600);
    EXPECT_EQ(p.screens->store->offers.at(0).videoRewards.at(0).timer, 30);
    EXPECT_TRUE(p.screens->support->locked);
    EXPECT_EQ(p.config->app->localisationUpdatedAt, "2024-01-01 10:00:00");
    EXPECT_EQ(p.config->localizations.at(0).value, "Bonjour");
    EXPECT_EQ(p.config->settings->links->become_writer, "https://w");
    EXPECT_TRUE(p.userAdProfile->ads->rewarded);
}

TEST(AppData, UndeclaredMembersAreCarriedAsReceived) {
    auto root = Json::Read<RootObject>(Json::Value::parse(JOIN_ANSWER));
    Json::Ordered written = Json::Write(*root.payload);
    EXPECT_EQ(written["newSection"], Json::Ordered::parse("[1,2]"));
    EXPECT_EQ(written["tapbar"]["items"][0]["extra"]["kept"], true);
    EXPECT_EQ(written["tapbar"]["items"][0]["icon"]["default"]["image"], "h.png");
    // The C++ spelling with the underscore must not leak into the written JSON, or a reader
    // looking for "default" would miss the record.
    EXPECT_FALSE(written["tapbar"]["items"][0]["icon"].contains("default_"));
    EXPECT_EQ(written["screens"]["default"]["story"]["author"]["n"], 1);
    // The answer has no "unread" on this screen, so writing must not add one.
    EXPECT_FALSE(written["screens"]["default"].contains("unread"));
}

TEST(AppData, PayloadWithoutAppConfigHasNoDictionaryStamp) {
    auto root = Json::Read<RootObject>(Json::Value::parse(R"({"payload":{"config":{"localizations":[]}}})"));
    // The config itself is present and only its app part is missing. That part stays an empty
    // optional, so callers can tell "not sent" from a record full of defaults.
    ASSERT_TRUE(root.payload && root.payload->config);
    EXPECT_FALSE(root.payload->config->app.has_value());
}

TEST(AppData, JoinBodyAlwaysHoldsItsSixKeysInOrder) {
    InputParams p;
    p.udid = "dev-1";
    p.language_id = 2;
    p.platform = "android";
    // Three fields are never set and are still written. The whole text is compared, so key order
    // and the lack of spaces count as well.
    EXPECT_EQ(
        Json::WriteText(p),
        R"({"udid":"dev-1","language_id":2,"platform":"android","gameId":"","adjust_id":"","app_version":""})");
}

}  // namespace
}  // namespace Orvanta::AppData

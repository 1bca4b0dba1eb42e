/*
 * Checks the settings table, which holds every value as text and converts it when a typed reader
 * asks. The table is shared by the whole process and is built once, so the tests here all see the
 * same one, and the base address can no longer be replaced after that. An absent key gives a
 * neutral value, while a value of the wrong type raises FormatError, except for colours, which
 * fall back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/Config.h"
#include "platform/Device.h"

namespace Orvanta {
namespace {

TEST(Config, TableIsBuiltOnceInItsOrder) {
    Config::InitJsonDict();
    // The address is kept, not a copy, so the comparison below shows that the second call left the
    // same table in place.
    const auto* first = &Config::Entries();
    Config::InitJsonDict();  // a second build would fail on duplicate keys or move the table
    EXPECT_EQ(first, &Config::Entries());
    const auto& e = Config::Entries();
    // The size and the positions below are fixed by hand. Adding, removing or moving a row means
    // updating them; the size is asserted first because e[1] and e[13] are read without a bounds
    // check.
    ASSERT_EQ(e.size(), 91U);
    EXPECT_EQ(e.front().first, "apiUrlBase");
    EXPECT_EQ(e[1].first, "apiUrlReporting");
    EXPECT_EQ(e[13].first, "retryDelay");
    EXPECT_EQ(e.back().first, "ui-underlineColor");
    std::set<std::string> keys;
    for (const auto& [key, value] : e) {
        EXPECT_TRUE(keys.insert(key).second) << "duplicate key " << key;
    }
}

TEST(Config, ReadersGiveTheDefaults) {
    EXPECT_FLOAT_EQ(Config::GetFloat("retryDelay"), 5.0F);
    EXPECT_EQ(Config::GetInt("assets_expiration_default"), 30);
    EXPECT_EQ(Config::GetInt("assets_expiration_days_for_thumbs"), 7);
    EXPECT_TRUE(Config::GetBool("menu_events"));
    EXPECT_FALSE(Config::GetBool("devMode"));
    EXPECT_FALSE(Config::IS_DEV_MODE());
    EXPECT_FLOAT_EQ(Config::GetFloat("gamePlay-npcScaleFactor"), 0.72F);
    EXPECT_EQ(Config::GetString("localizationInStreamingAssets"), "2019-08-25 23:20:00");
    // Comparing two keys with each other keeps the test valid when the address itself changes.
    EXPECT_EQ(Config::GetString("otherStorePage"), Config::GetString("androidStorePage"));
    EXPECT_EQ(Config::GetString("apiUrlReporting"), Config::GetString("apiUrlBase"));
    // The version comes from a default-made AppFacts, so the table and the platform layer cannot
    // drift apart.
    EXPECT_EQ(Config::GetString("buildVersion"), Platform::AppFacts{}.version);
    EXPECT_TRUE(Config::GetString("apiUrlBase").ends_with("/"));
}

TEST(Config, AbsentKeysReadAsNeutralValues) {
    EXPECT_EQ(Config::GetString("no-such-key"), "");
    EXPECT_EQ(Config::GetInt("no-such-key"), 0);
    EXPECT_FLOAT_EQ(Config::GetFloat("no-such-key"), 0.0F);
    EXPECT_FALSE(Config::GetBool("no-such-key"));
    // The fallback has alpha 0 too, so it is fully transparent and not black.
    EXPECT_EQ(Config::GetColor("selectionPopup-normalItem"), (Engine::Color{0, 0, 0, 0}));
}

TEST(Config, ValuesOfAnotherTypeRaiseFormatErrors) {
    // "0.72" is not cut down to 0: text that is no whole number is an error.
    EXPECT_THROW(Config::GetInt("gamePlay-npcScaleFactor"), FormatError);  // "0.72"
    EXPECT_THROW(Config::GetBool("apiUrlBase"), FormatError);
    EXPECT_THROW(Config::GetFloat("ui-color"), FormatError);  // "FF9200"
    // A colour reader never raises: text that is no colour gives the fallback.
    EXPECT_EQ(Config::GetColor("apiUrlBase"), (Engine::Color{0, 0, 0, 0}));
}

TEST(Config, ColoursParseInEitherCase) {
    Engine::Color paid = Config::GetColor("gamePlay-paidAnswer-background");  // "ea8800"
    // Each pair of hex digits is one channel: "ea" is 14 * 16 + 10 = 234 and "88" is 136, each
    // divided by 255. Six digits carry no alpha, so it reads as 1.
    EXPECT_FLOAT_EQ(paid.r, 234.0F / 255.0F);
    EXPECT_FLOAT_EQ(paid.g, 136.0F / 255.0F);
    EXPECT_FLOAT_EQ(paid.b, 0.0F);
    EXPECT_FLOAT_EQ(paid.a, 1.0F);
    Engine::Color answer = Config::GetColor("gamePlay-answer-background");  // "870E0E"
    EXPECT_FLOAT_EQ(answer.r, 0x87 / 255.0F);
    EXPECT_FLOAT_EQ(answer.g, 0x0E / 255.0F);
}

// Every row reads with the type its value has, without a format error.
TEST(Config, EveryRowReadsWithItsType) {
    // The type is judged from the text alone: true or false, digits only, or digits with exactly
    // one dot. Rows that fit none of these are passed over.
    for (const auto& [key, value] : Config::Entries()) {
        SCOPED_TRACE(key);
        if (value == "true" || value == "false") {
            EXPECT_NO_THROW(Config::GetBool(key));
        } else if (!value.empty() && value.find_first_not_of("0123456789") == std::string::npos &&
                   value.size() < 10) {
            // At most nine digits reach this reader, and 999999999 fits a 32-bit int, while ten
            // digits could exceed 2147483647.
            EXPECT_NO_THROW(Config::GetInt(key));
        } else if (!value.empty() && value.find_first_not_of("0123456789.") == std::string::npos &&
                   std::count(value.begin(), value.end(), '.') == 1) {  // not a version such as "0.1.0"
            EXPECT_NO_THROW(Config::GetFloat(key));
        }
    }
}

TEST(Config, BaseAddressIsFixedOnceTheTableExists) {
    // Builds the table here so that the refusal below does not depend on another test having run
    // first.
    Config::InitJsonDict();
    EXPECT_FALSE(Config::OverrideApiBase("http://127.0.0.1:1/"));
    EXPECT_NE(Config::GetString("apiUrlBase"), "http://127.0.0.1:1/");
}

}  // namespace
}  // namespace Orvanta

/*
 * Checks the deep link parser from both sides with two tables: links it must accept, with each
 * part expected from them, and texts it must refuse, with the exact error. A result tested as a
 * boolean tells success; its link is read after a success and its error after a failure.
 */
#include <gtest/gtest.h>

#include "services/analytics/DeepLink.h"

namespace Orvanta::Services {
namespace {

using Query = std::vector<std::pair<std::string, std::string>>;

TEST(DeepLink, ReadsTheKnownHosts) {
    // Path and query hold decoded text, split before decoding: "a%2Bb%26c" stays one value,
    // "a+b&c", because its escaped ampersand does not separate parameters. Empty segments and
    // empty parts between ampersands vanish, and a name without "=" gets an empty value. Only
    // notification links fill the id.
    struct Case {
        const char* text;
        DeepLinkKind kind;
        std::vector<std::string> path;
        Query query;
        const char* notificationId;
    } cases[] = {
        {"orvanta://open/event_12?src=x", DeepLinkKind::Attribution, {"event_12"}, {{"src", "x"}}, ""},
        {"ORVANTA://Open/match_7", DeepLinkKind::Attribution, {"match_7"}, {}, ""},
        {"orvanta://open//campaign/event_3/?a=1&&b=&c",
         DeepLinkKind::Attribution,
         {"campaign", "event_3"},
         {{"a", "1"}, {"b", ""}, {"c", ""}},
         ""},
        {"orvanta://open/caf%C3%A9%20night?utm=a%2Bb%26c",
         DeepLinkKind::Attribution,
         {"caf\xc3\xa9 night"},
         {{"utm", "a+b&c"}},
         ""},
        {"orvanta://notification/17", DeepLinkKind::Notification, {"17"}, {}, "17"},
        {"orvanta://notification/ab-C_9/?from=desktop",
         DeepLinkKind::Notification,
         {"ab-C_9"},
         {{"from", "desktop"}},
         "ab-C_9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DeepLinkResult result = ParseDeepLink(c.text);
        // Must be an assertion that stops the test, since the lines below dereference the link.
        ASSERT_TRUE(result) << DeepLinkErrorName(result.error);
        EXPECT_EQ(result.link->kind, c.kind);
        // The address keeps the text exactly as given, with its capitals and escapes, unlike the
        // decoded path and query.
        EXPECT_EQ(result.link->address, c.text);
        EXPECT_EQ(result.link->path, c.path);
        EXPECT_EQ(result.link->query, c.query);
        EXPECT_EQ(result.link->notificationId, c.notificationId);
    }
}

TEST(DeepLink, RefusesEverythingElse) {
    const std::string longest = "orvanta://open/" + std::string(MAX_DEEP_LINK_BYTES - 15, 'a');
    ASSERT_EQ(longest.size(), MAX_DEEP_LINK_BYTES);
    EXPECT_TRUE(ParseDeepLink(longest));

    std::string manyParameters = "orvanta://open/x?";
    // The "<=" makes one parameter more than the limit. The trailing ampersand adds none, as empty
    // parts are dropped.
    for (size_t i = 0; i <= MAX_DEEP_LINK_PARAMETERS; ++i) {
        manyParameters += "p" + std::to_string(i) + "=1&";
    }
    const std::string tooLong = longest + "a";
    // The length is given because a plain C string would end at the NUL: 15 bytes of prefix plus
    // "a", NUL and "b" make 18.
    const std::string withNul("orvanta://open/a\0b", 18);
    struct Case {
        // A std::string, not a char pointer as in the table above, so that the text with the NUL
        // keeps its full length.
        std::string text;
        DeepLinkError error;
    } cases[] = {
        {"", DeepLinkError::Empty},
        {tooLong, DeepLinkError::TooLong},
        {"orvanta://open/a b", DeepLinkError::BadCharacter},
        {"orvanta://open/a\"b", DeepLinkError::BadCharacter},
        {"orvanta://open/event_1#top", DeepLinkError::BadCharacter},
        {"orvanta://open/caf\xc3\xa9", DeepLinkError::BadCharacter},
        {withNul, DeepLinkError::BadCharacter},
        {"https://open/event_1", DeepLinkError::NotOrvanta},
        {"orvanta:open/event_1", DeepLinkError::NotOrvanta},
        {"orvanta://", DeepLinkError::UnknownHost},
        {"orvanta://store/42", DeepLinkError::UnknownHost},
        {"orvanta://open@evil/event_1", DeepLinkError::UnknownHost},
        {"orvanta://open:80/event_1", DeepLinkError::UnknownHost},
        {"orvanta://open/%", DeepLinkError::BadEscape},
        {"orvanta://open/%4", DeepLinkError::BadEscape},
        {"orvanta://open/%zz", DeepLinkError::BadEscape},
        {"orvanta://open/a%00b", DeepLinkError::BadEscape},
        {"orvanta://open/a%0Ab", DeepLinkError::BadEscape},
        {"orvanta://open/%C3", DeepLinkError::BadEscape},     // a cut UTF-8 sequence
        {"orvanta://open/%C0%AF", DeepLinkError::BadEscape},  // an overlong form of "/"
        {"orvanta://open/x?a=%G1", DeepLinkError::BadEscape},
        {"orvanta://open", DeepLinkError::BadPath},
        {"orvanta://open/?src=x", DeepLinkError::BadPath},
        {"orvanta://notification", DeepLinkError::BadPath},
        {"orvanta://notification/17/18", DeepLinkError::BadPath},
        {"orvanta://notification/1%2F7", DeepLinkError::BadPath},
        {"orvanta://notification/" + std::string(MAX_NOTIFICATION_ID_BYTES + 1, '1'), DeepLinkError::BadPath},
        {"orvanta://open/x?=1", DeepLinkError::BadQuery},
        {manyParameters, DeepLinkError::BadQuery},
    };
    for (const Case& c : cases) {
        // Shortened because some rows are as long as the parser's limit or longer.
        SCOPED_TRACE(c.text.substr(0, 80));
        DeepLinkResult result = ParseDeepLink(c.text);
        EXPECT_FALSE(result);
        EXPECT_EQ(result.error, c.error) << DeepLinkErrorName(result.error);
    }
}

}  // namespace
}  // namespace Orvanta::Services

/*
 * Checks the PKCE helpers and the URL form helpers as plain functions, without a world or a
 * network. Verifiers and tokens are random, so those tests look at length, alphabet and
 * difference, while encoding, hashing and query editing are compared with fixed expected texts,
 * mostly in tables of cases.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/social/Pkce.h"
#include "platform/social/UrlForm.h"

namespace Orvanta::Platform::Social {
namespace {

TEST(Pkce, VerifiersAreFreshHighEntropyAndUnreserved) {
    std::set<std::string> verifiers;
    for (int i = 0; i < 8; ++i) {
        Pkce pkce = NewPkce();
        // 32 octets are 256 bits; at 6 bits a character that takes 42.67, so 43 characters without
        // padding.
        EXPECT_EQ(pkce.verifier.size(), 43U);  // 32 random octets
        EXPECT_TRUE(IsValidCodeVerifier(pkce.verifier)) << pkce.verifier;
        EXPECT_EQ(pkce.challenge, CodeChallengeS256(pkce.verifier));
        EXPECT_NE(pkce.challenge, pkce.verifier);
        verifiers.insert(pkce.verifier);
    }
    // The set drops duplicates, so a size of 8 proves that the eight verifiers differ.
    EXPECT_EQ(verifiers.size(), 8U);
}

TEST(Pkce, ChallengeIsUnpaddedBase64UrlOfSha256) {
    // Expected values computed with another implementation (Python's hashlib and base64).
    EXPECT_EQ(CodeChallengeS256("dBjftJeZ4CVP-mJ92K9qyYXyNmIYqZUzu4jZcyhBjY0"),
              "rZDp3AFlTDanwj92Xpd-RceNw9f7uxBuSL1LCnSxL_A");
    struct Case {
        std::string bytes;
        const char* encoded;
    };
    // Input lengths from 0 to 6 - 1 cover each remainder: one left-over byte gives two characters,
    // two give three, and no "=" follows. The three raw bytes split into the values 62, 63, 62,
    // 63, which are the two characters where the URL alphabet differs from plain Base64.
    const Case cases[] = {{"", ""},
                          {"f", "Zg"},
                          {"fo", "Zm8"},
                          {"foo", "Zm9v"},
                          {"foob", "Zm9vYg"},
                          {"\xfb\xff\xbf", "-_-_"},
                          {"fooba", "Zm9vYmE"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Base64UrlEncode(c.bytes), c.encoded) << c.bytes;
    }
}

TEST(Pkce, VerifierRulesFollowRfc7636) {
    struct Case {
        std::string verifier;
        bool valid;
    };
    // The allowed length is 43 to 128, tested on both sides of each end. The entries with "+" and
    // "=" are 43 long, so they fail by the character alone.
    const Case cases[] = {
        {std::string(43, 'a'), true},
        {std::string(128, '~'), true},
        {std::string(42, 'a'), false},
        {std::string(129, 'a'), false},
        {std::string(42, 'a') + "+", false},
        {std::string(42, 'a') + "=", false},
        {"AZaz09-._~" + std::string(33, 'x'), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidCodeVerifier(c.verifier), c.valid) << c.verifier;
    }
}

TEST(Pkce, FingerprintTellsTokensApartWithoutShowingThem) {
    const std::string token = RandomUrlSafeToken(32);
    const std::string fingerprint = Fingerprint(token);
    EXPECT_TRUE(fingerprint.starts_with("sha256:"));
    // Seven characters of "sha256:" and eight of the digest make 15.
    EXPECT_EQ(fingerprint.size(), 15U);
    EXPECT_EQ(fingerprint.find(token.substr(0, 6)), std::string::npos);
    EXPECT_EQ(fingerprint, Fingerprint(token));
    EXPECT_NE(fingerprint, Fingerprint(token + "x"));
}

TEST(UrlForm, FormsRoundTripAndRepeatsAreNotTrusted) {
    // The odd value holds the form's own separators, a percent sign and a non-ASCII letter, which
    // break the round trip if left unescaped.
    const FormFields fields{{"redirect_uri", "http://127.0.0.1:5000/callback"},
                            {"scope", "email public_profile"},
                            {"odd", "a&b=c+d%/é"},
                            {"empty", ""}};
    const std::string text = EncodeForm(fields);
    EXPECT_EQ(text.find(' '), std::string::npos);
    EXPECT_NE(text.find("redirect_uri=http%3A%2F%2F127.0.0.1%3A5000%2Fcallback"), std::string::npos);
    EXPECT_EQ(ParseForm(text), fields);

    // A plus sign reads as a space, a name without "=" has an empty value, and %zz stays as it is
    // because it is not hexadecimal.
    const FormFields query = ParseForm("code=a+b&state=x&state=y&flag&&bad=%zz");
    EXPECT_EQ(SingleField(query, "code"), "a b");
    EXPECT_EQ(SingleField(query, "state"), std::nullopt);  // sent twice
    EXPECT_EQ(SingleField(query, "flag"), "");
    EXPECT_EQ(SingleField(query, "bad"), "%zz");
    EXPECT_EQ(SingleField(query, "missing"), std::nullopt);
    // SingleField gives nothing both for a repeated and for a missing field; HasField tells the
    // two apart.
    EXPECT_TRUE(HasField(query, "state"));
}

TEST(UrlForm, QueriesAreFoundAddedAndReplaced) {
    struct Case {
        std::string url;
        std::string query;
        std::string appended;  // with a=1
        std::string replaced;  // with state=new
    };
    // New fields go before the fragment, after "?" or "&" as needed. A replaced field keeps its
    // place in front of x=2, and one that is absent is appended.
    const Case cases[] = {
        {"https://p.example/auth", "", "https://p.example/auth?a=1", "https://p.example/auth?state=new"},
        {"https://p.example/auth?state=old&x=2", "state=old&x=2", "https://p.example/auth?state=old&x=2&a=1",
         "https://p.example/auth?state=new&x=2"},
        {"http://127.0.0.1:9/cb?code=c#frag", "code=c", "http://127.0.0.1:9/cb?code=c&a=1#frag",
         "http://127.0.0.1:9/cb?code=c&state=new#frag"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QueryOf(c.url), c.query) << c.url;
        EXPECT_EQ(AppendQuery(c.url, {{"a", "1"}}), c.appended) << c.url;
        EXPECT_EQ(WithQueryField(c.url, "state", "new"), c.replaced) << c.url;
    }
}

}  // namespace
}  // namespace Orvanta::Platform::Social

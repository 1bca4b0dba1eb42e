#pragma once
// Small text helpers that every layer (and the reference server, which links only this library of the
// client) shares: hexadecimal digits, percent-encoding of address components, HTML escaping, and comparing
// secrets in constant time.

#include <string>
#include <string_view>

namespace Orvanta::Text {

// `text` with the ASCII letters A-Z in lower case (other bytes unchanged).
std::string ToLowerAscii(std::string_view text);
// The value of one hexadecimal digit (either letter case), or -1 for any other character.
int HexDigitValue(char c);
// `text` with every byte outside the unreserved characters (letters, digits, "-", ".", "_", "~") written as
// "%XX" (upper-case hexadecimal), for a query value, a form field or a path segment.
std::string PercentEncode(std::string_view text);
// `text` safe inside HTML text and attribute values: & < > " ' escaped.
std::string EscapeHtml(std::string_view text);
// Whether `a` and `b` are the same, taking as long whatever their first difference (for secrets: a state,
// a verifier's challenge, a token).
bool ConstantTimeEquals(std::string_view a, std::string_view b);

}  // namespace Orvanta::Text

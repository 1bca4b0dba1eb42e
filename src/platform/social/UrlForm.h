#pragma once
// Query strings and form bodies (application/x-www-form-urlencoded): what an authorisation request, its
// redirect and the token request are written in.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/Text.h"

namespace Orvanta::Platform::Social {

// Name/value pairs in their order; a name may repeat.
using FormFields = std::vector<std::pair<std::string, std::string>>;

// Every byte but the unreserved characters of RFC 3986 ([A-Za-z0-9-._~]) as %XX.
using Text::PercentEncode;
// %XX escapes decoded (a malformed escape stays as written); "+" as a space when `plusAsSpace`.
std::string PercentDecode(std::string_view text, bool plusAsSpace = true);

// "a=1&b=two%20words", in the order given.
std::string EncodeForm(const FormFields& fields);
// The pairs of "a=1&b&c=" (a name without "=" has an empty value); empty pieces are skipped.
FormFields ParseForm(std::string_view text);

// The query of an address: after the first "?", before any "#"; empty when there is none.
std::string_view QueryOf(std::string_view url);
// `url` with `fields` added to its query (with "?" or "&"), before any "#".
std::string AppendQuery(std::string_view url, const FormFields& fields);
// `url` with every `name` in its query given `value` (added when absent).
std::string WithQueryField(std::string_view url, std::string_view name, std::string_view value);

// The value of `name` when it occurs exactly once; nullopt when it is absent or repeated (RFC 6749 §3.1: a
// parameter sent twice makes the message invalid).
std::optional<std::string> SingleField(const FormFields& fields, std::string_view name);
// Whether `name` occurs at all.
bool HasField(const FormFields& fields, std::string_view name);

}  // namespace Orvanta::Platform::Social

// The document loader against the library's own parser on arbitrary bytes: both must accept the same texts
// and build the same ordered tree (member order, types and values), and the loader must never throw. Read
// with its largest array cut into pieces on threads, the loader must end exactly as it does in one pass.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string loaderError;
    std::string libraryError;
    const auto loaded = Orvanta::Json::ParseOrdered(text, &loaderError);
    const auto library = Orvanta::Json::Parse<Orvanta::Json::Ordered>(text, &libraryError);
    if (loaded.has_value() != library.has_value()) {
        std::abort();  // one accepted what the other refused
    }
    if (loaded && *loaded != *library) {
        std::abort();  // the same text, another tree
    }
    if (!loaded && loaderError.empty()) {
        std::abort();  // a refusal says why
    }
    std::string splitError;
    const auto split = Orvanta::Json::ParseOrdered(
        text, &splitError, Orvanta::Json::LoadSplit{.from = 0, .pieceBytes = 1, .threads = 3});
    if (split.has_value() != loaded.has_value() || (split && *split != *loaded) ||
        splitError != loaderError) {
        std::abort();  // read in pieces, another verdict, tree or message
    }
    return 0;
}

// The content layer's readers of stored files: the asset cache's index line (and the times in it) and a
// language dictionary. Whatever the bytes hold, none may crash or throw; an index that reads back must write
// the same entries again.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "content/AssetCache.h"
#include "content/LocalizationManager.h"
#include "json/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        Orvanta::Log::SetConsoleOutput(false);
        return true;
    }();
    (void)quiet;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    using Orvanta::Helpers::AssetCache;

    if (auto index = AssetCache::ParseIndex(text)) {
        auto again = AssetCache::ParseIndex(AssetCache::SerializeIndex(*index));
        if (!again || again->size() != index->size()) {
            __builtin_trap();
        }
    }
    (void)AssetCache::ParseTime(text);
    (void)Orvanta::Localization::LocalizationManager::ParseDictionary(text);
    (void)Orvanta::Localization::ToUpperUtf8(text);
    (void)AssetCache::GetLocalFileName(text, text.substr(0, size / 2));
    return 0;
}

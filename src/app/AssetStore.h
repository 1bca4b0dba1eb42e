#pragma once
// What the local story-files list needs of the asset cache: the size of a cached file and its removal.
// The asset cache implements it; tests pass their own.

#include <cstdint>
#include <string_view>

namespace Orvanta {

class AssetStore {
public:
    virtual ~AssetStore() = default;
    // Size in bytes of the cached file of `address`; 0 when it is not cached.
    virtual int64_t GetAssetSize(std::string_view address) = 0;
    // Forgets the asset in memory and, when `fromDisk`, deletes its file. Failures are the store's own.
    virtual void DeleteAsset(std::string_view address, bool fromDisk) = 0;
};

}  // namespace Orvanta

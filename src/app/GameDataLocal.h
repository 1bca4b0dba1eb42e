#pragma once
// The local list of which downloaded files belong to which story, kept in the data folder as
// "/gameDataLocal.dat".
//
// File format (ours, little-endian): the magic "OVGL", a format version (u16, currently 1), a reserved u16
// (0), the payload length (u32), a CRC-32 of the payload (u32), then the payload: the story count (u32)
// and per story its title (u32 length + UTF-8 bytes), game_id (i32) and file count (u32), and per file its
// fileName (u32 length + bytes) and fileSize (i64). A file that is missing, truncated, of another version
// or whose checksum does not match, or that lists a negative file size, reads as an empty list; nothing is
// reported. Writes are atomic.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Orvanta::Platform {
class DataFolder;
}

namespace Orvanta {

class AssetStore;

struct GameSingleRes {
    std::string fileName;  // the asset's source address (the asset cache's key)
    int64_t fileSize = 0;  // bytes

    bool operator==(const GameSingleRes&) const = default;
};

struct GameResourcesInfo {
    std::string title;
    int game_id = 0;
    std::vector<GameSingleRes> gameRes;  // at most one per file name

    int64_t GetLengthAll() const;  // the sum of the sizes, saturated at the int64 limits
    bool operator==(const GameResourcesInfo&) const = default;
};

struct GameDataLocalBody {
    std::vector<GameResourcesInfo> gameResourcesInfo;  // at most one per story id

    // Deletes every listed file of the story through `assets` and removes its entry; nothing when the
    // story is not listed.
    void ClearGameById(int gameId, AssetStore& assets);
    GameResourcesInfo* Find(int gameId);
    bool operator==(const GameDataLocalBody&) const = default;

    // The byte form described above, and back; nullopt for anything that is not a whole, intact file of
    // a known version.
    std::string Serialize() const;
    static std::optional<GameDataLocalBody> Deserialize(std::string_view bytes);
};

class GameDataLocal {
public:
    static constexpr std::string_view FILE_NAME = "/gameDataLocal.dat";
    static constexpr uint16_t FORMAT_VERSION = 1;

    // `folder` must outlive this object.
    explicit GameDataLocal(const Platform::DataFolder& folder) : folder_(&folder) {}

    // Loads the list; an absent or unreadable file leaves an empty list.
    void Init();
    // Writes the list; a failure is logged and otherwise swallowed. Returns whether it was written.
    bool Save() const;
    // Records the sizes of `chapterAssets` (asset addresses, in the order of the chapter's asset map)
    // under story `gameId`; a new story gets `title`, an existing one keeps its own.
    void AddGameAssets(int gameId, std::string_view title, const std::vector<std::string>& chapterAssets,
                       AssetStore& assets);

    GameDataLocalBody data;

private:
    const Platform::DataFolder* folder_;
};

}  // namespace Orvanta

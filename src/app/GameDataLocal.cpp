/*
 * Builds, checks and edits the binary list of downloaded files per story. Serialize composes the
 * payload with Writer and puts a header with its length and checksum in front; Deserialize
 * verifies that header before Reader touches the payload, and gives up at the first inconsistency.
 * The editing methods change only the list in memory, so a caller has to call Save afterwards to
 * keep the change.
 */
#include "app/GameDataLocal.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "app/AssetStore.h"
#include "json/Log.h"
#include "platform/DataFolder.h"

namespace Orvanta {
namespace {

constexpr char MAGIC[4] = {'O', 'V', 'G', 'L'};
// Magic 4, version 2, reserved 2, length 4 and CRC 4 make 16 bytes, so the payload starts at
// offset 16.
constexpr size_t HEADER_SIZE = 4 + 2 + 2 + 4 + 4;

// Each entry is the result of pushing one byte value through eight single-bit CRC steps, which
// lets Crc32 work a byte at a time. The table is built once, on first use.
const std::array<uint32_t, 256>& CrcTable() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1U) : c >> 1U;
            }
            t[i] = c;
        }
        return t;
    }();
    return table;
}

// Starting from all ones and inverting at the end gives the common CRC-32, as in zlib: the text
// 123456789 yields CBF43926.
uint32_t Crc32(std::string_view bytes) {
    uint32_t c = 0xFFFFFFFFU;
    for (char ch : bytes) {
        c = CrcTable()[(c ^ static_cast<uint8_t>(ch)) & 0xFFU] ^ (c >> 8U);
    }
    return c ^ 0xFFFFFFFFU;
}

class Writer {
public:
    void U16(uint16_t v) { Bytes(v, 2); }
    void U32(uint32_t v) { Bytes(v, 4); }
    void I32(int32_t v) { Bytes(static_cast<uint32_t>(v), 4); }
    void I64(int64_t v) { Bytes(static_cast<uint64_t>(v), 8); }
    void Text(std::string_view s) {
        U32(static_cast<uint32_t>(s.size()));
        out.append(s);
    }
    std::string out;

private:
    // Lowest byte first whatever the machine's own order: the 16-bit value 0x0102 is written as 02
    // 01.
    void Bytes(uint64_t v, int n) {
        for (int i = 0; i < n; ++i) {
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xFFU));
        }
    }
};

class Reader {
public:
    explicit Reader(std::string_view bytes) : in_(bytes) {}
    bool U16(uint16_t& v) { return Bytes(v, 2); }
    bool U32(uint32_t& v) { return Bytes(v, 4); }
    bool I32(int32_t& v) {
        uint32_t u = 0;
        if (!Bytes(u, 4)) {
            return false;
        }
        v = static_cast<int32_t>(u);
        return true;
    }
    bool I64(int64_t& v) {
        uint64_t u = 0;
        if (!Bytes(u, 8)) {
            return false;
        }
        v = static_cast<int64_t>(u);
        return true;
    }
    bool Text(std::string& s) {
        uint32_t n = 0;
        // Compared with what is left rather than by adding n to pos_, so a huge length cannot wrap
        // round. This relies on pos_ never passing the end.
        if (!U32(n) || n > in_.size() - pos_) {
            return false;
        }
        s.assign(in_.substr(pos_, n));
        pos_ += n;
        return true;
    }
    size_t Remaining() const { return in_.size() - pos_; }

private:
    template <class U>
    bool Bytes(U& v, size_t n) {
        // A short read consumes nothing and leaves v as it was.
        if (in_.size() - pos_ < n) {
            return false;
        }
        uint64_t acc = 0;
        for (size_t i = 0; i < n; ++i) {
            // Without the cast to uint8_t a byte such as 0xFF could be sign-extended and overwrite
            // the higher bytes.
            acc |= static_cast<uint64_t>(static_cast<uint8_t>(in_[pos_ + i])) << (8 * i);
        }
        pos_ += n;
        v = static_cast<U>(acc);
        return true;
    }
    std::string_view in_;
    size_t pos_ = 0;
};

}  // namespace

int64_t GameResourcesInfo::GetLengthAll() const {
    // Saturates at the int64 limits instead of overflowing (only a hand-made list gets that far).
    int64_t total = 0;
    for (const GameSingleRes& r : gameRes) {
        constexpr int64_t most = std::numeric_limits<int64_t>::max();
        constexpr int64_t least = std::numeric_limits<int64_t>::min();
        // The test is rearranged so that it cannot overflow itself. With a limit of 100, a total
        // of 90 and a size of 20, 90 is above 80 and the total becomes 100.
        if (r.fileSize > 0 && total > most - r.fileSize) {
            total = most;
        } else if (r.fileSize < 0 && total < least - r.fileSize) {
            total = least;
        } else {
            total += r.fileSize;
        }
    }
    return total;
}

GameResourcesInfo* GameDataLocalBody::Find(int gameId) {
    auto it = std::find_if(gameResourcesInfo.begin(), gameResourcesInfo.end(),
                           [gameId](const GameResourcesInfo& g) { return g.game_id == gameId; });
    // The pointer leads into the vector and is valid only until stories are added or removed.
    return it == gameResourcesInfo.end() ? nullptr : &*it;
}

void GameDataLocalBody::ClearGameById(int gameId, AssetStore& assets) {
    auto it = std::find_if(gameResourcesInfo.begin(), gameResourcesInfo.end(),
                           [gameId](const GameResourcesInfo& g) { return g.game_id == gameId; });
    if (it == gameResourcesInfo.end()) {
        return;
    }
    for (const GameSingleRes& r : it->gameRes) {
        // A file that cannot be deleted is only logged; the remaining files are still tried and
        // the story's entry goes in any case.
        try {
            assets.DeleteAsset(r.fileName, true);
        } catch (const std::exception& e) {
            Log::Warning("Could not delete cached file {}: {}", r.fileName, e.what());
        }
    }
    gameResourcesInfo.erase(it);
}

std::string GameDataLocalBody::Serialize() const {
    Writer payload;
    payload.U32(static_cast<uint32_t>(gameResourcesInfo.size()));
    for (const GameResourcesInfo& g : gameResourcesInfo) {
        payload.Text(g.title);
        payload.I32(g.game_id);
        payload.U32(static_cast<uint32_t>(g.gameRes.size()));
        for (const GameSingleRes& r : g.gameRes) {
            payload.Text(r.fileName);
            payload.I64(r.fileSize);
        }
    }
    // The payload has to be complete first, because the header holds its length and checksum.
    Writer file;
    file.out.append(MAGIC, sizeof MAGIC);
    file.U16(GameDataLocal::FORMAT_VERSION);
    file.U16(0);
    file.U32(static_cast<uint32_t>(payload.out.size()));
    file.U32(Crc32(payload.out));
    file.out += payload.out;
    return file.out;
}

std::optional<GameDataLocalBody> GameDataLocalBody::Deserialize(std::string_view bytes) {
    if (bytes.size() < HEADER_SIZE || std::memcmp(bytes.data(), MAGIC, sizeof MAGIC) != 0) {
        return std::nullopt;
    }
    Reader header(bytes.substr(sizeof MAGIC));
    uint16_t version = 0;
    uint16_t reserved = 0;
    uint32_t length = 0;
    uint32_t crc = 0;
    // The results need no check: the size test above guarantees all 16 header bytes.
    header.U16(version);
    header.U16(reserved);
    header.U32(length);
    header.U32(crc);
    std::string_view payload = bytes.substr(HEADER_SIZE);
    // The length must match exactly, so a file with bytes appended is refused just like a
    // truncated one.
    if (version != GameDataLocal::FORMAT_VERSION || payload.size() != length || Crc32(payload) != crc) {
        return std::nullopt;
    }
    Reader in(payload);
    GameDataLocalBody body;
    uint32_t games = 0;
    if (!in.U32(games)) {
        return std::nullopt;
    }
    // The story count is not used to reserve memory; a count that is too high simply ends at the
    // first failed read.
    for (uint32_t i = 0; i < games; ++i) {
        GameResourcesInfo g;
        uint32_t files = 0;
        if (!in.Text(g.title) || !in.I32(g.game_id) || !in.U32(files)) {
            return std::nullopt;
        }
        // Each file entry takes at least 12 bytes: a count larger than that is a damaged file.
        if (files > in.Remaining() / 12) {
            return std::nullopt;
        }
        // The check above bounds this reservation: with 120 bytes left at most 10 entries are
        // accepted.
        g.gameRes.reserve(files);
        for (uint32_t k = 0; k < files; ++k) {
            GameSingleRes r;
            // A size below zero is never written by this program: the file is not ours or is damaged.
            if (!in.Text(r.fileName) || !in.I64(r.fileSize) || r.fileSize < 0) {
                return std::nullopt;
            }
            g.gameRes.push_back(std::move(r));
        }
        body.gameResourcesInfo.push_back(std::move(g));
    }
    if (in.Remaining() != 0) {
        return std::nullopt;
    }
    return body;
}

void GameDataLocal::Init() {
    // Emptied first, so a repeated Init that cannot read the file does not keep the earlier list.
    data = GameDataLocalBody{};
    if (!folder_->Exists(FILE_NAME)) {
        return;
    }
    if (auto bytes = folder_->ReadBytes(FILE_NAME)) {
        if (auto body = GameDataLocalBody::Deserialize(*bytes)) {
            data = std::move(*body);
        }
    }
}

bool GameDataLocal::Save() const {
    Platform::FileStatus status = folder_->WriteBytes(FILE_NAME, data.Serialize());
    if (!status.Ok()) {
        Log::Warning("Could not save the local story-files list: {}", status.message);
        return false;
    }
    return true;
}

void GameDataLocal::AddGameAssets(int gameId, std::string_view title,
                                  const std::vector<std::string>& chapterAssets, AssetStore& assets) {
    GameResourcesInfo* game = data.Find(gameId);
    if (game == nullptr) {
        data.gameResourcesInfo.push_back(
            GameResourcesInfo{.title = std::string(title), .game_id = gameId, .gameRes = {}});
        // Taken after push_back, which may move the elements. Nothing below adds a story, so the
        // pointer holds until the end.
        game = &data.gameResourcesInfo.back();
    }
    for (const std::string& address : chapterAssets) {
        // Never below zero: the reader refuses a list holding a negative size.
        int64_t size = std::max<int64_t>(0, assets.GetAssetSize(address));
        // Updating a known address keeps one entry per file: adding the same chapter twice
        // refreshes sizes and does not double GetLengthAll.
        auto it = std::find_if(game->gameRes.begin(), game->gameRes.end(),
                               [&](const GameSingleRes& r) { return r.fileName == address; });
        if (it != game->gameRes.end()) {
            it->fileSize = size;
        } else {
            game->gameRes.push_back(GameSingleRes{.fileName = address, .fileSize = size});
        }
    }
}

}  // namespace Orvanta

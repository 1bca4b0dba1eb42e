/*
 * Tests the list of files stored for each story, kept in a binary file with a 16-byte header in
 * front of its payload. Init reads the list, AddGameAssets fills it with sizes asked from the
 * asset store, and Save writes it; a second object over the same folder then shows what really
 * reached the disk. The other tests hand the reader altered bytes and expect an empty list instead
 * of an error.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>

#include "app/AssetStore.h"
#include "app/GameDataLocal.h"
#include "platform/DataFolder.h"
#include "support/TempFolder.h"

namespace Orvanta {
namespace {

// Plays the asset store in memory: tests set `sizes` before adding files, and read `deleted`
// afterwards.
class FakeAssets : public AssetStore {
public:
    int64_t GetAssetSize(std::string_view address) override {
        auto it = sizes.find(std::string(address));
        return it == sizes.end() ? 0 : it->second;
    }
    void DeleteAsset(std::string_view address, bool fromDisk) override {
        // One address always fails, which lets a test see whether the remaining files are still
        // deleted.
        if (address == "bad") {
            throw std::runtime_error("locked");
        }
        // The suffix records the flag, so an expected "x:disk" checks the address and the request
        // to delete from disk at once.
        deleted.emplace_back(std::string(address) + (fromDisk ? ":disk" : ""));
    }
    std::map<std::string, int64_t> sizes;
    std::vector<std::string> deleted;
};

class GameDataLocalTest : public ::testing::Test {
protected:
    // Must stay above `data`, which is built from its path: members are initialised in the order
    // of declaration.
    Testing::TempFolder folder;
    Platform::DataFolder data{folder.Path()};
    FakeAssets assets;
};

TEST_F(GameDataLocalTest, RoundTripThroughTheFile) {
    GameDataLocal local(data);
    local.Init();
    EXPECT_TRUE(local.data.gameResourcesInfo.empty());  // no file yet
    // The second size does not fit in 32 bits, so the total of 5'000'000'010 shows that sizes stay
    // 64-bit through saving and reading.
    assets.sizes = {{"https://cdn/a.png", 10}, {"https://cdn/b.mp3", 5'000'000'000}};
    local.AddGameAssets(12, "Night Shift", {"https://cdn/a.png", "https://cdn/b.mp3"}, assets);
    // A negative id, no title and no files still make an entry, and it has to survive the round
    // trip.
    local.AddGameAssets(-3, "", {}, assets);
    ASSERT_TRUE(local.Save());

    GameDataLocal again(data);
    again.Init();
    EXPECT_EQ(again.data, local.data);
    ASSERT_EQ(again.data.gameResourcesInfo.size(), 2U);
    EXPECT_EQ(again.data.gameResourcesInfo[0].title, "Night Shift");
    EXPECT_EQ(again.data.gameResourcesInfo[0].GetLengthAll(), 5'000'000'010);
    EXPECT_EQ(again.data.gameResourcesInfo[1].game_id, -3);
}

TEST_F(GameDataLocalTest, AddingAgainUpdatesInPlace) {
    GameDataLocal local(data);
    local.Init();
    assets.sizes = {{"a", 1}};
    local.AddGameAssets(7, "First title", {"a"}, assets);
    assets.sizes = {{"a", 2}, {"b", 3}};
    // The second call finds story 7 by its id. It keeps the first title, updates "a" from 1 to 2
    // and appends "b", so the list still has one story with two files.
    local.AddGameAssets(7, "Other title", {"a", "b"}, assets);
    ASSERT_EQ(local.data.gameResourcesInfo.size(), 1U);
    const GameResourcesInfo& g = local.data.gameResourcesInfo[0];
    EXPECT_EQ(g.title, "First title");
    ASSERT_EQ(g.gameRes.size(), 2U);
    EXPECT_EQ(g.gameRes[0], (GameSingleRes{"a", 2}));
    EXPECT_EQ(g.gameRes[1], (GameSingleRes{"b", 3}));
}

TEST_F(GameDataLocalTest, ClearingAStoryDeletesItsFiles) {
    GameDataLocal local(data);
    local.Init();
    local.AddGameAssets(1, "one", {"x", "bad", "y"}, assets);
    local.AddGameAssets(2, "two", {"z"}, assets);
    // Deleting "bad" throws between "x" and "y". The exception must not escape or stop the loop,
    // and the story leaves the list even though one of its files could not be deleted.
    local.data.ClearGameById(1, assets);
    EXPECT_EQ(assets.deleted, (std::vector<std::string>{"x:disk", "y:disk"}));  // "bad" failed alone
    ASSERT_EQ(local.data.gameResourcesInfo.size(), 1U);
    EXPECT_EQ(local.data.gameResourcesInfo[0].game_id, 2);
    // An id that is not in the list changes nothing.
    local.data.ClearGameById(99, assets);
    EXPECT_EQ(local.data.gameResourcesInfo.size(), 1U);
}

TEST_F(GameDataLocalTest, DamagedOrForeignFilesReadAsEmpty) {
    GameDataLocal local(data);
    local.Init();
    assets.sizes = {{"a", 1}};
    local.AddGameAssets(1, "one", {"a"}, assets);
    const std::string good = local.data.Serialize();

    std::string flipped = good;
    // Changes a single bit in the payload and leaves the header and the length as they were, so
    // the checksum is what gives it away.
    flipped[flipped.size() - 3] ^= 0x40;
    std::string otherVersion = good;
    // Byte 4 is the first after the four-byte magic and the low byte of the version, which turns
    // from 1 into 2.
    otherVersion[4] = 2;
    // Keeps the 16 header bytes and swaps the payload for four 0xff bytes, so the stated length
    // and checksum no longer match. The explicit length 4 gives exactly these bytes.
    std::string hugeCount = good.substr(0, 16) + std::string("\xff\xff\xff\xff", 4);
    GameDataLocalBody negative = local.data;
    // Serialize writes the value as it is and computes a matching checksum, so the reader can
    // refuse this file only by looking at the size itself.
    negative.gameResourcesInfo[0].gameRes[0].fileSize = -1;  // intact header and checksum
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"truncated header", good.substr(0, 7)},
        {"truncated payload", good.substr(0, good.size() - 1)},
        {"longer than stated", good + "x"},
        {"bit flipped", flipped},
        {"other version", otherVersion},
        {"foreign", "{\"gameResourcesInfo\":[]}"},
        {"garbage payload", hugeCount},
        {"negative size", negative.Serialize()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(data.WriteBytes(GameDataLocal::FILE_NAME, c.bytes).Ok());
        GameDataLocal read(data);
        read.Init();
        EXPECT_TRUE(read.data.gameResourcesInfo.empty());
        // The damaged file is left alone until the next save.
        EXPECT_EQ(data.ReadBytes(GameDataLocal::FILE_NAME), c.bytes);
    }
    // The untouched bytes still read in full, which shows that the cases above failed because of
    // their changes and not because of the way they were written.
    ASSERT_TRUE(data.WriteBytes(GameDataLocal::FILE_NAME, good).Ok());
    GameDataLocal read(data);
    read.Init();
    EXPECT_EQ(read.data, local.data);
}

// `payload` behind a correct header: the magic, version 1, its length and its CRC-32.
std::string Sealed(std::string_view payload) {
    uint32_t crc = 0xFFFFFFFFU;
    for (char ch : payload) {
        // The cast matters where char is signed: a byte such as 0xff would otherwise extend to 32
        // one-bits and spoil the upper part of the checksum.
        crc ^= static_cast<uint8_t>(ch);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1U) ^ ((crc & 1U) != 0 ? 0xEDB88320U : 0U);
        }
    }
    crc ^= 0xFFFFFFFFU;
    std::string file = "OVGL";
    // Writes the lowest byte first, whatever the machine's own order: put(1, 2) appends 01 00.
    const auto put = [&file](uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            file.push_back(static_cast<char>((value >> (8 * i)) & 0xFFU));
        }
    };
    // With the magic the header comes to 4 + 2 + 2 + 4 + 4 = 16 bytes, the offset at which the
    // tests cut off the payload.
    put(1, 2);
    put(0, 2);
    put(payload.size(), 4);
    put(crc, 4);
    return file.append(payload);
}

TEST_F(GameDataLocalTest, AnIntactHeaderOverAPayloadThatDoesNotAddUpReadsAsEmpty) {
    const std::string good = GameDataLocalBody{{{"one", 1, {{"a", 1}}}}}.Serialize();
    const std::string payload = good.substr(16);
    // Confirms that the header built here equals the real one. Without this, the files below could
    // be refused for a wrong header and the test would prove nothing about the payload.
    ASSERT_EQ(Sealed(payload), good);

    // One story, untitled, id 1, listing 2^32 - 1 files and holding none.
    const std::string manyFiles("\x01\0\0\0\0\0\0\0\x01\0\0\0\xff\xff\xff\xff", 16);
    // Length and checksum are right for both files, so only reading the payload can refuse them:
    // one has a byte left over after the last story, the other promises files that its bytes
    // cannot hold. The count must not be trusted for reserving memory either.
    for (const std::string& bytes : {Sealed(payload + "x"), Sealed(manyFiles)}) {
        ASSERT_TRUE(data.WriteBytes(GameDataLocal::FILE_NAME, bytes).Ok());
        GameDataLocal read(data);
        read.Init();
        EXPECT_TRUE(read.data.gameResourcesInfo.empty());
    }
}

TEST_F(GameDataLocalTest, TotalSizeSaturatesInsteadOfOverflowing) {
    // An intact file listing story 1 with two files "x" and "y" of INT64_MAX bytes each.
    const std::string hex =
        "4f56474c010000002b0000002ec60a8f01000000010000006101000000020000000100000078ffffffffffffff7f01000000"
        "79ffffffffffffff7f";
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        // Two hex digits make one byte: "4f" becomes 79, the letter O that starts the magic.
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    auto body = GameDataLocalBody::Deserialize(bytes);
    ASSERT_TRUE(body);
    ASSERT_EQ(body->gameResourcesInfo.size(), 1U);
    EXPECT_EQ(body->gameResourcesInfo[0].gameRes.size(), 2U);
    // Adding the two sizes directly would overflow a signed 64-bit integer, which is undefined in
    // C++, so the sum stops at the maximum.
    EXPECT_EQ(body->gameResourcesInfo[0].GetLengthAll(), std::numeric_limits<int64_t>::max());
}

TEST_F(GameDataLocalTest, ANegativeSizeFromTheStoreIsRecordedAsZero) {
    // The list must stay readable whatever the store answers.
    GameDataLocal local(data);
    local.Init();
    assets.sizes = {{"a", -7}, {"b", 3}};
    // A stored -7 would make the next start read the whole list as empty, as the "negative size"
    // case above shows, and "b" would be lost with it. Recording 0 keeps both files.
    local.AddGameAssets(4, "four", {"a", "b"}, assets);
    ASSERT_TRUE(local.Save());
    GameDataLocal again(data);
    again.Init();
    ASSERT_EQ(again.data.gameResourcesInfo.size(), 1U);
    EXPECT_EQ(again.data.gameResourcesInfo[0].gameRes, (std::vector<GameSingleRes>{{"a", 0}, {"b", 3}}));
}

}  // namespace
}  // namespace Orvanta

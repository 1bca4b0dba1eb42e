// Reads the input with one of the client's record readers, chosen by the first byte: a server answer
// (envelope, log-in data, link, reward, backfill), the user record, the player profile, or the local
// story-files list (as raw file bytes, or as a payload wrapped in an intact header so the checksum does not
// stop the reader at the door). Whatever the bytes are, no reader may crash or throw, and what a reader
// keeps must survive being written and read again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>

#include "app/AppData.h"
#include "app/AssetStore.h"
#include "app/Envelope.h"
#include "app/GameDataLocal.h"
#include "app/User.h"
#include "app/UserProfile.h"
#include "json/Json.h"
#include "json/Log.h"
#include "json/Record.h"
#include "server/Responses.h"

namespace {
using namespace Orvanta;

// Stops the run with the input saved: a broken invariant is a finding like a crash.
void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

template <class T>
bool HasUnread() {
    bool found = false;
    T probe{};
    OrvantaVisitFields(probe, [&](const char*, auto& field) {
        found = found || std::is_same_v<std::remove_cvref_t<decltype(field)>, Json::Unread>;
    });
    return found;
}

// Read, write, read the written text again: the second write equals the first. A record that carries
// unread members keeps every member of the input object.
template <class T, Json::JsonValue J>
void CheckRecord(std::string_view text) {
    auto parsed = Json::Parse<J>(text);
    if (!parsed) {
        return;
    }
    T record = Json::Read<T>(*parsed);
    Json::Ordered first = Json::Write(record);
    static const bool keepsAll = HasUnread<T>();
    if (keepsAll && parsed->is_object()) {
        for (auto it = parsed->begin(); it != parsed->end(); ++it) {
            Require(first.contains(it.key()));
        }
    }
    auto again = Json::Parse<J>(Json::WriteText(record));
    Require(again.has_value());
    Json::Ordered second = Json::Write(Json::Read<T>(*again));
    Require(first == second);
    if constexpr (std::is_same_v<T, UserProfile>) {
        (void)record.ToString();
    }
}

class NoAssets final : public AssetStore {
public:
    int64_t GetAssetSize(std::string_view address) override { return static_cast<int64_t>(address.size()); }
    void DeleteAsset(std::string_view, bool) override { ++deleted; }
    size_t deleted = 0;
};

void CheckStoryFiles(const GameDataLocalBody& body) {
    std::string bytes = body.Serialize();
    auto back = GameDataLocalBody::Deserialize(bytes);
    Require(back.has_value() && *back == body);
    GameDataLocalBody copy = body;
    NoAssets assets;
    for (const GameResourcesInfo& game : body.gameResourcesInfo) {
        (void)game.GetLengthAll();
        Require(copy.Find(game.game_id) != nullptr);
    }
    if (!body.gameResourcesInfo.empty()) {
        copy.ClearGameById(body.gameResourcesInfo.front().game_id, assets);
    }
}

// Bitwise CRC-32 (reflected, 0xEDB88320), so the wrapped payload gets the checksum the reader expects.
uint32_t Checksum(std::string_view bytes) {
    uint32_t c = 0xFFFFFFFFU;
    for (char ch : bytes) {
        c ^= static_cast<uint8_t>(ch);
        for (int k = 0; k < 8; ++k) {
            c = (c >> 1U) ^ (0xEDB88320U & (0U - (c & 1U)));
        }
    }
    return ~c;
}

void PutLittleEndian(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFU));
    }
}

std::string WrapStoryFiles(std::string_view payload) {
    std::string file = "OVGL";
    PutLittleEndian(file, GameDataLocal::FORMAT_VERSION, 2);
    PutLittleEndian(file, 0, 2);
    PutLittleEndian(file, payload.size(), 4);
    PutLittleEndian(file, Checksum(payload), 4);
    file.append(payload);
    return file;
}

}  // namespace

// Undefined behaviour stops the run like a crash, so the input that shows it is saved.
extern "C" const char* __ubsan_default_options() {  // NOLINT(bugprone-reserved-identifier)
    return "halt_on_error=1:print_stacktrace=1";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        Log::SetConsoleOutput(false);
        return true;
    }();
    (void)quiet;
    if (size == 0) {
        return 0;
    }
    const uint8_t reader = data[0];
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    using Json::Ordered;
    using Json::Value;
    switch (reader % 12) {
        case 0:
            CheckRecord<AppData::RootObject, Value>(text);
            break;
        case 1:
            CheckRecord<AppData::RootObject, Ordered>(text);
            break;
        case 2:
            CheckRecord<AppData::Payload, Value>(text);
            break;
        case 3:
            CheckRecord<Api::BaseRootObject, Value>(text);
            break;
        case 4:
            CheckRecord<Api::LinkAccountResponse::RootObject, Value>(text);
            break;
        case 5:
            CheckRecord<Api::PostRewardResponse::RootObject, Value>(text);
            break;
        case 6:
            CheckRecord<Api::RewardedBackfillResponse::RootObject, Value>(text);
            break;
        case 7:
            CheckRecord<Api::User, Value>(text);
            break;
        case 8:
            CheckRecord<UserProfile, Ordered>(text);
            break;
        case 9:
            CheckRecord<AppData::TapBar, Ordered>(text);
            break;
        case 10:
            if (auto body = GameDataLocalBody::Deserialize(text)) {
                CheckStoryFiles(*body);
            }
            break;
        default: {
            std::string file = WrapStoryFiles(text);
            if (auto body = GameDataLocalBody::Deserialize(file)) {
                Require(body->Serialize() == file);
                CheckStoryFiles(*body);
            }
            break;
        }
    }
    return 0;
}

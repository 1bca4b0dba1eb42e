/*
 * Each answer type is a plain struct followed by an ORVANTA_RECORD line listing its fields, with
 * nested structs defined before the ones that hold them. The three RootObject types share the
 * envelope through BaseRootObject and differ in their payload. Readers have to test each optional
 * level in turn, for example payload, then data, then user.
 */
#pragma once
// Typed answers of the game server: the envelope plus a "payload".

#include <optional>
#include <string>

#include "app/AppData.h"
#include "app/Envelope.h"
#include "app/User.h"
#include "json/Record.h"

namespace Orvanta::Api {

namespace LinkAccountResponse {

struct Data {
    std::optional<User> user;
    std::optional<std::string> token;
};
// The macro sees only the names given to it, so a field added to the struct has to be named here
// as well.
ORVANTA_RECORD(Data, user, token)

struct Payload {
    std::optional<Message> message;  // a non-blank code means the link succeeded
    std::optional<Data> data;
};
ORVANTA_RECORD(Payload, message, data)

struct RootObject : BaseRootObject {
    std::optional<Payload> payload;
};
// The five names before payload are inherited from BaseRootObject and still have to be listed.
ORVANTA_RECORD(RootObject, status, platform, version, errors, callbacks, payload)

}  // namespace LinkAccountResponse

namespace PostRewardResponse {

struct Payload {
    std::optional<User> user;
    // Plain text here, unlike the Message object in the link-account payload.
    std::optional<std::string> message;
    std::optional<AppData::StoreVideoReward> videoReward;
    std::optional<AppData::StoreGift> gift;
};
ORVANTA_RECORD(Payload, user, message, videoReward, gift)

struct RootObject : BaseRootObject {
    std::optional<Payload> payload;
};
ORVANTA_RECORD(RootObject, status, platform, version, errors, callbacks, payload)

}  // namespace PostRewardResponse

namespace RewardedBackfillResponse {

struct Media {
    std::optional<std::string> type, portrait, landscape;
};
ORVANTA_RECORD(Media, type, portrait, landscape)

struct ButtonConfig {
    std::optional<std::string> text, color;
};
ORVANTA_RECORD(ButtonConfig, text, color)

struct Url {
    std::optional<std::string> adjust, android, ios;
};
ORVANTA_RECORD(Url, adjust, android, ios)

struct Target {
    std::optional<std::string> type;
    std::optional<Url> url;
    // Not optional like its neighbours: it stays 0 when nothing is stored, so an absent id cannot
    // be told from 0.
    int gameId = 0;
};
ORVANTA_RECORD(Target, type, url, gameId)

struct Payload {
    std::optional<std::string> title;
    std::optional<std::string> icon;
    std::optional<Media> media;
    std::optional<ButtonConfig> button;
    std::optional<Target> target;
    int timer = 0;  // seconds before the close button shows
};
ORVANTA_RECORD(Payload, title, icon, media, button, target, timer)

struct RootObject : BaseRootObject {
    std::optional<Payload> payload;
};
ORVANTA_RECORD(RootObject, status, platform, version, errors, callbacks, payload)

}  // namespace RewardedBackfillResponse

}  // namespace Orvanta::Api

#pragma once
// What the story player and the story views need from the client around them, as narrow seams: the game
// server (saves and unlocks), the player's account (balances, token), the picture batch of a chapter, the
// local save folder and the device's vibration motor.
//
// The application fills the one set of hooks at start-up with the adapters of StoryAdapters.h; tests plug in
// doubles. Every pointer may be null: the player then does the least that keeps the chapter playable (no
// server calls, balances of 0, pictures reported missing, no local save, vibrations only logged).
// Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "app/CurrencyType.h"
#include "json/Json.h"

namespace Orvanta::Platform {
class DataFolder;
class Haptics;
}  // namespace Orvanta::Platform

namespace Orvanta::Story {

class StoryPlayer;

// The answer of a server call: the body text and the HTTP status code. The request pipeline never calls it
// for a request that failed in transport (it retries and shows the network notice instead).
using ServerAnswer = std::function<void(const std::string& body, int statusCode)>;
// Runs instead of the answer when none will come (the pipeline gave up, the server answered 401, or the
// answer could not be read).
using NoAnswer = std::function<void()>;

class StoryServerGateway {
public:
    virtual ~StoryServerGateway() = default;
    // Whether the signed-in user has a token that authorized calls may carry.
    virtual bool IsAuthTokenOK() const = 0;
    // The saved-state document of story `gameId`; `method` is "PUT" for a completed chapter, else "POST".
    virtual void SaveStory(int gameId, int leave, const std::string& method, const std::string& body,
                           ServerAnswer answer) = 0;
    // A paid pick and a media unlock of chapter `chapterId` of story `gameId`. Exactly one of `answer` and
    // `noAnswer` runs: a caller that holds a pick or a charge until the answer always learns its end.
    virtual void UnlockChoice(int gameId, int chapterId, const std::string& body, ServerAnswer answer,
                              NoAnswer noAnswer) = 0;
    virtual void UnlockMedia(int gameId, int chapterId, const std::string& body, ServerAnswer answer,
                             NoAnswer noAnswer) = 0;
    // The wardrobe: unlocks one piece ({"item_id"}) of chapter `chapterId` of story `gameId`, and saves a
    // whole outfit ({"items_id", "options"}). Exactly one of `answer` and `noAnswer` runs.
    virtual void UnlockWear(int gameId, int chapterId, const std::string& body, ServerAnswer answer,
                            NoAnswer noAnswer) = 0;
    virtual void SaveWear(const std::string& body, ServerAnswer answer, NoAnswer noAnswer) = 0;
    // Signs the device in ("auth/join"); used by the development launcher only.
    virtual void Join(const std::string& body, ServerAnswer answer) = 0;
};

class StoryAccount {
public:
    virtual ~StoryAccount() = default;
    virtual int Balance(CurrencyType type) const = 0;
    virtual void SetBalance(CurrencyType type, int amount) = 0;
    // Copies the user members of a server answer into the profile (the caller raises the currency event).
    virtual void UpdateUser(const Json::Value& user) = 0;
};

class StoryAssetLoader {
public:
    // Progress of a batch: the address that just finished, how many finished, how many the batch holds.
    using Progress = std::function<void(const std::string& url, int finished, int count)>;
    virtual ~StoryAssetLoader() = default;
    // Downloads (or finds in the cache) every picture of `urls` (distinct, none empty) and calls `finished`
    // once with whether all of them arrived.
    virtual void LoadPictures(const std::vector<std::string>& urls,
                              std::function<void(bool allArrived)> finished, Progress progress) = 0;
};

struct StoryServicesSet {
    StoryServerGateway* server = nullptr;
    StoryAccount* account = nullptr;
    StoryAssetLoader* assets = nullptr;
    const Platform::DataFolder* dataFolder = nullptr;  // the persistent data folder (local save)
    Platform::Haptics* haptics = nullptr;
    // Takes the story player off the screen stack. Empty: the screen stack's PopScene.
    std::function<void()> popPlayerScreen;
    // Puts a story player in place of the top scene (the development launcher). Empty: the screen stack's
    // ReplaceScene.
    std::function<void(StoryPlayer*)> showPlayerScreen;
    // The device's unique identifier, sent when the development launcher signs in.
    std::string deviceId;
    // Sends the text of an error report of the parser. Empty: reports are only logged.
    std::function<void(const std::string&)> reportError;
    // Shows the transient network-error notice. Empty: the request pipeline's notice.
    std::function<void()> networkErrorNotice;
};

// The one set of hooks of this process (filled at start-up and by tests).
StoryServicesSet& Services();

// Whether a server answer carries error messages ("errors"."messages" is a non-empty array). Every answer
// has an "errors" member; only messages in it are errors.
bool HasErrorMessages(const Json::Value& answer);
// Copies "user" of an answer's "payload" into the account and tells the balance displays (nothing without
// a "user" object).
void UpdateUserFrom(const Json::Value& payload);
// Tells the player that a call got no answer (the network-error notice).
void ShowNetworkErrorNotice();

}  // namespace Orvanta::Story

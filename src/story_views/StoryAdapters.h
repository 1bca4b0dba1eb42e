#pragma once
// The real neighbours behind the story seams of StoryServices.h: the user record of GameData for balances
// and the token, the request pipeline with the endpoint table for server calls, the asset cache for the
// chapter's pictures. The application creates them at start-up and puts them into Story::Services().
// Each adapter refers to its neighbour, which must outlive it.

#include "story_views/StoryServices.h"

namespace Orvanta {
class GameData;
}

namespace Orvanta::Story {

class GameDataStoryAccount final : public StoryAccount {
public:
    explicit GameDataStoryAccount(GameData& gameData) : gameData_(gameData) {}
    int Balance(CurrencyType type) const override;
    void SetBalance(CurrencyType type, int amount) override;
    void UpdateUser(const Json::Value& user) override;

private:
    GameData& gameData_;
};

// Sends through ClientServerManager with the authorization headers of GameData.
class PipelineStoryServer final : public StoryServerGateway {
public:
    explicit PipelineStoryServer(GameData& gameData) : gameData_(gameData) {}
    bool IsAuthTokenOK() const override;
    void SaveStory(int gameId, int leave, const std::string& method, const std::string& body,
                   ServerAnswer answer) override;
    void UnlockChoice(int gameId, int chapterId, const std::string& body, ServerAnswer answer,
                      NoAnswer noAnswer) override;
    void UnlockMedia(int gameId, int chapterId, const std::string& body, ServerAnswer answer,
                     NoAnswer noAnswer) override;
    void UnlockWear(int gameId, int chapterId, const std::string& body, ServerAnswer answer,
                    NoAnswer noAnswer) override;
    void SaveWear(const std::string& body, ServerAnswer answer, NoAnswer noAnswer) override;
    void Join(const std::string& body, ServerAnswer answer) override;

private:
    void Send(std::string uri, std::string method, std::string body, bool authorized, ServerAnswer answer,
              NoAnswer noAnswer = nullptr);
    GameData& gameData_;
};

// Each picture is kept under the cache's digest naming ("M"), full-rectangle, with the default expiry.
class AssetCacheStoryLoader final : public StoryAssetLoader {
public:
    void LoadPictures(const std::vector<std::string>& urls, std::function<void(bool allArrived)> finished,
                      Progress progress) override;
};

}  // namespace Orvanta::Story

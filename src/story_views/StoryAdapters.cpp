/*
 * Connects the story seams to the running client: balances and the token check go to GameData,
 * server calls go to ClientServerManager, and picture lists become batches for AssetCache. Each
 * public server call picks its endpoint from RestApi, then passes through Send, which builds the
 * request and hands over the callbacks. Nothing is cached here, so balance and token are asked of
 * GameData afresh on every call.
 */
#include "story_views/StoryAdapters.h"

#include <map>
#include <utility>

#include "app/GameData.h"
#include "content/AssetCache.h"
#include "server/CSRequestHelper.h"
#include "server/ClientServerManager.h"
#include "server/RestApi.h"

namespace Orvanta::Story {

int GameDataStoryAccount::Balance(CurrencyType type) const {
    // Without a user record the balance reads as 0 and SetBalance drops its amount, so callers
    // need no check of their own.
    return gameData_.User ? gameData_.User->Balance(type) : 0;
}

void GameDataStoryAccount::SetBalance(CurrencyType type, int amount) {
    if (gameData_.User) {
        gameData_.User->SetBalance(type, amount);
    }
}

void GameDataStoryAccount::UpdateUser(const Json::Value& user) {
    gameData_.UpdateUserStats(&user);
}

bool PipelineStoryServer::IsAuthTokenOK() const {
    return gameData_.IsAuthTokenOK();
}

void PipelineStoryServer::Send(std::string uri, std::string method, std::string body, bool authorized,
                               ServerAnswer answer, NoAnswer noAnswer) {
    Api::CSRequestHelper request;
    request.Uri = std::move(uri);
    request.Method = std::move(method);
    // Join is the one call that passes false, since it runs to sign the device in; the saves and
    // unlocks all carry the headers.
    if (authorized) {
        request.Headers = gameData_.BuildAuthDict(false);
    }
    request.BodyString = std::move(body);
    // SaveStory and Join pass no handler, so this stays empty for them and their callers hear only
    // of answers that arrive.
    request.onNoAnswer = std::move(noAnswer);
    Api::ClientServerManager::Instance().SendServerCall<std::string>(
        std::move(request), [done = std::move(answer)](const std::string& text, int statusCode) {
            // An empty answer is allowed for callers that don't care about the outcome; invoking
            // an empty std::function would throw.
            if (done) {
                done(text, statusCode);
            }
        });
}

void PipelineStoryServer::SaveStory(int gameId, int leave, const std::string& method, const std::string& body,
                                    ServerAnswer answer) {
    // The verb is the caller's choice here, whereas the other calls fix theirs.
    Send(Api::RestApi::PutAPI_SaveStory(gameId, leave), method, body, true, std::move(answer));
}

void PipelineStoryServer::UnlockChoice(int gameId, int chapterId, const std::string& body,
                                       ServerAnswer answer, NoAnswer noAnswer) {
    Send(Api::RestApi::PutAPI_UnlockChoice(gameId, chapterId), "PUT", body, true, std::move(answer),
         std::move(noAnswer));
}

void PipelineStoryServer::UnlockMedia(int gameId, int chapterId, const std::string& body, ServerAnswer answer,
                                      NoAnswer noAnswer) {
    Send(Api::RestApi::PostAPI_UnlockCollection(gameId, chapterId), "PUT", body, true, std::move(answer),
         std::move(noAnswer));
}

void PipelineStoryServer::UnlockWear(int gameId, int chapterId, const std::string& body, ServerAnswer answer,
                                     NoAnswer noAnswer) {
    Send(Api::RestApi::PutAPI_UnlockWearItem(gameId, chapterId), "PUT", body, true, std::move(answer),
         std::move(noAnswer));
}

void PipelineStoryServer::SaveWear(const std::string& body, ServerAnswer answer, NoAnswer noAnswer) {
    Send(Api::RestApi::PutAPI_SaveWearedItems(), "PUT", body, true, std::move(answer), std::move(noAnswer));
}

void PipelineStoryServer::Join(const std::string& body, ServerAnswer answer) {
    Send(Api::RestApi::PostAPI_Auth(), "POST", body, false, std::move(answer));
}

void AssetCacheStoryLoader::LoadPictures(const std::vector<std::string>& urls,
                                         std::function<void(bool allArrived)> finished, Progress progress) {
    using Helpers::Asset;
    std::map<std::string, Asset> files;
    for (const std::string& url : urls) {
        // emplace keeps the first entry for a key, so an address listed twice is still one file in
        // the batch.
        files.emplace(url, Asset::Create(url, Helpers::EXPIRATION_DEFAULT, Helpers::MeshType::FullRect, "M"));
    }
    Helpers::AssetCache::Instance().EnqueueResAndWait(files, std::move(finished), std::move(progress));
}

}  // namespace Orvanta::Story

#pragma once
// The scriptable test double of the social network's SDK (SocialLogin.h). Each kind of call answers as
// its script says (Scripted.h); the fake records what was asked.
//
//   Social::FakeSocialLogin fb;
//   fb.graphResult = R"({"id":"7","name":"Ann"})";      // the player refused the e-mail permission
//   fb.login = {.reply = Reply::Cancel};
//
// Succeeding calls change the state a real SDK would: Init makes it initialised, a sign-in makes
// `loginToken` the current token, LogOut clears it. A failed Init leaves it uninitialised (the callback
// still runs). Answers come from the frame loop like a real SDK's, and never after the fake is destroyed.

#include <optional>
#include <string>
#include <vector>

#include "platform/social/Deferred.h"
#include "platform/social/Scripted.h"
#include "platform/social/SocialLogin.h"

namespace Orvanta::Platform::Social {

class FakeSocialLogin final : public SocialLogin {
public:
    // --- scripts ---
    Scripted init;
    Scripted login;
    Scripted graph;    // Cancel answers a cancelled result
    Scripted appLink;  // Cancel answers like Fail
    Scripted share;
    // The token a succeeding sign-in grants.
    AccessToken loginToken{
        .tokenString = "fake-access-token", .userId = "1000001", .permissions = {"email", "public_profile"}};
    // The raw answer of a succeeding graph request; nullopt: the SDK answers no result at all.
    std::optional<std::string> graphResult =
        R"({"id":"1000001","name":"Test Player","email":"player@example.test"})";
    std::string appLinkUrl;  // the deferred link a succeeding fetch answers
    std::string sharePostId;
    // Inconsistent SDK states the handlers must survive: a succeeding sign-in that leaves the player signed
    // out, and a signed-in player without a current token.
    bool signInOnSuccess = true;
    bool tokenMissing = false;

    // --- state a test may set directly ---
    void SetInitialized(bool initialized) { initialized_ = initialized; }
    void SetLoggedIn(std::optional<AccessToken> token) {
        loggedIn_ = token.has_value();
        token_ = std::move(token);
    }

    // --- what was asked ---
    int initCalls = 0;
    int activateCalls = 0;
    int logoutCalls = 0;
    int appLinkCalls = 0;
    std::vector<std::vector<std::string>> loginPermissions;
    std::vector<std::pair<std::string, Http::Method>> graphRequests;
    std::vector<FeedShareParams> shares;
    // Callbacks held back by Reply::Never.
    size_t Unanswered() const { return held_; }

    // --- SocialLogin ---
    void Init(InitCallback onInitComplete) override;
    bool IsInitialized() const override { return initialized_; }
    void ActivateApp() override { ++activateCalls; }
    bool IsLoggedIn() const override { return loggedIn_; }
    void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                  LoginCallback callback) override;
    std::optional<AccessToken> CurrentAccessToken() const override {
        return loggedIn_ && !tokenMissing ? token_ : std::nullopt;
    }
    void GraphRequest(const std::string& path, Http::Method method, GraphCallback callback) override;
    void LogOut() override;
    void FetchDeferredAppLinkData(AppLinkCallback callback) override;
    void FeedShare(const FeedShareParams& params, ShareCallback callback) override;

private:
    // Schedules `answer` as `script` says; false (and nothing scheduled) for Reply::Never.
    bool Schedule(const Scripted& script, std::function<void()> answer);

    bool initialized_ = false;
    bool loggedIn_ = false;
    std::optional<AccessToken> token_;
    size_t held_ = 0;
    Deferred later_;
};

}  // namespace Orvanta::Platform::Social

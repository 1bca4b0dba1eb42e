#pragma once
// Notification manager tests start from an empty world on the fixed-step clock with the request pipeline
// on a scripted HTTP client, so a reported opening is a request the test can look at.

#include <gtest/gtest.h>

#include <string>

#include "app/Config.h"
#include "engine/World.h"
#include "platform/http/FakeClient.h"
#include "server/ClientServerManager.h"

namespace Orvanta::Services::Testing {

namespace Http = Platform::Http;
using Engine::World;

class NotificationsTest : public ::testing::Test {
protected:
    struct Notice : Api::NetworkErrorNotice {
        void NewNetworkError(const std::string&, const std::string&) override { ++shown; }
        int shown = 0;
    };

    void SetUp() override {
        World::Reset();
        World::AddPhaseHook(Engine::Phase::HttpCompletions, [this] { http.Poll(); });
        Api::ClientServerManager::Instance().Setup({.http = &http, .networkError = &notice});
    }
    void TearDown() override { World::Reset(); }

    static std::string OpenUrl(const std::string& id) {
        return Config::GetString("apiUrlBase") + "notification/open/" + id;
    }

    // Runs frames until the pipeline has nothing in flight (at most a minute of game time).
    static void Settle() {
        World::RunFrames(1);
        World::RunUntil([] { return Api::ClientServerManager::Instance().InFlight() == 0; }, 60.0);
    }

    // Whether a request carried an authorization header.
    static bool HasAuthorization(const Http::Request& request) {
        for (const Http::Header& h : request.headers) {
            if (Http::LowerName(h.name) == "authorization") {
                return true;
            }
        }
        return false;
    }

    Http::FakeClient http;
    Notice notice;
};

}  // namespace Orvanta::Services::Testing

#pragma once
// Ads tests start from an empty world on the fixed-step clock with: the content host of the asset cache
// (temporary folders, stored settings, a scripted HTTP client, the tiny picture format "IMG w h"), the
// request pipeline on that client, error reports collected as text, the layouts of the assets folder, a
// scripted ads SDK behind the mediation manager with every format enabled, and a recording URL opener for
// the cross-promotion.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/AppData.h"
#include "app/Config.h"
#include "engine/World.h"
#include "engine/layout/LayoutLoader.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "platform/UrlOpener.h"
#include "platform/ads/FakeAdsSdk.h"
#include "server/ClientServerManager.h"
#include "server/ErrorReporting.h"
#include "services/ads/AdsComponents.h"
#include "services/ads/CrossPromoInterstitial.h"
#include "services/ads/MediationManager.h"
#include "ui/UiComponents.h"
#include "unit/content/ContentHostFixture.h"

namespace Orvanta::Services::Testing {

using Engine::World;
using Platform::Ads::AdFormat;
using Platform::Ads::FakeAdsSdk;

class AdsTest : public Helpers::Testing::ContentHostFixture {
protected:
    void SetUp() override {
        ContentHostFixture::SetUp();
        Engine::EventSystem::Reset();
        Engine::Screen::Set({});
        Api::ClientServerManager::Instance().Setup({.http = &http});
        Api::ErrorReporting::Install(
            {.onReport = [this](const std::string& text) { reports.push_back(text); }});
        Engine::LayoutLoader::SetAssetsRoot(ORVANTA_TEST_ASSETS_DIR);
        UI::RegisterUiComponents();
        RegisterAdsComponents();
        Manager().Setup({.sdk = &sdk, .adProfile = [this] { return profile; }, .settings = settings.get()});
        CrossPromoInterstitial::Connections() = {
            .authHeaders = [] { return std::optional<std::map<std::string, std::string>>(AUTH); },
            .urlOpener = &opener};
    }
    void TearDown() override {
        World::Reset();  // the manager goes (and lets go of the SDK's events) while the SDK lives
        Engine::EventSystem::Reset();
        Engine::Screen::Set({});
        CrossPromoInterstitial::Connections() = {};
        Api::ErrorReporting::Uninstall();
        ContentHostFixture::TearDown();
    }

    static MediationManager& Manager() { return MediationManager::Instance(); }
    static std::string BannerUnit() { return Config::GetString("adsBanner_android"); }
    static std::string InterstitialUnit() { return Config::GetString("adsInterstitial_android"); }
    static std::string RewardedUnit() { return Config::GetString("adsRewardedVideo_android"); }

    // Init, and the frame in which the SDK reports itself initialised; the calls so far are forgotten.
    void Started() {
        Manager().Init();
        World::RunFrames(1);
        ASSERT_TRUE(Manager().IsSdkInitialized());
        sdk.ClearCalls();
    }

    inline static const std::map<std::string, std::string> AUTH{{"Authorization", "Bearer tok-1"}};

    FakeAdsSdk sdk;
    AppData::Ads profile{.interstitial = true, .rewarded = true, .native = false, .banner = true};
    Platform::RecordingUrlOpener opener;
    std::vector<std::string> reports;
};

}  // namespace Orvanta::Services::Testing

/*
 * Switches the parts of the test advert overlay on and off and fills in their texts. The parts are
 * references bound by the names registered at the end, and each function tolerates one that is
 * missing or gone. The view keeps no time: its caller decides when the close button appears, when
 * the countdown changes and when a panel is hidden.
 */
#include "platform/ads/TestAdvertsView.h"

#include "engine/layout/ComponentRegistry.h"
#include "engine/ui/RectTransform.h"

namespace Orvanta::Platform::Ads {

namespace {

void SetActive(const Engine::Handle<Engine::SceneObject>& object, bool active) {
    if (Engine::SceneObject* o = object.Get()) {
        o->SetActive(active);
    }
}

void SetText(const Engine::Handle<Engine::Text>& text, std::string value) {
    if (Engine::Text* t = text.Get()) {
        t->SetText(std::move(value));
    }
}

}  // namespace

// Lists the same nine references as RegisterTestAdvertComponents; keep the two in step when adding
// one.
void TestAdvertsView::VisitReferences(Engine::ReferenceVisitor& visit) {
    visit(banner);
    visit(bannerUnit);
    visit(interstitial);
    visit(interstitialUnit);
    visit(interstitialClose);
    visit(rewarded);
    visit(rewardedUnit);
    visit(rewardedCountdown);
    visit(rewardedClose);
}

void TestAdvertsView::ShowBanner(const std::string& unitId, BannerPosition position, float height) {
    Engine::SceneObject* strip = banner.Get();
    if (strip == nullptr) {
        return;
    }
    if (auto* rect = strip->GetComponent<Engine::RectTransform>()) {
        // Anchors and pivot share one edge, so the strip lies against it and extends inwards. The
        // horizontal anchors span 0 to 1, so a size delta of {0, 180} means full width and 180
        // units high.
        const float edge = position == BannerPosition::TopCenter ? 1.0F : 0.0F;
        rect->SetAnchors({0, edge}, {1, edge});
        rect->SetPivot({0.5F, edge});
        rect->SetAnchoredPosition({0, 0});
        rect->SetSizeDelta({0, height});
    }
    SetText(bannerUnit, "Banner\n" + unitId);
    strip->SetActive(true);
}

void TestAdvertsView::HideBanner() {
    SetActive(banner, false);
}

bool TestAdvertsView::BannerShown() const {
    return banner.Get() != nullptr && banner->ActiveSelf();
}

// Reports zero for a banner at the top, and also when the overlay itself is inactive although the
// strip is switched on.
float TestAdvertsView::BottomBannerHeight() const {
    if (!BannerShown() || !GetSceneObject().ActiveInHierarchy()) {
        return 0.0F;
    }
    const auto* rect = banner->GetComponent<Engine::RectTransform>();
    // The exact comparison works because ShowBanner writes exactly 0 or 1 as the anchor.
    return rect != nullptr && rect->Placement().anchorMin.y == 0.0F ? rect->Placement().sizeDelta.y : 0.0F;
}

void TestAdvertsView::ShowInterstitial(const std::string& unitId) {
    SetText(interstitialUnit, unitId);
    // Hidden before the panel appears, since the button may still be active from the previous
    // interstitial; ShowInterstitialClose brings it back.
    if (Engine::Button* close = interstitialClose.Get()) {
        close->GetSceneObject().SetActive(false);
    }
    SetActive(interstitial, true);
}

void TestAdvertsView::ShowInterstitialClose() {
    if (Engine::Button* close = interstitialClose.Get()) {
        close->GetSceneObject().SetActive(true);
    }
}

void TestAdvertsView::HideInterstitial() {
    SetActive(interstitial, false);
}

// The countdown is written before the panel is activated, so the number from an earlier video does
// not show. Unlike the interstitial's, the close button is not touched here.
void TestAdvertsView::ShowRewarded(const std::string& unitId, int secondsLeft) {
    SetText(rewardedUnit, unitId);
    SetSecondsLeft(secondsLeft);
    SetActive(rewarded, true);
}

void TestAdvertsView::SetSecondsLeft(int secondsLeft) {
    SetText(rewardedCountdown, std::to_string(secondsLeft));
}

void TestAdvertsView::HideRewarded() {
    SetActive(rewarded, false);
}

// The strings are the names a layout uses for the component and its references, so renaming one
// means changing the layouts that use it.
void RegisterTestAdvertComponents() {
    Engine::ComponentRegistry::Define<TestAdvertsView>("TestAdvertsView")
        .Ref("banner", &TestAdvertsView::banner)
        .Ref("bannerUnit", &TestAdvertsView::bannerUnit)
        .Ref("interstitial", &TestAdvertsView::interstitial)
        .Ref("interstitialUnit", &TestAdvertsView::interstitialUnit)
        .Ref("interstitialClose", &TestAdvertsView::interstitialClose)
        .Ref("rewarded", &TestAdvertsView::rewarded)
        .Ref("rewardedUnit", &TestAdvertsView::rewardedUnit)
        .Ref("rewardedCountdown", &TestAdvertsView::rewardedCountdown)
        .Ref("rewardedClose", &TestAdvertsView::rewardedClose);
}

}  // namespace Orvanta::Platform::Ads

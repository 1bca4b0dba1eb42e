#pragma once
// One free reward of the offer pop-up: a daily gift (GiftItemView) or a rewarded video (RewardItemView).
//
// An item has two looks. Claimable: bright, with the claim label. Locked: the images of the "GrayScale"
// tag tinted grey with the grey-scale material, and a countdown (HH:MM:SS on the unscaled clock) until the
// server's "timer" has run out, then the claim label again, still grey: the item becomes claimable only
// when it is set up anew from server data. Texts keep their colours in both looks.
//
// A tap on a claimable item plays the click sound and claims it: a gift at once, a video once the player
// has watched it to the end (a video closed early pays nothing). The server's answer refreshes the
// player's balances, locks the item with the answer's timer, updates the cached application data so that
// the store shows the item locked later, and plays the reward burst. An answer that refuses the claim
// (its "errors", or no payload) changes nothing. A tap on a locked item does nothing at all.
//
// The item is set up by Init with the server record; its picture, when it has one, replaces the
// background once downloaded (a picture that fails leaves the background).

#include <cstdint>
#include <string>
#include <vector>

#include "app/AppData.h"
#include "app/CurrencyType.h"
#include "engine/Component.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "server/Responses.h"
#include "ui/DynamicButtons.h"

namespace Orvanta::Screens {

// What both kinds of item share; `Record` is the server record shown (AppData::StoreGift or
// AppData::StoreVideoReward).
template <class Record>
class RewardItemBase : public Engine::Component {
public:
    static constexpr const char* GRAYSCALE_TAG = "GrayScale";
    static constexpr float LOCKED_TINT = 0.4f;

    Engine::Handle<Engine::Image> bg;
    Engine::Handle<Engine::Image> rewardType;
    // Sprite names of the reward-type icon, indexed by currency type.
    std::vector<std::string> rewardTypeSprites;
    Engine::Handle<Engine::Text> rewardText;
    Engine::Handle<Engine::Text> rewardAmount;
    Engine::Handle<Engine::Text> timerText;
    Engine::Handle<Engine::SceneObject> claimText;
    Engine::Handle<Engine::Button> button;

    // Filled at Init from the item's objects tagged GRAYSCALE_TAG, with the colours they had then.
    std::vector<Engine::Handle<Engine::Image>> grayscaleImages;
    std::vector<Engine::Handle<Engine::Text>> grayscaleTexts;
    std::vector<Engine::Color> imageColors;
    std::vector<Engine::Color> textColors;

    Record item;
    double timerStartsAt = 0;  // unscaled seconds when the countdown started

    // Sets the item up from the server's record; `type` picks the icon.
    void Init(const Record& record, CurrencyType type);
    // The caption and the claim label in the current language.
    void LocalizeTexts();
    // The tap: nothing when the item is locked.
    void OnClick();

    // Whether the countdown is running (the timer text shows).
    bool CountdownShown() const;

    void VisitReferences(Engine::ReferenceVisitor& visit) override;

protected:
    using Answer = Api::PostRewardResponse::RootObject;

    void Update() override;

    // Starts the claim after the click sound.
    virtual void Claim() = 0;
    // The endpoint of the claim.
    virtual std::string ClaimUri() const = 0;
    // The claimed item's new state in the answer, or nullptr.
    virtual const Record* Claimed(const Api::PostRewardResponse::Payload& payload) const = 0;
    // This kind's list of the store page's first offer.
    virtual std::vector<Record>* CachedList(AppData::StoreItems& offer) const = 0;

    // Sends the claim and applies the answer.
    void SendClaim();

private:
    void OnClaimAnswer(const Answer& answer, int statusCode);
    void CollectGrayscale();
    void ShowLook();
    void UpdateCountdown();
    // Locked until set up again, counting `timer` seconds down from now.
    void Lock(int timer);
    void UpdateCachedAppData() const;
    void ShowPicture(const std::string& url);

    bool collected_ = false;
    uint64_t pictureSerial_ = 0;
};

extern template class RewardItemBase<AppData::StoreGift>;
extern template class RewardItemBase<AppData::StoreVideoReward>;

// A daily gift: claimed from "rewards/store/daily".
class GiftItemView : public Engine::Cloneable<GiftItemView, RewardItemBase<AppData::StoreGift>> {
protected:
    void Claim() override { SendClaim(); }
    std::string ClaimUri() const override;
    const AppData::StoreGift* Claimed(const Api::PostRewardResponse::Payload& payload) const override;
    std::vector<AppData::StoreGift>* CachedList(AppData::StoreItems& offer) const override;
};

// A video reward: a rewarded video watched to the end, then claimed from "rewards/store/video".
class RewardItemView : public Engine::Cloneable<RewardItemView, RewardItemBase<AppData::StoreVideoReward>> {
public:
    RewardItemView() = default;
    // A copy awaits no video.
    RewardItemView(const RewardItemView& other);
    RewardItemView& operator=(const RewardItemView&) = delete;
    ~RewardItemView() override;

    // Whether the item waits for the end of a video it asked for.
    bool AwaitsVideo() const { return source_ != nullptr; }

protected:
    void OnDestroy() override { Unsubscribe(); }
    void Claim() override;
    std::string ClaimUri() const override;
    const AppData::StoreVideoReward* Claimed(const Api::PostRewardResponse::Payload& payload) const override;
    std::vector<AppData::StoreVideoReward>* CachedList(AppData::StoreItems& offer) const override;

private:
    void Unsubscribe();

    UI::RewardedVideoSource* source_ = nullptr;
    UI::RewardedVideoSource::Subscription subscription_ = 0;
};

}  // namespace Orvanta::Screens

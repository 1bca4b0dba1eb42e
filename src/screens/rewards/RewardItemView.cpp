/*
 * Runs one free reward from set-up to paid claim. Init stores the record, wires the tap, starts
 * the picture download and draws the look; a tap then goes through Claim, SendClaim and
 * OnClaimAnswer to Lock, which greys the item and restarts its countdown. The shared steps sit in
 * RewardItemBase, while the two item classes supply the endpoint, the record in the answer and the
 * cached list. Downloads, videos and answers come back later, so their callbacks hold a handle and
 * check that the item still lives.
 */
#include "screens/rewards/RewardItemView.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <utility>

#include "content/Utils.h"
#include "engine/World.h"
#include "json/Log.h"
#include "screens/rewards/OfferPopup.h"
#include "server/ClientServerManager.h"
#include "server/RestApi.h"
#include "story_views/bubbles/BubbleSupport.h"
#include "story_views/framework/AbstractStoryView.h"
#include "ui/UiServices.h"

namespace Orvanta::Screens {
namespace {

void SetShown(Engine::SceneObject* object, bool shown) {
    if (object != nullptr) {
        object->SetActive(shown);
    }
}

// Empty text counts as blank too, since all_of is true for an empty range. The unsigned char
// parameter keeps isspace defined for bytes above 127.
bool IsBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

double UnscaledNow() {
    return Engine::World::GetClock().UnscaledTime();
}

// The server's refusal, for the log: its codes, or the status.
// HH:MM:SS with every whole hour counted: a daily gift's 24 hours read 24:00:00, where the usual time text
// drops whole days and would read 00:00:00.
std::string CountdownText(double seconds) {
    // Negative time becomes 0 and fractions are cut off: 3725.9 gives 3725, which is 1 hour, 62 %
    // 60 = 2 minutes and 5 seconds, so 01:02:05.
    const auto total = static_cast<long long>(std::max(0.0, seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    return text;
}

// Joins the error codes with commas, with "?" for a message without one: codes A and B read "A,
// B". With no messages the text falls back to the status, such as "status 500".
std::string Refusal(const Api::BaseRootObject& answer, int statusCode) {
    std::string codes;
    if (answer.errors) {
        for (const Api::Message& message : answer.errors->messages) {
            codes += (codes.empty() ? "" : ", ") + message.code.value_or("?");
        }
    }
    return codes.empty() ? "status " + std::to_string(statusCode) : codes;
}

}  // namespace

template <class Record>
void RewardItemBase<Record>::VisitReferences(Engine::ReferenceVisitor& visit) {
    visit(bg);
    visit(rewardType);
    visit(rewardText);
    visit(rewardAmount);
    visit(timerText);
    visit(claimText);
    visit(button);
    visit(grayscaleImages);
    visit(grayscaleTexts);
}

template <class Record>
void RewardItemBase<Record>::LocalizeTexts() {
    if (Engine::Text* caption = rewardText.Get()) {
        caption->SetText(UI::Localize(item.label.value_or("")));
    }
    // claimText is the label's whole object, so the text is searched within it, inactive ones
    // included, because the label is hidden while a countdown runs.
    if (Engine::Text* claim = claimText
                                  ? claimText->GetComponentInChildren<Engine::Text>(Engine::Inactive::Include)
                                  : nullptr) {
        claim->SetText(UI::Localize("CLAIM"));
    }
}

template <class Record>
void RewardItemBase<Record>::Init(const Record& record, CurrencyType type) {
    item = record;
    if (Engine::Text* amount = rewardAmount.Get()) {
        amount->SetText(std::to_string(item.reward));
    }
    const auto index = static_cast<size_t>(type);
    if (Engine::Image* icon = rewardType.Get(); icon != nullptr && index < rewardTypeSprites.size()) {
        icon->spriteName = rewardTypeSprites[index];
        icon->SetSprite(nullptr);
        icon->preserveAspect = true;
    }
    LocalizeTexts();
    if (Engine::Button* tap = button.Get()) {
        // Init may run again on the same item; without this, one tap would call OnClick twice.
        tap->onClick.RemoveAllListeners();
        Engine::Handle<RewardItemBase> self(this);
        tap->onClick.AddListener([self] {
            if (RewardItemBase* bound = self.Get()) {
                bound->OnClick();
            }
        });
    }
    ShowPicture(item.picture.value_or(""));
    // The colours have to be read before ShowLook tints them, and timerStartsAt set before it
    // works out the countdown.
    CollectGrayscale();
    timerStartsAt = UnscaledNow();
    ShowLook();
}

template <class Record>
void RewardItemBase<Record>::ShowPicture(const std::string& url) {
    // Raised even for a blank address, so a download still under way for an earlier record is
    // ignored when it ends. With calls 1 and 2 pending, only the answer carrying serial 2 is
    // applied.
    const uint64_t serial = ++pictureSerial_;
    if (IsBlank(url)) {
        return;
    }
    Engine::Handle<RewardItemBase> self(this);
    Story::Pictures().Fetch(url, [self, serial, url](bool success) {
        RewardItemBase* view = self.Get();
        if (!success || view == nullptr || !self.IsAlive() || serial != view->pictureSerial_) {
            return;  // the background stays
        }
        std::shared_ptr<Engine::Sprite> sprite = Story::Pictures().Load(url);
        if (Engine::Image* background = view->bg.Get();
            background != nullptr && !Story::IsBlankPicture(sprite.get())) {
            background->SetSprite(std::move(sprite));
        }
    });
}

template <class Record>
void RewardItemBase<Record>::CollectGrayscale() {
    if (collected_) {
        return;  // the colours of the first set-up are the item's own
    }
    collected_ = true;
    grayscaleImages.clear();
    grayscaleTexts.clear();
    imageColors.clear();
    textColors.clear();
    GetSceneObject().Walk(Engine::Inactive::Include, [this](Engine::SceneObject& object) {
        if (object.Tag() != GRAYSCALE_TAG) {
            return true;
        }
        if (Engine::Image* image = object.GetComponent<Engine::Image>()) {
            // Image and colour are added together, so the same index finds both; ShowLook relies
            // on that.
            grayscaleImages.emplace_back(image);
            imageColors.push_back(image->GetColor());
        }
        if (Engine::Text* text = object.GetComponent<Engine::Text>()) {
            grayscaleTexts.emplace_back(text);
            textColors.push_back(text->GetColor());
        }
        return true;
    });
}

template <class Record>
void RewardItemBase<Record>::ShowLook() {
    const bool locked = !item.is_active;
    for (size_t i = 0; i < grayscaleImages.size(); ++i) {
        Engine::Image* image = grayscaleImages[i].Get();
        if (image == nullptr) {
            continue;
        }
        const Engine::Color own = imageColors[i];
        // Only alpha survives the lock: (1, 0.8, 0.2, 0.5) becomes (0.4, 0.4, 0.4, 0.5), and the
        // unlocked look puts the stored colour back.
        image->SetColor(locked ? Engine::Color{LOCKED_TINT, LOCKED_TINT, LOCKED_TINT, own.a} : own);
        image->greyscale = locked;
    }
    if (locked) {
        UpdateCountdown();
    } else {
        SetShown(timerText ? &timerText->GetSceneObject() : nullptr, false);
        SetShown(claimText.Get(), true);
    }
}

template <class Record>
void RewardItemBase<Record>::UpdateCountdown() {
    // Worked out from the start time, so no error adds up over frames: started at 100 with a timer
    // of 60, at 130 there are 30 seconds left and 00:00:30 shows. At zero the claim label takes
    // the timer's place, though is_active stays false.
    const double remaining = timerStartsAt + item.timer - UnscaledNow();
    const bool counting = !item.is_active && item.timer > 0 && remaining > 0;
    if (Engine::Text* text = timerText.Get(); text != nullptr && counting) {
        text->SetText(CountdownText(remaining));
    }
    SetShown(timerText ? &timerText->GetSceneObject() : nullptr, counting);
    SetShown(claimText.Get(), !counting);
}

template <class Record>
bool RewardItemBase<Record>::CountdownShown() const {
    const Engine::Text* text = timerText.Get();
    return text != nullptr && text->GetSceneObject().ActiveSelf();
}

template <class Record>
void RewardItemBase<Record>::Update() {
    // The visible timer text doubles as the running flag: once UpdateCountdown hides it at zero,
    // this condition fails and the per-frame work ends.
    if (!item.is_active && item.timer > 0 && CountdownShown()) {
        UpdateCountdown();
    }
}

template <class Record>
void RewardItemBase<Record>::OnClick() {
    if (!item.is_active) {
        return;
    }
    UI::PlayButtonSound();
    Claim();
}

template <class Record>
void RewardItemBase<Record>::SendClaim() {
    Api::CSRequestHelper request{.Uri = ClaimUri(), .Method = "POST"};
    if (const auto& authorization = UI::DynamicButtonActions::Connections().authorization) {
        request.Headers = authorization();
    }
    Engine::Handle<RewardItemBase> self(this);
    // A failed send is only logged. The claim locks the item in OnClaimAnswer alone, so it stays
    // claimable and can be tapped again.
    try {
        Api::ClientServerManager::Instance().SendServerCall<Answer>(
            std::move(request), [self](const Answer& answer, int statusCode) {
                if (RewardItemBase* view = self.Get(); view != nullptr && self.IsAlive()) {
                    view->OnClaimAnswer(answer, statusCode);
                }
            });
    } catch (const std::exception& e) {
        Log::Error("Free rewards: the claim was not sent: {}", e.what());
    }
}

template <class Record>
void RewardItemBase<Record>::OnClaimAnswer(const Answer& answer, int statusCode) {
    try {
        if (answer.HasErrors() || statusCode < 200 || statusCode >= 300 || !answer.payload) {
            Log::Warning("Free rewards: claim of item {} refused ({})", item.id, Refusal(answer, statusCode));
            // Claimed already in this period (on another device, or since the pop-up's data was made): a
            // refusal that says how long is still to wait shows that wait; nothing is paid.
            const Record* known = answer.payload ? Claimed(*answer.payload) : nullptr;
            if (known != nullptr && !known->is_active && known->timer > 0) {
                Lock(known->timer);
            }
            return;
        }
        const Api::PostRewardResponse::Payload& payload = *answer.payload;
        const OfferHooks& hooks = OfferConnections();
        if (payload.user && hooks.refreshUser) {
            hooks.refreshUser(*payload.user);
        }
        const Record* claimed = Claimed(payload);
        // An answer without this item's record still locks it, with timer 0: no countdown, a grey
        // item and the claim label.
        Lock(claimed != nullptr ? claimed->timer : 0);
    } catch (const std::exception& e) {
        Log::Error("Free rewards: the claim's answer failed: {}", e.what());
        return;
    }
    // Guarded on its own: by now the item is locked, and a failing effect must not pass for a
    // failed claim.
    try {
        if (const auto& burst = OfferConnections().playRewardBurst) {
            burst();
        }
    } catch (const std::exception& e) {
        Log::Warning("Free rewards: the reward burst failed: {}", e.what());
    }
}

template <class Record>
void RewardItemBase<Record>::Lock(int timer) {
    // The fields come first because both calls at the end read item: one copies the timer to the
    // cache, the other draws the look.
    item.timer = timer;
    item.is_active = false;
    // The answer's timer counts from now, not from when the pop-up opened.
    timerStartsAt = UnscaledNow();
    UpdateCachedAppData();
    ShowLook();
}

template <class Record>
void RewardItemBase<Record>::UpdateCachedAppData() const {
    const auto& appData = OfferConnections().appData;
    AppData::Payload* payload = appData ? appData() : nullptr;
    if (payload == nullptr || !payload->screens || !payload->screens->store ||
        payload->screens->store->offers.empty()) {
        return;
    }
    // Only the first offer is looked at, and the entry is changed in place through the pointer
    // CachedList returns; an id not found changes nothing.
    std::vector<Record>* list = CachedList(payload->screens->store->offers.front());
    if (list == nullptr) {
        return;
    }
    for (Record& entry : *list) {
        if (entry.id == item.id) {
            entry.timer = item.timer;
            entry.is_active = false;
            return;
        }
    }
}

// The member bodies are in this source file and the header declares these two instantiations
// extern, so another record type would need a line in both places.
template class RewardItemBase<AppData::StoreGift>;
template class RewardItemBase<AppData::StoreVideoReward>;

// --- the daily gift ---

std::string GiftItemView::ClaimUri() const {
    return Api::RestApi::PostAPI_DailyReward();
}

const AppData::StoreGift* GiftItemView::Claimed(const Api::PostRewardResponse::Payload& payload) const {
    return payload.gift ? &*payload.gift : nullptr;
}

std::vector<AppData::StoreGift>* GiftItemView::CachedList(AppData::StoreItems& offer) const {
    return &offer.gifts;
}

// --- the video reward ---

RewardItemView::RewardItemView(const RewardItemView& other) : Cloneable(other) {
    // A shared subscription would let the copy's destructor cancel the video the original waits
    // for.
    source_ = nullptr;
    subscription_ = 0;
}

// OnDestroy makes the same call; whichever comes second finds source_ null and does nothing.
RewardItemView::~RewardItemView() {
    Unsubscribe();
}

void RewardItemView::Claim() {
    UI::RewardedVideoSource* source = OfferConnections().rewardedVideo;
    if (source == nullptr || !source->IsRewardedVideoAvailable()) {
        Log::Info("Free rewards: no rewarded video available");
        return;
    }
    Unsubscribe();  // a video still awaited from an earlier tap no longer counts
    Engine::Handle<RewardItemView> self(this);
    // Recorded before the video starts, so that Unsubscribe has something to cancel if
    // ShowRewardedVideo returns false.
    source_ = source;
    subscription_ = source->Subscribe(
        [self] {
            if (RewardItemView* view = self.Get(); view != nullptr && self.IsAlive()) {
                // Dropped before the claim is sent, so one subscription leads to one claim only.
                view->Unsubscribe();
                view->SendClaim();
            }
        },
        [self] {
            if (RewardItemView* view = self.Get(); view != nullptr && self.IsAlive()) {
                view->Unsubscribe();
            }
        });
    if (!source->ShowRewardedVideo()) {
        Unsubscribe();
    }
}

void RewardItemView::Unsubscribe() {
    if (source_ == nullptr) {
        return;
    }
    // source_ is cleared before the outside call, so a nested Unsubscribe returns at once and
    // AwaitsVideo is already false.
    UI::RewardedVideoSource* source = std::exchange(source_, nullptr);
    // The ads manager lives for the whole run; a source replaced meanwhile is not reached any more.
    if (source == OfferConnections().rewardedVideo) {
        source->Unsubscribe(subscription_);
    }
    subscription_ = 0;
}

std::string RewardItemView::ClaimUri() const {
    return Api::RestApi::PostAPI_VideoReward();
}

const AppData::StoreVideoReward* RewardItemView::Claimed(
    const Api::PostRewardResponse::Payload& payload) const {
    return payload.videoReward ? &*payload.videoReward : nullptr;
}

std::vector<AppData::StoreVideoReward>* RewardItemView::CachedList(AppData::StoreItems& offer) const {
    return &offer.videoRewards;
}

}  // namespace Orvanta::Screens

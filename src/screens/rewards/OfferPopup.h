#pragma once
// The server's offer ("bank" / "offer" callback): the pop-up that lists free rewards, the daily gifts and
// the rewarded videos, in the sections of the callback data's "content".
//
// The pop-up is loaded once as an inactive template (LoadOfferTemplate); each offer callback gets a fresh
// copy at the interface root (ShowOfferPopup), which holds the callback queue while it is open and
// destroys itself when it closes. Everything above the screens (the start-up state, the player's record,
// the cached application data, the rewarded videos, the particle burst) is reached through
// OfferConnections(). Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/AppData.h"
#include "app/Envelope.h"
#include "app/User.h"
#include "json/Record.h"
#include "ui/DynamicButtons.h"

namespace Orvanta::Screens {

// One section of an offer: a grid of gifts or of video rewards, or a separator.
struct ContentUI {
    int cols = 0;  // columns of the section's grid
    bool separator = false;
    std::optional<std::string> align;  // carried, not used
    Json::Unread unread;
};
ORVANTA_RECORD(ContentUI, cols, separator, align, unread)

struct Content {
    std::optional<ContentUI> ui;
    std::optional<std::vector<AppData::StoreGift>> gifts;
    std::optional<std::vector<AppData::StoreVideoReward>> rewardsVideo;
    std::optional<std::string> title;  // carried, not used
    Json::Unread unread;
};
ORVANTA_RECORD(Content, ui, gifts, rewardsVideo, title, unread)

// The sections of a callback's "data"."content", in order; none when it is absent or not a list.
std::vector<Content> ReadOfferContent(const Api::Callback& callback);

// The layout of the pop-up's template, relative to the assets folder.
inline constexpr const char* OFFER_LAYOUT = "layouts/screens/rewards/offer_popup.json";
// The template's name, and the name of every copy shown (so the shown pop-up is found by its name).
inline constexpr const char* OFFER_TEMPLATE_NAME = "OfferPopup-Template";
inline constexpr const char* OFFER_POPUP_NAME = "OfferPopup-Canvas";

// Loads the offer pop-up's template unless loaded. False with `error` set when its layout cannot be loaded.
bool LoadOfferTemplate(std::string& error);
// A fresh copy of the offer pop-up showing the sections of the callback data's "content". False (logged,
// nothing marked open, nothing left behind) when there is no template.
bool ShowOfferPopup(const Api::Callback& callback);

struct OfferHooks {
    std::function<bool()> startUpRunning;  // true while the splash screen is the top scene
    // Refreshes the player's user record from a reward answer's user (raises the currency-updated event).
    std::function<void(const Api::User&)> refreshUser;
    std::function<AppData::Payload*()> appData;        // the cached application data, nullptr when not loaded
    UI::RewardedVideoSource* rewardedVideo = nullptr;  // nullptr: no video is ever available
    std::function<void()> playRewardBurst;             // the particle burst over the interface (may be empty)
};
OfferHooks& OfferConnections();

}  // namespace Orvanta::Screens

#pragma once
// What each server callback does. Any answer of the game server may carry callbacks; the screen stack
// queues them and hands them here one at a time (GameManager::CheckOneCallback). A callback either needs
// nothing more from the player, and the next one follows at once, or opens a screen that hands the chain
// on when it closes, or stops the chain until a later answer brings callbacks again.
//
//   "message"  ui "popup" / "notification" / "fullscreen" / "panel"   a callback screen        on close
//   "match"                                                          the match pop-up          on close
//   "bank"     ui "offer"                                            the offer pop-up          on close
//   "incoming-call"                                                  the call screen           on close
//   "ad"       ui "rewarded"     a pop-up whose buttons show a video, and the next at once
//   "ad"       ui "interstitial", "notification", "notification-delete", "adjust", "screen",
//   "refresh", "toonFX", "in-app-rating", unknown types                                       at once
//   "message" or "bank" with another ui                                                      stops
//
// A screen that cannot be shown (no template, a panel with fewer than two buttons) is logged and the chain
// goes on at once, so one bad callback never holds the ones behind it.

#include <functional>
#include <string>

#include "app/Envelope.h"
#include "json/Record.h"
#include "screens/callbacks/CallbackScreens.h"

namespace Orvanta::Game {

// The members of a callback's "data" the dispatcher itself reads; absent texts are empty, numbers 0.
struct CallbackData {
    std::string id, ui, title, message, image, name, event_id;
    int time = 0;
    Json::Unread unread;
};
ORVANTA_RECORD(CallbackData, id, ui, title, message, image, name, event_id, time, unread)

// Where the effects go. The game manager fills them with the game's screens and services; a test fills
// them with recorders. An empty function is an effect that is not there (a show then counts as failed).
struct CallbackTargets {
    // Each shows a fresh callback screen; false when it could not be shown.
    std::function<bool(const Api::Callback&, Screens::PopupType)> showPopup;
    std::function<bool(const Api::Callback&)> showNotificationBanner;
    std::function<bool(const Api::Callback&)> showPanel;
    std::function<bool(const Api::Callback&)> showIncomingCall;
    std::function<bool(const Api::Callback&)> showOffer;
    std::function<void(const std::string& image)> particleBurst;
    std::function<void(const std::string& id, const std::string& title, const std::string& message,
                       int seconds)>
        scheduleNotification;
    std::function<void(const std::string& id)> removeNotification;
    // The attribution event `eventToken`, then the design and app events `name`.
    std::function<void(const std::string& eventToken, const std::string& name)> track;
    std::function<void()> openHomePage;
    std::function<void()> openFeaturedStory;
    std::function<void()> showInterstitial;
    std::function<void()> askForReview;
    // The "refresh" callback's data: new home and news sections, a new user record.
    std::function<void(const Json::Ordered& data)> refresh;
};

enum class CallbackChain {
    AtOnce,   // the dispatcher hands the next callback on before it returns
    OnClose,  // the screen it opened hands it on when it closes
    Stops,    // the rest waits for the next answer that brings callbacks
};

// Carries out one callback and says how the chain goes on. Never throws: a target that throws is logged
// and counts as a failed show.
CallbackChain DispatchCallback(const Api::Callback& callback, const CallbackTargets& targets);

}  // namespace Orvanta::Game

/*
 * Picks the effect of a server callback by its type and the ui in its data, runs it through the
 * matching target and tells the caller how the chain goes on. Effects that open a screen go
 * through Shown, whose result decides between waiting for the close and going on at once. The
 * others go through Run and reach the common AtOnce at the end. Both helpers wrap the target in
 * Guarded, and nothing is remembered between calls.
 */
#include "game/ServerCallbacks.h"

#include <exception>

#include "json/Log.h"

namespace Orvanta::Game {
namespace {

// Runs `effect`, keeping its exceptions out of the chain: the player would otherwise be left with a queue
// that never moves on.
template <class Effect>
bool Guarded(const std::string& type, Effect&& effect) {
    // The second handler takes what is not a std::exception, for which only the type can be
    // logged. Either way the result is false, which Shown reads as a failed show and Run ignores.
    try {
        return effect();
    } catch (const std::exception& e) {
        Log::Error("Server callback \"{}\" failed: {}", type, e.what());
    } catch (...) {
        Log::Error("Server callback \"{}\" failed", type);
    }
    return false;
}

// A screen that hands the chain on when it closes, or at once when it could not be shown.
CallbackChain Shown(const std::string& type, const std::function<bool(const Api::Callback&)>& show,
                    const Api::Callback& callback) {
    // The target is tested before the call because an empty std::function throws when called; a
    // missing target thus gives the warning below but no error line.
    const bool shown = show && Guarded(type, [&] { return show(callback); });
    if (!shown) {
        Log::Warning("Server callback \"{}\" could not be shown; the next one follows", type);
        return CallbackChain::AtOnce;
    }
    return CallbackChain::OnClose;
}

void Run(const std::string& type, const std::function<void()>& effect) {
    if (effect) {
        Guarded(type, [&] {
            effect();
            return true;
        });
    }
}

std::function<bool(const Api::Callback&)> Popup(const CallbackTargets& targets, Screens::PopupType popup) {
    // The empty function carries the missing target on to Shown; a lambda around it would look
    // callable there.
    if (!targets.showPopup) {
        return {};
    }
    // Holds the targets by reference, so the result must not outlive them. DispatchCallback uses
    // it up within the same statement.
    return [&targets, popup](const Api::Callback& callback) { return targets.showPopup(callback, popup); };
}

}  // namespace

CallbackChain DispatchCallback(const Api::Callback& callback, const CallbackTargets& targets) {
    // A missing type becomes empty text, matches no branch and ends as an unknown one with AtOnce.
    const std::string type = callback.type.value_or("");
    const auto data = Json::Read<CallbackData>(callback.data);
    const std::string& ui = data.ui;

    // For example, "message" with "popup" gives OnClose when showPopup returns true and AtOnce
    // when it returns false, while "message" with "banner" calls no target and gives Stops.
    if (type == "message") {
        if (ui == "popup") {
            return Shown(type, Popup(targets, Screens::PopupType::Message), callback);
        }
        if (ui == "notification") {
            return Shown(type, targets.showNotificationBanner, callback);
        }
        if (ui == "fullscreen") {
            return Shown(type, Popup(targets, Screens::PopupType::FullScreen), callback);
        }
        if (ui == "panel") {
            return Shown(type, targets.showPanel, callback);
        }
        Log::Warning("Server callback \"message\" with the interface \"{}\" shows nothing", ui);
        return CallbackChain::Stops;
    }
    if (type == "match") {
        return Shown(type, Popup(targets, Screens::PopupType::Match), callback);
    }
    if (type == "bank") {
        if (ui == "offer") {
            return Shown(type, targets.showOffer, callback);
        }
        Log::Warning("Server callback \"bank\" with the interface \"{}\" shows nothing", ui);
        return CallbackChain::Stops;
    }
    if (type == "incoming-call") {
        return Shown(type, targets.showIncomingCall, callback);
    }
    if (type == "notification") {
        // The lambda given to Run is never empty, so the target itself has to be tested inside it.
        Run(type, [&] {
            if (targets.scheduleNotification) {
                targets.scheduleNotification(data.id, data.title, data.message, data.time);
            }
        });
    } else if (type == "notification-delete") {
        Run(type, [&] {
            if (targets.removeNotification) {
                targets.removeNotification(data.id);
            }
        });
    } else if (type == "adjust") {
        Run(type, [&] {
            if (targets.track) {
                targets.track(data.event_id, data.name);
            }
        });
    } else if (type == "screen") {
        // Unlike "message" and "bank", an unmatched ui here is only logged and the chain goes on.
        if (ui == "gamesheet") {
            Run(type, targets.openHomePage);
        } else if (ui == "story") {
            Run(type, targets.openFeaturedStory);
        } else {
            Log::Info("@@@@ Screen not found: {}", ui);
        }
    } else if (type == "ad") {
        if (ui == "interstitial") {
            Run(type, targets.showInterstitial);
        } else if (ui == "rewarded") {
            // The pop-up stays open while the queue goes on.
            Shown(type, Popup(targets, Screens::PopupType::RewardedVideo), callback);
        } else {
            Log::Info("@@@ Ad not found: {}", ui);
        }
    } else if (type == "refresh") {
        Run(type, [&] {
            if (targets.refresh) {
                // The target gets the raw data, not the record read above.
                targets.refresh(callback.data);
            }
        });
    } else if (type == "toonFX") {
        Run(type, [&] {
            if (targets.particleBurst) {
                targets.particleBurst(data.image);
            }
        });
    } else if (type == "in-app-rating") {
        Run(type, targets.askForReview);
    } else {
        Log::Info("Server callback \"{}\" is not known; the next one follows", type);
    }
    return CallbackChain::AtOnce;
}

}  // namespace Orvanta::Game

#pragma once
// The screens that show the server's callbacks: the callback pop-up (message, match, full-screen message,
// notification banner), the message panel, the incoming call, and the particle burst.
//
// The templates are loaded once (LoadCallbackTemplates) and stay inactive; every callback gets a fresh copy
// at the interface root, shown as a modal of the top scene. A copy holds the callback queue while it is
// open (the screen stack's callback pop-up mark) and, when it closes, clears the mark, hands the next queued
// callback on and destroys itself. A copy made while start-up is still running (the splash screen on top)
// waits for the end of start-up before it shows itself.
//
// The particle effect is one permanent overlay above the interface.
//
// Main thread only.

#include <functional>
#include <string>

#include "app/Envelope.h"
#include "platform/Haptics.h"

namespace Orvanta::Screens {

enum class PopupType { Message = 0, Match = 1, RewardedVideo = 2, FullScreen = 3 };

// Loads the callback screens' templates (the pop-up, the message panel, the call screen, the particle effect)
// unless already loaded. False with `error` set when a layout cannot be loaded.
bool LoadCallbackTemplates(std::string& error);
// Each makes a fresh copy of its template and shows it (or waits for the end of start-up). False (logged,
// nothing marked open, nothing left behind) when there is no template or the callback cannot be shown (a
// panel with fewer than two button items).
bool ShowCallbackPopup(const Api::Callback& callback, PopupType popup);
bool ShowCallbackNotification(const Api::Callback& callback);
bool ShowCallbackPanel(const Api::Callback& callback);
bool ShowIncomingCall(const Api::Callback& callback);
// The "toonFX" burst textured with `image` (blank: nothing).
void PlayParticleBurst(const std::string& image);
// The reward burst of the offer pop-up: the same effect with its own look, no picture.
void PlayRewardBurst();

struct CallbackScreenHooks {
    std::function<bool()> startUpRunning;  // true while the splash screen is the top scene
    Platform::Haptics* haptics = nullptr;  // nullptr: no vibration
};
CallbackScreenHooks& CallbackScreenConnections();

// The layout files of the templates, relative to the assets folder.
inline constexpr const char* CALLBACK_POPUP_LAYOUT = "layouts/screens/callbacks/callback_popup.json";
inline constexpr const char* CALLBACK_PANEL_LAYOUT = "layouts/screens/callbacks/callback_panel.json";
inline constexpr const char* PHONE_CALLBACK_LAYOUT = "layouts/screens/callbacks/phone_callback.json";
inline constexpr const char* PARTICLE_ANIMATION_LAYOUT = "layouts/screens/callbacks/particle_animation.json";

// Makes the callback screens' components known to layout files. Idempotent.
void RegisterCallbackScreenComponents();

}  // namespace Orvanta::Screens

/*
 * Turns a server callback into a screen on display. LoadCallbackTemplates fills the root handles
 * of four file-level templates and has to succeed before the show functions can work. Each show
 * function passes its template and a lambda to ShowCopy, which instantiates the template through
 * Copy, lets the lambda fill and show the new screen, and destroys the copy if the lambda refuses.
 * The particle effect takes another path: Effect() finds the component on the loaded root itself,
 * and the burst runs there without a copy. The component registration at the end ties the names
 * used in layout files to the members of these screens.
 */
#include "screens/callbacks/CallbackScreens.h"

#include "engine/World.h"
#include "engine/layout/ComponentRegistry.h"
#include "engine/layout/LayoutLoader.h"
#include "json/Log.h"
#include "screens/callbacks/CallbackPanelMessageScreen.h"
#include "screens/callbacks/CallbacksPopupScreen.h"
#include "screens/callbacks/ParticleAnimation.h"
#include "screens/callbacks/PhoneCallbackScreen.h"

namespace Orvanta::Screens {
namespace {

using Engine::Handle;
using Engine::SceneObject;

// One layout file together with the object loaded from it. The names are fixed; root is filled in
// by Load and read by Copy and Effect.
struct Template {
    const char* file;
    const char* rootName;  // the template's root in the layout
    const char* copyName;  // the name of every copy
    // A handle and not a pointer, so that Load can tell when the object has been destroyed and
    // obtain it again.
    Handle<SceneObject> root;
};

Template popupTemplate{CALLBACK_POPUP_LAYOUT, "CallbacksPopup-Template", "CallbacksPopup-Canvas", {}};
Template panelTemplate{CALLBACK_PANEL_LAYOUT, "CallbackPanel-Template", "CallbackPanel-Canvas", {}};
Template phoneTemplate{PHONE_CALLBACK_LAYOUT, "PhoneCallback-Template", "PhoneCallback-Canvas", {}};
// Takes part in loading like the others but is never handed to ShowCopy, since Effect() plays on
// this root directly.
Template particleEffect{PARTICLE_ANIMATION_LAYOUT, "ParticleAnimation-Canvas", "", {}};

// Tries the cheapest source first: a root that is still alive, then an object already in the
// world, then the file. Repeated calls therefore cost little, and error is written only when the
// file fails to load.
bool Load(Template& layout, std::string& error) {
    if (layout.root.IsAlive()) {
        return true;
    }
    // An object already placed under the root name is adopted as the template, so the layout is
    // not loaded a second time beside it.
    if (SceneObject* placed = Engine::World::Find(layout.rootName)) {
        layout.root = placed;
        return true;
    }
    Engine::LayoutLoadResult loaded = Engine::LayoutLoader::LoadFile(layout.file);
    if (!loaded) {
        error = std::string("cannot load ") + layout.file + ": " + loaded.error;
        return false;
    }
    layout.root = loaded.root;
    return true;
}

// A fresh copy of the screen of `layout` at the interface root, inactive until it shows itself.
template <class T>
T* Copy(const Template& layout) {
    // The root can be empty here, either because loading has not succeeded yet or because the
    // object was destroyed since. Both cases end in a log entry and nullptr.
    const SceneObject* source = layout.root.Get();
    if (source == nullptr) {
        Log::Error("Callback screens: {} is not loaded", layout.file);
        return nullptr;
    }
    SceneObject* copy = Engine::World::Instantiate(*source);
    // Switched off before anything else is done with it, so the unfilled copy does not appear
    // while its screen is being prepared.
    copy->SetActive(false);
    // The copy's name differs from the root name that Load searches for, so an open copy is not
    // mistaken for the template when the template has to be found again.
    copy->SetName(layout.copyName);
    T* screen = copy->GetComponent<T>();
    // A layout whose root lacks the expected component leaves nothing behind: the copy is
    // destroyed and the null screen is returned to ShowCopy.
    if (screen == nullptr) {
        Log::Error("Callback screens: {} holds no screen", layout.file);
        Engine::World::DestroyImmediate(copy);
    }
    return screen;
}

// Shows a callback in a fresh copy of `layout` through `show`; a copy it refuses is removed at once.
template <class T, class Show>
bool ShowCopy(const Template& layout, Show show) {
    // show runs before this function returns, which is why the callers' lambdas may capture the
    // callback by reference.
    T* screen = Copy<T>(layout);
    if (screen == nullptr) {
        return false;
    }
    if (!show(*screen)) {
        // Destroys the whole scene object and not just the component. The screen reference given
        // to show must not be kept after a refusal.
        Engine::World::DestroyImmediate(&screen->GetSceneObject());
        return false;
    }
    return true;
}

// Looks the component up on each call instead of caching it, so a destroyed effect gives nullptr
// and a log entry. A missing root and a root without the component are reported alike.
ParticleAnimation* Effect() {
    SceneObject* root = particleEffect.root.Get();
    ParticleAnimation* effect = root != nullptr ? root->GetComponent<ParticleAnimation>() : nullptr;
    if (effect == nullptr) {
        Log::Error("Particle burst: the effect is not loaded");
    }
    return effect;
}

}  // namespace

// One shared set of hooks, created on the first call. It is returned by reference, so what
// start-up code assigns here is seen by later callers.
CallbackScreenHooks& CallbackScreenConnections() {
    static CallbackScreenHooks hooks;
    return hooks;
}

bool LoadCallbackTemplates(std::string& error) {
    // The list holds pointers so that Load stores the roots in the file-level templates and not in
    // temporary copies. The first failure stops the loop; templates loaded before it stay loaded,
    // and the next call passes over them quickly.
    for (Template* layout : {&popupTemplate, &panelTemplate, &phoneTemplate, &particleEffect}) {
        if (!Load(*layout, error)) {
            return false;
        }
    }
    return true;
}

// ShowPopup has no result, so the lambda reports success, and false can come only from a template
// that is not loaded or holds no screen.
bool ShowCallbackPopup(const Api::Callback& callback, PopupType popup) {
    return ShowCopy<CallbacksPopupScreen>(popupTemplate, [&](CallbacksPopupScreen& screen) {
        screen.ShowPopup(callback, popup);
        return true;
    });
}

// Uses the same template as the pop-up, because the banner is one of the layouts inside that
// screen.
bool ShowCallbackNotification(const Api::Callback& callback) {
    return ShowCopy<CallbacksPopupScreen>(popupTemplate, [&](CallbacksPopupScreen& screen) {
        screen.ShowNotification(callback);
        return true;
    });
}

// The one show function whose screen can refuse: a false from ShowMessage makes ShowCopy remove
// the copy and passes on to the caller.
bool ShowCallbackPanel(const Api::Callback& callback) {
    return ShowCopy<CallbackPanelMessageScreen>(
        panelTemplate, [&](CallbackPanelMessageScreen& screen) { return screen.ShowMessage(callback); });
}

bool ShowIncomingCall(const Api::Callback& callback) {
    return ShowCopy<PhoneCallbackScreen>(phoneTemplate, [&](PhoneCallbackScreen& screen) {
        screen.Init(callback);
        return true;
    });
}

void PlayParticleBurst(const std::string& image) {
    // Checked before Effect(), so a callback without a picture does not log an error when the
    // effect is not loaded.
    if (IsBlankText(image)) {
        return;
    }
    if (ParticleAnimation* effect = Effect()) {
        effect->Init(image);
    }
}

void PlayRewardBurst() {
    if (ParticleAnimation* effect = Effect()) {
        effect->PlayReward();
    }
}

// The strings are the keys used by the layout files, so renaming one here means changing the
// layouts too. Ref connects a handle to another object or component, while Field reads a plain
// value.
void RegisterCallbackScreenComponents() {
    using Engine::ComponentRegistry;
    ComponentRegistry::Define<CallbacksPopupScreen>("CallbacksPopupScreen")
        .Ref("canvasGroup", &CallbacksPopupScreen::canvasGroup)
        .Ref("animatingTransform", &CallbacksPopupScreen::animatingTransform)
        .Ref("blackBG", &CallbacksPopupScreen::blackBG)
        .Ref("popupPanel_1", &CallbacksPopupScreen::popupPanel_1)
        .Ref("popupPanel_2", &CallbacksPopupScreen::popupPanel_2)
        .Ref("notificationPanel", &CallbacksPopupScreen::notificationPanel)
        .Ref("popupFullScreen", &CallbacksPopupScreen::popupFullScreen)
        .Ref("image_1", &CallbacksPopupScreen::image_1)
        .Ref("txtTitle_1", &CallbacksPopupScreen::txtTitle_1)
        .Ref("txtMessage_1", &CallbacksPopupScreen::txtMessage_1)
        .Ref("image_2", &CallbacksPopupScreen::image_2)
        .Ref("txtTitle_2", &CallbacksPopupScreen::txtTitle_2)
        .Ref("txtMatch_2", &CallbacksPopupScreen::txtMatch_2)
        .Ref("imgMatch_2", &CallbacksPopupScreen::imgMatch_2)
        .Ref("buttonContainerVertical_1", &CallbacksPopupScreen::buttonContainerVertical_1)
        .Ref("buttonContainerHorizontal_1", &CallbacksPopupScreen::buttonContainerHorizontal_1)
        .Ref("buttonContainerVertical_2", &CallbacksPopupScreen::buttonContainerVertical_2)
        .Ref("buttonContainerHorizontal_2", &CallbacksPopupScreen::buttonContainerHorizontal_2)
        .Ref("buttonRounded", &CallbacksPopupScreen::buttonRounded)
        .Ref("buttonText", &CallbacksPopupScreen::buttonText)
        .Ref("notificationPopup", &CallbacksPopupScreen::notificationPopup)
        .Ref("imageNotif", &CallbacksPopupScreen::imageNotif)
        .Ref("txtTitleNotif", &CallbacksPopupScreen::txtTitleNotif)
        .Ref("txtMessageNotif", &CallbacksPopupScreen::txtMessageNotif);
    // Registered as a component of its own because the pop-up's popupFullScreen refers to it, and
    // it carries its own picture, texts and button containers.
    ComponentRegistry::Define<CallbackFullScreen>("CallbackFullScreen")
        .Ref("img", &CallbackFullScreen::img)
        .Ref("txtTitle", &CallbackFullScreen::txtTitle)
        .Ref("txtMessage", &CallbackFullScreen::txtMessage)
        .Ref("btnClose", &CallbackFullScreen::btnClose)
        .Ref("verticalContainer", &CallbackFullScreen::verticalContainer)
        .Ref("horizontalContainer", &CallbackFullScreen::horizontalContainer);
    ComponentRegistry::Define<CallbackPanelMessageScreen>("CallbackPanelMessageScreen")
        .Ref("canvasGroup", &CallbackPanelMessageScreen::canvasGroup)
        .Ref("animatingTransform", &CallbackPanelMessageScreen::animatingTransform)
        .Ref("txtTitle", &CallbackPanelMessageScreen::txtTitle)
        .Ref("txtSubTitle", &CallbackPanelMessageScreen::txtSubTitle)
        .Ref("txtMessage", &CallbackPanelMessageScreen::txtMessage)
        .Ref("image", &CallbackPanelMessageScreen::image)
        .Ref("btnLeave", &CallbackPanelMessageScreen::btnLeave)
        .Ref("btnRead", &CallbackPanelMessageScreen::btnRead);
    ComponentRegistry::Define<PhoneCallbackScreen>("PhoneCallbackScreen")
        .Ref("canvasGroup", &PhoneCallbackScreen::canvasGroup)
        .Ref("animatingTransform", &PhoneCallbackScreen::animatingTransform)
        .Ref("imgThumbnail", &PhoneCallbackScreen::imgThumbnail)
        .Ref("txtTitle", &PhoneCallbackScreen::txtTitle)
        .Ref("txtCallerName", &PhoneCallbackScreen::txtCallerName)
        .Ref("txtPhoneNumber", &PhoneCallbackScreen::txtPhoneNumber)
        .Ref("txtAccept", &PhoneCallbackScreen::txtAccept)
        .Ref("txtReject", &PhoneCallbackScreen::txtReject)
        .Ref("btnAccept", &PhoneCallbackScreen::btnAccept)
        .Ref("btnReject", &PhoneCallbackScreen::btnReject);
    // The colour belongs to the base class Engine::Graphic, hence the member pointer to the base.
    // The other values shape the burst and are read when it is played, moved or drawn.
    ComponentRegistry::Define<BurstParticles>("BurstParticles")
        .Field("color", &Engine::Graphic::color)
        .Field("burstCount", &BurstParticles::burstCount)
        .Field("lifetime", &BurstParticles::lifetime)
        .Field("speedMin", &BurstParticles::speedMin)
        .Field("speedMax", &BurstParticles::speedMax)
        .Field("size", &BurstParticles::size)
        .Field("gravity", &BurstParticles::gravity)
        .Field("seed", &BurstParticles::seed);
    ComponentRegistry::Define<ParticleAnimation>("ParticleAnimation")
        .Ref("particle", &ParticleAnimation::particle)
        .Field("toonColor", &ParticleAnimation::toonColor)
        .Field("rewardColor", &ParticleAnimation::rewardColor);
}

}  // namespace Orvanta::Screens

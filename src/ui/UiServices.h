#pragma once
// What the UI framework needs from the parts of the client around it, as narrow seams.
//
// Some neighbours sit above this layer (the story player, the callback dispatcher of the game manager) or
// are built later (the tab bar, localization, sounds); the framework reaches them only through what is
// declared here, and whoever owns a neighbour plugs it in at start-up. Tests plug in doubles.
//
// Object neighbours are held as checked handles (`ComponentLink`): a neighbour that is destroyed simply
// stops being reached. Service hooks are plain functions; an empty hook does the least that keeps the
// feature usable: the localization and audio managers for texts and sounds, a logged quit request.
// Main thread only.

#include <functional>
#include <string>
#include <string_view>

#include "app/Envelope.h"
#include "engine/Component.h"

namespace Orvanta {
struct UserProfile;
}
namespace Orvanta::AppData {
struct Payload;
struct ScreenWidgetItem;
}  // namespace Orvanta::AppData

namespace Orvanta::UI {

// A liveness-checked link to the one component that plays a neighbour's part. `Interface` is the
// abstract class the component implements besides Engine::Component.
template <class Interface>
class ComponentLink {
public:
    // Only components that implement `Interface` are accepted.
    template <class T>
    requires std::derived_from<T, Interface> && std::derived_from<T, Engine::Component>
    static void Set(T* component) { handle_ = component; }
    static void Clear() { handle_.Reset(); }
    // The neighbour while it exists and is not being destroyed, else nullptr.
    static Interface* Get() {
        if (!handle_.IsAlive()) {
            return nullptr;
        }
        return dynamic_cast<Interface*>(handle_.Get());
    }

private:
    static inline Engine::Handle<Engine::Component> handle_;
};

// The tab bar: shows or hides the whole bar.
class TabBarControl {
public:
    virtual ~TabBarControl() = default;
    virtual void EnableDisableObject(bool value) = 0;
};
using TabBarLink = ComponentLink<TabBarControl>;

// The dispatcher of server callbacks: shows the pop-up for one callback, or acts on it and continues the
// chain itself (BackStackManager::ConsumeOneCallback) when it opens none.
class CallbackDispatcher {
public:
    virtual ~CallbackDispatcher() = default;
    virtual void CheckOneCallback(const Api::Callback& callback) = 0;
};
using CallbackDispatcherLink = ComponentLink<CallbackDispatcher>;

// A scene that closes through its own routine when the back key is pressed over it (the story player:
// ends the chapter and pops its own scene).
class GamePlayClosable {
public:
    virtual ~GamePlayClosable() = default;
    virtual void OnGamePlayClosed() = 0;
    // The back key over the scene: closes it unless the scene has something of its own to close first.
    virtual void OnBackKey() { OnGamePlayClosed(); }
};

struct UiServices {
    // The fixed text for a localization key, upper-cased when `capitalize`. Empty: the localization
    // manager.
    std::function<std::string(std::string_view key, bool capitalize)> localize;
    // The button click sound. Empty: the audio manager's.
    std::function<void()> buttonSound;
    // Asks the application to quit (answer yes to the exit or the low-disk question).
    std::function<void()> quitApplication;
    // The current player when the game manager and its user exist, else nullptr.
    std::function<const UserProfile*()> currentUser;
    // The application data of the signed-in player (the sign-in answer's payload, kept up to date by later
    // answers), or nullptr before the sign-in. Read anew at every use: a refresh replaces its sections.
    std::function<const AppData::Payload*()> appData;
    // Opens an address with the system's handler (browser, store). Empty: logged, nothing opened.
    std::function<void(const std::string& url)> openUrl;
};

// The one set of hooks of this process (filled at start-up and by tests).
UiServices& Services();

// Helpers over the hooks.
std::string Localize(std::string_view key, bool capitalize = false);
void PlayButtonSound();
void QuitApplication();
// The application data, or nullptr (no hook, not signed in).
const AppData::Payload* CurrentAppData();
// The home page's featured story: the application data's "screens"."default"."story", or nullptr.
const AppData::ScreenWidgetItem* HomeStory();
void OpenUrl(const std::string& url);

}  // namespace Orvanta::UI

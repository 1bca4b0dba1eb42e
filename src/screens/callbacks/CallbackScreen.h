#pragma once
// What the callback screens share: the members of a callback's "data" they read, the callback pop-up mark,
// showing as a modal of the top scene (or once start-up has finished), pictures that arrive after the
// screen closed, and the close that hands the next queued callback on and destroys the copy.

#include <cstdint>
#include <optional>
#include <string>

#include "app/ActionEvents.h"
#include "app/Envelope.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "json/Record.h"
#include "ui/CustomCanvasSceneObject.h"
#include "ui/DynamicButtons.h"

namespace Orvanta::Screens {

struct CallbackSound {
    std::string asset;
    bool repeat = false;
    Json::Unread unread;
};
ORVANTA_RECORD(CallbackSound, asset, repeat, unread)

struct CallbackVibrate {
    bool enabled = false;
    bool repeat = false;
    Json::Unread unread;
};
ORVANTA_RECORD(CallbackVibrate, enabled, repeat, unread)

// The members of a callback's "data" the screens show. Absent texts read empty, flags false; a member of
// the wrong type reads as absent without affecting the others.
struct CallbackData {
    std::string title, subtitle, message, image, name, thumb, phonenumber;
    CallbackSound sound;
    CallbackVibrate vibrate;
    bool closable = false;
    Json::Unread unread;
};
ORVANTA_RECORD(CallbackData, title, subtitle, message, image, name, thumb, phonenumber, sound, vibrate,
               closable, unread)

CallbackData ReadCallbackData(const Api::Callback& callback);

// Empty or only white space.
bool IsBlankText(const std::string& text);

// Sets the text of a label that may be absent.
void SetLabel(const Engine::Handle<Engine::Text>& label, const std::string& text);

class CallbackScreen : public UI::CustomCanvasSceneObject {
public:
    // The callback on show.
    Api::Callback callback;

    // Shows the screen as a modal of the top scene, or, while start-up is running, once the game has
    // loaded completely.
    void PushModal();
    // Whether the screen waits for the end of start-up.
    bool WaitsForStartUp() const { return loadedListener_ != 0; }
    // Whether the screen has closed (a late download then does nothing).
    bool IsClosed() const { return closed_; }

    // Blank `url`: the image hides at once. Otherwise fetched through the asset cache and shown; a fetch
    // that fails hides the image; nothing happens once the screen has closed.
    void ShowPicture(const Engine::Handle<Engine::Image>& image, const std::string& url,
                     bool changeAspectRatio);

    void OnScreenClose() override;

protected:
    CallbackScreen() = default;
    // A copy starts unsubscribed and open.
    CallbackScreen(const CallbackScreen& other);

    // Marks a callback pop-up open and keeps the callback.
    void Open(const Api::Callback& shown);
    // Before the close hands the chain on (the call screen stops its ring tone).
    virtual void OnClosing() {}
    // Just before the screen shows: the layout's own texts in the current language (a screen made during
    // start-up is made before the dictionary has arrived).
    virtual void LocalizeTexts() {}
    void OnDestroy() override;

private:
    void StopWaiting();

    ActionEvent::ListenerId loadedListener_ = 0;
    bool closed_ = false;
};

}  // namespace Orvanta::Screens

#pragma once
// The root of the running game: it lives for the whole run, owns the one GameData, opens the splash
// screen on the first frame (everything else of the start-up follows from there), runs the work other
// threads hand to the main thread, offers the standard error and retry dialogs for server answers and
// dispatches the server's callbacks.
//
//   GameManager& manager = *GameManager::Instance();        // placed in the main scene (or created)
//   manager.Setup({.gameData = {...}});                      // once, before the first frame
//   GameManager::ExecuteOnMainThread([] { ... });            // from any thread
//
// The first manager created is the one; a later one destroys its own object and leaves the first and
// its GameData untouched. GameData is shared so that adapters made at start-up stay valid until the last
// of them is gone, whatever order the scene and the start-up code are torn down in.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/Envelope.h"
#include "app/GameData.h"
#include "engine/Component.h"
#include "game/ServerCallbacks.h"
#include "ui/UiServices.h"

namespace Orvanta::Platform::Http {
struct Response;
}
namespace Orvanta::Story {
class StoryPlayer;
}

namespace Orvanta::Game {

struct GameManagerServices {
    // What GameData is made with; `restartStartUp` is filled by the manager (back to the splash screen).
    GameDataServices gameData;
};

class GameManager : public Engine::Cloneable<GameManager>, public UI::CallbackDispatcher {
public:
    // Kinds of failure for Response_ErrorRetry.
    static constexpr int ERRORTYPE_NETWORK = 0;
    static constexpr int ERRORTYPE_SERVER = 1;
    static constexpr int ERRORTYPE_LOCALSCRIPT = 2;
    // Error texts longer than this are cut for the dialog.
    static constexpr size_t MAX_ERROR_MESSAGE = 255;

    // The story player whose locally saved state is sent to the server after the sign-in; the registered
    // one when the layout sets none.
    Engine::Handle<Story::StoryPlayer> storyPlayer;

    // The manager while it exists, else nullptr.
    static GameManager* Instance();

    // Creates GameData (once; a second call keeps the first). Call before the first frame.
    void Setup(GameManagerServices services);
    // The game's data. Only after Setup.
    GameData& GetGameData();
    std::shared_ptr<GameData> SharedGameData() const { return gameData_; }
    bool HasGameData() const { return gameData_ != nullptr; }

    // Queues work for the main thread; the manager runs it at its next update, oldest first. Thread-safe.
    static void ExecuteOnMainThread(std::function<void()> action);
    // Actions queued and not run yet.
    static size_t PendingMainThreadActions();

    // Copies the user into the profile; a non-blank token becomes the profile's token with a new
    // authorization map. Raises the currency-updated event in every case.
    void RefreshUserData(const std::optional<Api::User>& user, const std::optional<std::string>& token);
    // Sends a story state saved on the device to the server (through the story player).
    void ReadLocalSaveGameAndPushToServer();

    static bool Response_HasErrors(const Api::BaseRootObject& response);
    static bool Response_HasError(const Api::BaseRootObject& response, const std::string& code);
    // The codes of every error message, one per line, in the yes/no dialog (titled with the localized
    // "ALERT_ERRORS_TITLE"); in development mode `extraHeader` goes on the first line. Either button only
    // closes the dialog.
    static void Response_ShowErrors(const std::string& extraHeader, const Api::BaseRootObject& response,
                                    bool backToChaptersOnOK);
    // The same dialog with `errorTitle` and `errorMessage` (cut to 255 characters), one button.
    static void Response_ErrorMsg(const std::string& errorTitle, const std::string& errorMessage);
    // With attempts left (and no answer that says retrying is useless): runs `retryEvent` at once and
    // returns the attempts left after it. Otherwise shows the network-error notice and returns 0.
    static int Response_ErrorRetry(int retryCounter, const std::function<void()>& retryEvent,
                                   const std::string& errorMessage, const Platform::Http::Response* response,
                                   int errorType);
    static int Response_ErrorRetry(int retryCounter, const std::function<void()>& retryEvent);
    // Without consent runs `retryEvent` at once; with it, asks first: yes runs it, any other answer quits.
    static void Retry(const std::function<void()>& retryEvent, bool askUserConsent);

    void CheckOneCallback(const Api::Callback& callback) override;
    // Where the server callbacks' effects go: the game's screens and services unless a test set others.
    Game::CallbackTargets& CallbackTargets();

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    // Runs every queued action, including those queued while draining; an action that throws ends this
    // frame's drain, the rest run next frame.
    static void DrainMainThreadQueue();
    void Refresh(const Json::Ordered& data);
    void RestartStartUp();
    static Game::CallbackTargets GameCallbackTargets();

    std::shared_ptr<GameData> gameData_;
    bool registered_ = false;
    std::optional<Game::CallbackTargets> callbackTargets_;
};

}  // namespace Orvanta::Game

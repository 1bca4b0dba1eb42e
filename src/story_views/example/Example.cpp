/*
 * Signs the device in and then starts a packaged chapter on a story player. AuthUser sends a JSON
 * body and goes on to LaunchStory when the answer comes, or at once when there is no server.
 * LaunchStory waits, reads the document and passes it to the player's Init, whose callback brings
 * up the screen before it sets up the scene.
 */
#include "story_views/example/Example.h"

#include "engine/Timers.h"
#include "engine/World.h"
#include "engine/layout/LayoutLoader.h"
#include "json/Log.h"
#include "server/API.h"
#include "server/RestApi.h"
#include "story_views/StoryServices.h"
#include "ui/BackStackManager.h"

namespace Orvanta::Story {

std::filesystem::path Example::DocumentFile() const {
    const std::filesystem::path root =
        resourcesRoot.empty() ? Engine::LayoutLoader::AssetsRoot() : resourcesRoot;
    return root / DOCUMENT_PATH;
}

void Example::AuthUser() {
    Json::Ordered body = Json::Ordered::object();
    body["udid"] = Services().deviceId;
    body["language_id"] = 1;
    body["platform"] = Api::RestApi::GetPlatform();
    body["gameId"] = "";
    body["adjust_id"] = "";
    body["app_version"] = "1.0.0";
    const std::string text = body.dump();
    Log::Info("{}", text);

    // The answer may come after this component is gone; the handle then gives null and nothing is
    // launched.
    Engine::Handle<Example> self(this);
    auto received = [self](const std::string& /*answer*/, int /*statusCode*/) {
        Example* example = self.Get();
        if (example == nullptr) {
            return;
        }
        Log::Info("@ .../join received at: {}", Engine::World::GetClock().UnscaledTime());
        example->LaunchStory();
    };
    if (StoryServerGateway* server = Services().server) {
        server->Join(text, received);
    } else {
        Log::Warning("No server to sign in with; the example starts without it");
        // Uses the same callback as a real answer, so the launch delay applies here too.
        received({}, 0);
    }
}

void Example::LaunchStory() {
    Engine::Invoke(this, LAUNCH_DELAY, [this] {
        // Looked up when the delay ends, so a player assigned or removed in the meantime is taken
        // into account.
        StoryPlayer* target = player.Get();
        if (target == nullptr) {
            Log::Error("The example has no story player");
            return;
        }
        std::optional<Json::Ordered> document = Api::API::Read(DocumentFile());
        if (!document) {
            return;  // logged by the reader
        }
        // Set before Init, so it already holds if the callback runs within that call; it does not
        // mean that the scene is ready.
        launched_ = true;
        Engine::Handle<StoryPlayer> handle(target);
        target->Init(
            std::move(*document),
            [handle] {
                StoryPlayer* ready = handle.Get();
                if (ready == nullptr) {
                    return;
                }
                // A screen opener supplied by the services takes precedence over pushing the
                // player's scene directly.
                if (Services().showPlayerScreen) {
                    Services().showPlayerScreen(ready);
                } else {
                    // Over the page it was started from (hidden), so that closing the chapter goes back
                    // there rather than leaving an emptied story screen as the only scene.
                    UI::BackStackManager::Instance().PushScene(ready, true);
                }
                ready->SetupScene();
            },
            nullptr);
    });
}

}  // namespace Orvanta::Story

#pragma once
// Server-described buttons and the actions they carry out.
//
// Pop-ups, panels, the home page and the more-games list carry buttons described by the server: a title,
// a look ("ui": mode "rounded" or "text", background and text colours) and a list of actions. The action
// words are the whole contract between the server and the client:
//
//   "launchStory"        push the chapter title screen for the home page's featured story
//   "close"              target "self": close the top pop-up
//   "external"           open "url" with the system's handler
//   "api"                send "method" (GET when blank) to the API base followed by "url"; the answer is
//                        only logged. "url" must stay under the API base: an absolute address, a scheme, a
//                        leading "/" or "\" and a ".." segment are refused and nothing is sent.
//   "openScreen"         target "back": pop the scene; "gamesheet": the home page alone; "category": logged
//   "showRewardedVideo"  show a rewarded video when one is available; "onCompleted" runs when it was
//                        watched to the end
//   "rate"               open the application's store page
//   "closeScreen"        target "gameplay": close the chapter being played
//   anything else        close the top pop-up
// Words are compared exactly (case-sensitive).
//
// Everything above the UI layer is reached through DynamicButtonActions::Connections(); an empty hook is
// logged and the action does nothing. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Envelope.h"
#include "engine/Component.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "json/Record.h"

namespace Orvanta::AppData {
struct ScreenWidgetItem;
}

namespace Orvanta::UI {

class GamePlayClosable;

using ActionText = std::optional<std::string>;

struct ActionProfile {
    ActionText picture, name;
    Json::Unread unread;
};
ORVANTA_RECORD(ActionProfile, picture, name, unread)

struct Action;

// The members an action and a follow-up share.
struct ActionFields {
    ActionText name;
    int id = 0;
    ActionText target, url, method;
    std::optional<ActionProfile> profile;
    Json::Unread unread;
};

// A follow-up of a rewarded video: an action without follow-ups of its own.
struct OnCompletedAction : ActionFields {
    Action GetAction() const;
};
ORVANTA_RECORD(OnCompletedAction, name, id, target, url, method, profile, unread)

struct Action : ActionFields {
    std::optional<std::vector<OnCompletedAction>> onCompleted;
};
ORVANTA_RECORD(Action, name, id, target, url, method, profile, onCompleted, unread)

struct ButtonColor {
    ActionText bg, text;
    Json::Unread unread;
};
ORVANTA_RECORD(ButtonColor, bg, text, unread)

// The "ui" member of a button item (named apart from the namespace).
struct ButtonUI {
    ActionText mode;
    std::optional<ButtonColor> color;
    Json::Unread unread;
};
ORVANTA_RECORD(ButtonUI, mode, color, unread)

struct ButtonPrice {
    ActionText currency;
    int amount = 0;
    Json::Unread unread;
};
ORVANTA_RECORD(ButtonPrice, currency, amount, unread)

struct DynamicButtonItem {
    std::optional<ButtonUI> ui;
    ActionText type, title;
    std::optional<ButtonPrice> price;
    std::vector<Action> actions;
    Json::Unread unread;
};
ORVANTA_RECORD(DynamicButtonItem, ui, type, title, price, actions, unread)

struct DynamicButtons {
    ActionText align;
    std::vector<DynamicButtonItem> items;
    Json::Unread unread;
};
ORVANTA_RECORD(DynamicButtons, align, items, unread)

// The rewarded videos of the ads manager, as the buttons use them. A listener subscribes to both events
// before the show and unsubscribes as soon as either arrives (a video watched to the end raises "watched
// completely" before "closed").
class RewardedVideoSource {
public:
    using Subscription = uint64_t;
    virtual ~RewardedVideoSource() = default;
    virtual bool IsRewardedVideoAvailable() const = 0;
    // False when no video could be shown.
    virtual bool ShowRewardedVideo() = 0;
    // Subscribes to both events; the id ends both subscriptions in Unsubscribe.
    virtual Subscription Subscribe(std::function<void()> watchedCompletely, std::function<void()> closed) = 0;
    virtual void Unsubscribe(Subscription subscription) = 0;
};

// The parameters of the chapter title screen for a story's current chapter: story id, title, chapter id,
// chapter title.
std::vector<std::string> ChapterTitleParameters(const AppData::ScreenWidgetItem& story);

class DynamicButtonActions {
public:
    using HeaderMap = std::map<std::string, std::string>;

    struct Hooks {
        // Preloads `cover` on the chapter title screen and pushes it over the current scene (hidden) with
        // `parameters`.
        std::function<void(const std::string& cover, const std::vector<std::string>& parameters)>
            pushChapterTitle;
        // Replaces every scene by the home page, without parameters.
        std::function<void()> openHomePage;
        // The story player when one is active, else nullptr.
        std::function<GamePlayClosable*()> activeStoryPlayer;
        // The player's authorization headers while the stored token is valid, else nullopt.
        std::function<std::optional<HeaderMap>()> authorization;
        // The ads manager's rewarded videos; nullptr: no video is ever available.
        RewardedVideoSource* rewardedVideo = nullptr;
    };
    static Hooks& Connections();

    // The follow-ups of the last rewarded-video action that had any.
    std::vector<OnCompletedAction> onCompletedActions;

    DynamicButtonActions();
    DynamicButtonActions(const DynamicButtonActions&) = delete;
    DynamicButtonActions& operator=(const DynamicButtonActions&) = delete;
    ~DynamicButtonActions();

    void ProcessAction(const Action& action);
    // Opens the home page's featured story as its read control does: the chapter title screen, preloaded
    // with the cover, over the current scene. Logged when there is no home story or no title screen.
    static void LaunchStory();
    // Whether the API path of an "api" action stays under the API base.
    static bool IsSafeApiPath(std::string_view path);
    // Whether a rewarded video's events are awaited.
    bool AwaitsRewardedVideo() const { return source_ != nullptr; }

private:
    void SendApiRequest(const Action& action);
    void OpenScreen(const Action& action);
    void ShowRewardedVideo(const Action& action);
    void OnRewardedVideoWatchedCompletely();
    void Unsubscribe();

    RewardedVideoSource* source_ = nullptr;
    RewardedVideoSource::Subscription subscription_ = 0;
    // Expires with this object: a late ads event finds it gone.
    std::shared_ptr<DynamicButtonActions*> self_;
};

// Dresses a button with a server description and carries out its actions when tapped. On the button's
// object, beside its Engine::Button.
class DynamicButtonView : public Engine::Cloneable<DynamicButtonView> {
public:
    Engine::Handle<Engine::Text> btnText;    // may be absent
    Engine::Handle<Engine::Image> btnImage;  // may be absent
    std::vector<Action> buttonActions;

    DynamicButtonView();
    // A copy starts with its own actions object and nothing remembered.
    DynamicButtonView(const DynamicButtonView& other);

    void Customize(const std::vector<Action>& actions, const std::string& title,
                   const std::optional<ButtonUI>& ui);
    void OnButtonAction();
    DynamicButtonActions& ActionsHelper() { return *actionsHelper_; }

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        visit(btnText);
        visit(btnImage);
    }

private:
    std::unique_ptr<DynamicButtonActions> actionsHelper_;
};

// Creates the buttons of a server callback's "data"."buttons" group.
class DynamicButtonsHelper {
public:
    static constexpr std::string_view ALIGN_VERTICAL = "vertical";
    static constexpr std::string_view ALIGN_HORIZONTAL = "horizontal";
    static constexpr std::string_view MODE_ROUNDED = "rounded";
    static constexpr std::string_view MODE_TEXT = "text";

    explicit DynamicButtonsHelper(Api::Callback callback);

    const DynamicButtons& Buttons() const { return buttons_; }
    // Puts every button into the container of the group's "align" (none for another value), built from the
    // template of its mode. Returns the buttons created, in order.
    std::vector<Engine::SceneObject*> GenerateButtons(Engine::SceneObject* buttonContainerVertical,
                                                      Engine::SceneObject* buttonContainerHorizontal,
                                                      const Engine::SceneObject* buttonRounded,
                                                      const Engine::SceneObject* buttonText);
    // The button of item `buttonIndex` as the last child of `container`, or nullptr (no such item, another
    // mode, no template or container).
    Engine::SceneObject* InstantiateButton(size_t buttonIndex, Engine::SceneObject* container,
                                           const Engine::SceneObject* buttonRounded,
                                           const Engine::SceneObject* buttonText);

private:
    Api::Callback callback_;
    DynamicButtons buttons_;
};

// Makes the dynamic-button components known to layout files. Idempotent.
void RegisterDynamicButtonComponents();

}  // namespace Orvanta::UI

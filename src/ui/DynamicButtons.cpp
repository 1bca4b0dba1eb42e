/*
 * Builds buttons from the data of a server callback and carries out their actions when tapped.
 * DynamicButtonsHelper reads the button group, picks a container by alignment and a template by
 * mode, and passes each item to the DynamicButtonView on the new object. The view keeps the
 * actions and, on a tap, runs them in order through its own DynamicButtonActions. That class
 * dispatches on the action's name and reaches the rest of the application through the shared hooks
 * in Connections, which have to be filled in before a tap needs them. A rewarded video splits the
 * path: its follow-up actions wait until the source reports it as fully watched.
 */
#include "ui/DynamicButtons.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <utility>

#include "app/AppData.h"
#include "content/Utils.h"
#include "engine/layout/ComponentRegistry.h"
#include "engine/ui/Button.h"
#include "json/Log.h"
#include "server/ClientServerManager.h"
#include "server/RestApi.h"
#include "ui/BackStackManager.h"
#include "ui/UiServices.h"

namespace Orvanta::UI {
namespace {

// Text of nothing but whitespace gives an empty string, which SendApiRequest relies on to fall
// back to GET.
std::string Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t\r\n\f\v");
    return std::string(text.substr(first, last - first + 1));
}

// A path segment that means "the parent folder", also percent-encoded ("%2e%2E", ".%2e").
bool IsParentSegment(std::string_view segment) {
    // Only an encoded dot matters here, so other escapes are copied as they are. For ".%2e" the
    // dot is kept, the three characters after it become a second dot, and the result equals "..".
    std::string decoded;
    for (size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] == '%' && i + 2 < segment.size() && segment[i + 1] == '2' &&
            (segment[i + 2] == 'e' || segment[i + 2] == 'E')) {
            decoded += '.';
            i += 2;
        } else {
            decoded += segment[i];
        }
    }
    return decoded == "..";
}

// Passes false so that closing a pop-up from a button does not also hand on the next queued server
// callback.
void CloseTopModal() {
    BackStackManager::Instance().PopModal(false);
}

}  // namespace

// Copies just the ActionFields part; whatever Action declares beyond it keeps its default value.
// The result can then go through ProcessAction like a tapped action.
Action OnCompletedAction::GetAction() const {
    Action action;
    static_cast<ActionFields&>(action) = *this;
    return action;
}

// The receiver gets these by position: story id, title, chapter id, chapter name. Missing texts
// become empty strings instead of being dropped, so the list always has four entries.
std::vector<std::string> ChapterTitleParameters(const AppData::ScreenWidgetItem& story) {
    return {std::to_string(story.id), story.title.value_or(""), std::to_string(story.chapter_id),
            story.chapter.value_or("")};
}

// --- actions ---

DynamicButtonActions::Hooks& DynamicButtonActions::Connections() {
    // Created on the first call and shared by every DynamicButtonActions; the reference is mutable
    // so that the application can set the hooks.
    static Hooks hooks;
    return hooks;
}

// self_ holds a pointer back to this object. Video callbacks keep a weak reference to it, which
// expires with the object.
DynamicButtonActions::DynamicButtonActions() : self_(std::make_shared<DynamicButtonActions*>(this)) {}

DynamicButtonActions::~DynamicButtonActions() {
    Unsubscribe();
}

// Accepts only a path relative to the API base. An empty path passes, as does
// "stories/12?next=a:b", because the colon is in the query; "stories/../x" is refused for its
// middle segment.
bool DynamicButtonActions::IsSafeApiPath(std::string_view path) {
    if (!path.empty() && (path.front() == '/' || path.front() == '\\')) {
        return false;  // a rooted path or a "//host" override
    }
    for (const char c : path) {
        // The character functions are undefined for negative values, which a plain char can hold
        // for non-ASCII bytes, hence the cast.
        const auto byte = static_cast<unsigned char>(c);
        // Checked over the whole text, query included. Many URL parsers read a backslash as a
        // slash, so it could otherwise split segments unnoticed by the checks below.
        if (c == '\\' || std::iscntrl(byte) != 0 || std::isspace(byte) != 0) {
            return false;
        }
    }
    // Colons and dots after "?" or "#" do not alter the path, so the remaining checks leave them
    // out.
    const std::string_view pathPart = path.substr(0, path.find_first_of("?#"));
    const size_t firstSlash = pathPart.find('/');
    // A scheme can only stand before the first slash, so "a/b:c" is accepted while "a:b/c" is not.
    if (pathPart.substr(0, firstSlash).find(':') != std::string_view::npos) {
        return false;  // "https:", "javascript:" and every other scheme
    }
    size_t start = 0;
    // For "a/b" the segments start at 0 and 2, and start then becomes 4, past the size of 3. The
    // clamp to the size ends the last segment when no slash follows.
    while (start <= pathPart.size()) {
        const size_t end = std::min(pathPart.find('/', start), pathPart.size());
        if (IsParentSegment(pathPart.substr(start, end - start))) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// Dispatches on the name, with missing fields read as empty. Some names also look at the target:
// "close" acts only for "self" and "closeScreen" only for "gameplay"; with other targets they do
// nothing.
void DynamicButtonActions::ProcessAction(const Action& action) {
    const std::string name = action.name.value_or("");
    const std::string target = action.target.value_or("");
    if (name == "launchStory") {
        LaunchStory();
    } else if (name == "close") {
        if (target == "self") {
            CloseTopModal();
        }
    } else if (name == "external") {
        OpenUrl(action.url.value_or(""));
    } else if (name == "api") {
        SendApiRequest(action);
    } else if (name == "openScreen") {
        OpenScreen(action);
    } else if (name == "showRewardedVideo") {
        ShowRewardedVideo(action);
    } else if (name == "rate") {
        OpenUrl(Helpers::Utils::GetStoreLink());
    } else if (name == "closeScreen") {
        if (target != "gameplay") {
            return;
        }
        const auto& active = Connections().activeStoryPlayer;
        if (!active) {
            Log::Error("Dynamic button: no way to find the story player");
            return;
        }
        // No active player means there is no story to close, which is not an error.
        if (GamePlayClosable* player = active()) {
            player->OnGamePlayClosed();
        }
    } else {
        // A missing or unrecognised name ends up here, so such a button still dismisses the pop-up
        // on top.
        CloseTopModal();
    }
}

// The story comes from HomeStory and not from the action, whose other fields are ignored here.
void DynamicButtonActions::LaunchStory() {
    const AppData::ScreenWidgetItem* story = HomeStory();
    if (story == nullptr) {
        Log::Error("Dynamic button: launchStory without a home page story");
        return;
    }
    const auto& push = Connections().pushChapterTitle;
    if (!push) {
        Log::Error("Dynamic button: no way to open the chapter title screen");
        return;
    }
    push(story->image.value_or(""), ChapterTitleParameters(*story));
}

// Sends the request without waiting: the answer is only logged, and a failure to send is caught
// here so that the button's remaining actions still run.
void DynamicButtonActions::SendApiRequest(const Action& action) {
    const std::string path = action.url.value_or("");
    if (!IsSafeApiPath(path)) {
        Log::Error("Dynamic button: refused api address \"{}\" (it must be a path under the API base)", path);
        return;
    }
    // A method of " POST " is sent as "POST"; the letter case is left as given.
    std::string method = Trimmed(action.method.value_or(""));
    if (method.empty()) {
        method = "GET";
    }
    Api::CSRequestHelper request;
    request.Uri = Api::RestApi::ActionUrl(path);
    request.Method = method;
    if (const auto& authorization = Connections().authorization) {
        request.Headers = authorization();
    }
    // Copied before the request is moved into the call, because the answer's log line still needs
    // the address.
    const std::string uri = request.Uri;
    try {
        Api::ClientServerManager::Instance().SendServerCall<std::string>(
            std::move(request), [uri](const std::string& body, int statusCode) {
                Log::Info("Dynamic button api {} answered {}: {}", uri, statusCode, body);
            });
    } catch (const std::exception& e) {
        Log::Error("Dynamic button: api request {} {} not sent: {}", method, uri, e.what());
    }
}

void DynamicButtonActions::OpenScreen(const Action& action) {
    const std::string target = action.target.value_or("");
    if (target == "back") {
        // With a single scene left this leads to the quit question instead of another page.
        BackStackManager::Instance().PopScene();
    } else if (target == "gamesheet") {
        if (const auto& open = Connections().openHomePage) {
            open();
        } else {
            Log::Error("Dynamic button: no way to open the home page");
        }
    } else if (target == "category") {
        Log::Info("Dynamic button: category {}", action.id);
    }
}

void DynamicButtonActions::ShowRewardedVideo(const Action& action) {
    RewardedVideoSource* source = Connections().rewardedVideo;
    if (source == nullptr || !source->IsRewardedVideoAvailable()) {
        Log::Info("Dynamic button: no rewarded video available");
        return;
    }
    if (action.onCompleted) {
        onCompletedActions = *action.onCompleted;
    }
    // Comes before the new subscription is stored, since source_ and subscription_ have room for
    // one only.
    Unsubscribe();  // a video still awaited from an earlier tap no longer counts
    std::weak_ptr<DynamicButtonActions*> alive = self_;
    source_ = source;
    // Subscribed before the video is started, so a report made during ShowRewardedVideo is not
    // missed. The second callback only drops the subscription and runs no follow-ups.
    subscription_ = source->Subscribe(
        [alive] {
            if (auto self = alive.lock()) {
                (*self)->OnRewardedVideoWatchedCompletely();
            }
        },
        [alive] {
            if (auto self = alive.lock()) {
                (*self)->Unsubscribe();
            }
        });
    // A video that did not start will bring no report to wait for, so the subscription is given
    // up.
    if (!source->ShowRewardedVideo()) {
        Unsubscribe();
    }
}

void DynamicButtonActions::OnRewardedVideoWatchedCompletely() {
    // Done before the follow-ups: one of them may start another video, and unsubscribing
    // afterwards would cancel that new subscription.
    Unsubscribe();
    // A follow-up may tap into this object again (another video): run over a copy.
    const std::vector<OnCompletedAction> followUps = onCompletedActions;
    for (const OnCompletedAction& followUp : followUps) {
        ProcessAction(followUp.GetAction());
    }
}

void DynamicButtonActions::Unsubscribe() {
    // A null source_ means nothing is subscribed, so repeated calls, including the destructor's,
    // do nothing.
    if (source_ == nullptr) {
        return;
    }
    // Cleared before the source is called, so a nested call to this method returns at once.
    RewardedVideoSource* source = std::exchange(source_, nullptr);
    // The ads manager lives for the whole run; a source replaced meanwhile is not reached any more.
    if (source == Connections().rewardedVideo) {
        source->Unsubscribe(subscription_);
    }
    subscription_ = 0;
}

// --- button view ---

DynamicButtonView::DynamicButtonView() : actionsHelper_(std::make_unique<DynamicButtonActions>()) {}

// Each copy gets its own actions helper, so an awaited video and its follow-ups stay with the view
// that was tapped.
DynamicButtonView::DynamicButtonView(const DynamicButtonView& other)
    : Cloneable(other),
      btnText(other.btnText),
      btnImage(other.btnImage),
      buttonActions(other.buttonActions),
      actionsHelper_(std::make_unique<DynamicButtonActions>()) {}

// Can be called again on the same button: the actions, title and tap listener are replaced, while
// colours not given this time stay as they are.
void DynamicButtonView::Customize(const std::vector<Action>& actions, const std::string& title,
                                  const std::optional<ButtonUI>& ui) {
    buttonActions = actions;
    Engine::Text* label = btnText.Get();
    if (label != nullptr) {
        label->SetText(title);
    }
    if (ui && ui->color) {
        // A colour the server leaves out keeps the template's.
        if (label != nullptr && ui->color->text) {
            label->SetColor(Helpers::Utils::GetColor(*ui->color->text));
        }
        Engine::Image* background = btnImage.Get();
        // In text mode the background colour is ignored even when the server sends one.
        if (background != nullptr && ui->mode.value_or("") != DynamicButtonsHelper::MODE_TEXT &&
            ui->color->bg) {
            background->SetColor(Helpers::Utils::GetColor(*ui->color->bg));
        }
    }
    auto* button = GetComponent<Engine::Button>();
    if (button == nullptr) {
        Log::Error("Dynamic button {} has no button to tap", Name());
        return;
    }
    // Without this a second Customize would add a second listener, and one tap would run the
    // actions twice.
    button->onClick.RemoveAllListeners();
    // The listener holds a handle instead of a raw pointer, so a tap after the view is gone does
    // nothing.
    Engine::Handle<DynamicButtonView> self(this);
    button->onClick.AddListener([self] {
        if (DynamicButtonView* view = self.Get()) {
            view->OnButtonAction();
        }
    });
}

void DynamicButtonView::OnButtonAction() {
    PlayButtonSound();
    // An action may customize this button again or close its screen: run over a copy.
    const std::vector<Action> actions = buttonActions;
    DynamicButtonActions& helper = *actionsHelper_;
    for (const Action& action : actions) {
        helper.ProcessAction(action);
    }
}

// --- button groups ---

DynamicButtonsHelper::DynamicButtonsHelper(Api::Callback callback) : callback_(std::move(callback)) {
    // Reads from the member because the parameter has already been moved from. Without a "buttons"
    // entry buttons_ keeps its defaults.
    if (const Json::Ordered* group = Json::Find(callback_.data, "buttons")) {
        buttons_ = Json::Read<DynamicButtons>(*group);
    }
}

// Returns the created buttons in item order. Items that cannot be built are skipped, so of three
// items with an unknown mode in the second, two objects come back and positions no longer match
// the item indexes.
std::vector<Engine::SceneObject*> DynamicButtonsHelper::GenerateButtons(
    Engine::SceneObject* buttonContainerVertical, Engine::SceneObject* buttonContainerHorizontal,
    const Engine::SceneObject* buttonRounded, const Engine::SceneObject* buttonText) {
    const std::string align = buttons_.align.value_or("");
    Engine::SceneObject* container = nullptr;
    if (align == ALIGN_VERTICAL) {
        container = buttonContainerVertical;
    } else if (align == ALIGN_HORIZONTAL) {
        container = buttonContainerHorizontal;
    } else {
        if (!buttons_.items.empty()) {
            Log::Warning("Dynamic buttons: unknown alignment \"{}\", no button shown", align);
        }
        return {};
    }
    std::vector<Engine::SceneObject*> created;
    for (size_t i = 0; i < buttons_.items.size(); ++i) {
        if (Engine::SceneObject* button = InstantiateButton(i, container, buttonRounded, buttonText)) {
            created.push_back(button);
        }
    }
    return created;
}

Engine::SceneObject* DynamicButtonsHelper::InstantiateButton(size_t buttonIndex,
                                                             Engine::SceneObject* container,
                                                             const Engine::SceneObject* buttonRounded,
                                                             const Engine::SceneObject* buttonText) {
    // A missing container is not reported; the item just yields no button.
    if (buttonIndex >= buttons_.items.size() || container == nullptr) {
        return nullptr;
    }
    const DynamicButtonItem& item = buttons_.items[buttonIndex];
    const std::string mode = item.ui ? item.ui->mode.value_or("") : std::string();
    const Engine::SceneObject* templ = nullptr;
    if (mode == MODE_ROUNDED) {
        templ = buttonRounded;
    } else if (mode == MODE_TEXT) {
        templ = buttonText;
    }
    // Reached for an unknown or absent mode, and also when the caller passed no template for a
    // known one.
    if (templ == nullptr) {
        Log::Warning("Dynamic buttons: no template for button {} (mode \"{}\")", buttonIndex, mode);
        return nullptr;
    }
    Engine::SceneObject* button = Helpers::Utils::Instantiate(*templ, container);
    // Activated explicitly, so an inactive template still gives a visible button.
    button->SetActive(true);
    if (auto* view = button->GetComponent<DynamicButtonView>()) {
        view->Customize(item.actions, item.title.value_or(""), item.ui);
    } else {
        Log::Error("Dynamic buttons: the template {} has no DynamicButtonView", templ->Name());
    }
    return button;
}

// Registers the view and its two references by name. The actions are not registered, as Customize
// supplies them at run time.
void RegisterDynamicButtonComponents() {
    Engine::ComponentRegistry::Define<DynamicButtonView>("DynamicButtonView")
        .Ref("btnText", &DynamicButtonView::btnText)
        .Ref("btnImage", &DynamicButtonView::btnImage);
}

}  // namespace Orvanta::UI

/*
 * Fills the home page from the record UI::HomeStory() returns and turns its clicks into pushes of
 * the chapter title screen. Init writes the texts, the cover and the action button when the page
 * opens or resumes; handlers that need the story ask for the record again, so no pointer to it is
 * kept between calls. A restart passes through the popup, AskRestart's yes/no dialog and Restart.
 * Callbacks that may outlive a call hold a handle to the page, and coverSerial_ tells a late
 * download whether it is still wanted.
 */
#include "screens/book_display/BookDisplayScreen.h"

#include <exception>

#include "app/AppData.h"
#include "content/Utils.h"
#include "engine/ui/LayoutGroup.h"
#include "json/Log.h"
#include "screens/ScreensConnections.h"
#include "story_views/bubbles/BubbleSupport.h"
#include "story_views/player/StoryPlayer.h"
#include "story_views/title/ChapterTitleCanvas.h"
#include "ui/BackStackManager.h"
#include "ui/MessageBoxScreen.h"
#include "ui/UiServices.h"

namespace Orvanta::Screens {
namespace {

using Story::Bubble::BindClick;

void SetText(const Engine::Handle<Engine::Text>& text, const std::string& value) {
    if (Engine::Text* t = text.Get()) {
        t->SetText(value);
    }
}

// The first button item of a story's "buttons": a group ({"align", "items"}) or a bare list of items.
std::optional<UI::DynamicButtonItem> FirstButton(const Json::Ordered& buttons) {
    // An object with "items": [a, b] and the bare list [a, b] both yield a. A missing, non-list or
    // empty "items" yields nothing, which also keeps front() off an empty list.
    const Json::Ordered* items = buttons.is_array() ? &buttons : Json::Find(buttons, "items");
    if (items == nullptr || !items->is_array() || items->empty()) {
        return std::nullopt;
    }
    return Json::Read<UI::DynamicButtonItem>(items->front());
}

// The cover's picture and its shape: the fitter keeps the picture's width / height.
void PutCover(Engine::Image& cover, std::shared_ptr<Engine::Sprite> sprite) {
    auto* fitter = cover.GetComponent<Engine::AspectRatioFitter>();
    // A 600 by 800 picture sets the ratio to 0.75. Without a sprite, or with a height of 0, the
    // old ratio stays and nothing is divided by zero.
    if (fitter != nullptr && sprite != nullptr && sprite->Height() > 0) {
        fitter->SetAspectRatio(static_cast<float>(sprite->Width()) / static_cast<float>(sprite->Height()));
    }
    cover.SetSprite(std::move(sprite));
}

}  // namespace

void BookDisplayScreen::VisitReferences(Engine::ReferenceVisitor& visit) {
    CustomCanvasSceneObject::VisitReferences(visit);
    visit(imgCover);
    visit(txtTitle);
    visit(txtSeason);
    visit(txtChapter);
    visit(txtDescription);
    visit(dynamicButton);
    visit(restartPopup);
    visit(btnRead);
    visit(txtRead);
    visit(btnClose);
    visit(btnRestart);
    visit(btnRestartChapter);
    visit(txtRestartChapter);
    visit(btnRestartStory);
    visit(txtRestartStory);
    visit(btnRestartCancel);
    visit(txtRestartCancel);
}

void BookDisplayScreen::Awake() {
    UI::ScreenInstance<BookDisplayScreen>::Register(this);
}

void BookDisplayScreen::EnsureBound() {
    // The layout's references are resolved once its whole tree exists, after Awake: bind at first use.
    if (bound_) {
        return;
    }
    // OnEnable and Init both come through here, and either may be first; the flag lets only that
    // first call attach the handlers.
    bound_ = true;
    BindClick(btnRead.Get(), *this, &BookDisplayScreen::OnReadClickEvent);
    BindClick(btnClose.Get(), *this, &BookDisplayScreen::OnCloseClickEvent);
    BindClick(btnRestart.Get(), *this, &BookDisplayScreen::OnRestartClickEvent);
    BindClick(btnRestartChapter.Get(), *this, &BookDisplayScreen::OnRestartChapterClickEvent);
    BindClick(btnRestartStory.Get(), *this, &BookDisplayScreen::OnRestartStoryClickEvent);
    BindClick(btnRestartCancel.Get(), *this, &BookDisplayScreen::OnRestartCancelClickEvent);
}

void BookDisplayScreen::OnEnable() {
    CustomCanvasSceneObject::OnEnable();
    EnsureBound();
}

void BookDisplayScreen::OnDisable() {
    CustomCanvasSceneObject::OnDisable();
    // A page hidden with its popup open comes back without it.
    ShowRestartPopup(false);
}

namespace {

// The home page leaves the bar's state to the pages (it does not affect the bars), yet the bar belongs on
// it: coming back from a screen that hid the bar (the chapter, the splash) shows it again.
void ShowTabBar() {
    if (UI::TabBarControl* bar = UI::TabBarLink::Get()) {
        bar->EnableDisableObject(true);
    }
}

}  // namespace

void BookDisplayScreen::OnScreenInit(const std::vector<std::string>& parameters) {
    Init();
    CustomCanvasSceneObject::OnScreenInit(parameters);
    ShowTabBar();
}

void BookDisplayScreen::OnScreenResume() {
    Init();
    CustomCanvasSceneObject::OnScreenResume();
    ShowTabBar();
}

void BookDisplayScreen::Init() {
    EnsureBound();
    ShowRestartPopup(false);
    SetText(txtRestartChapter, UI::Localize("RESTART_CHAPTER"));
    SetText(txtRestartStory, UI::Localize("RESTART_STORY"));
    SetText(txtRestartCancel, UI::Localize("LOGIN_CANCEL"));
    // Without a story only the popup and its captions have been set; the other texts, the cover
    // and the button keep what they showed.
    const AppData::ScreenWidgetItem* story = UI::HomeStory();
    if (story == nullptr) {
        Log::Warning("Home page: the application data holds no story to show");
        return;
    }
    ShowCover(story->image.value_or(""));
    SetText(txtTitle, story->title.value_or(""));
    SetText(txtSeason, story->season.value_or(""));
    SetText(txtChapter, story->chapter.value_or(""));
    SetText(txtDescription, story->excerpt.value_or(""));
    // An absent and an empty "button" both fall back to DEFAULT_READ_KEY; any other value is
    // itself used as the dictionary key.
    const std::string readKey = story->button.value_or("");
    SetText(txtRead, UI::Localize(readKey.empty() ? DEFAULT_READ_KEY : readKey));
    if (UI::DynamicButtonView* button = dynamicButton.Get()) {
        std::optional<UI::DynamicButtonItem> item = FirstButton(story->buttons);
        if (!item) {
            Log::Error("Home page: story {} carries no button", story->id);
        }
        // Runs without an item too, handing over an empty action list instead of leaving an
        // earlier story's actions untouched.
        button->Customize(item ? item->actions : std::vector<UI::Action>{}, "", std::nullopt);
    }
}

void BookDisplayScreen::ShowCover(const std::string& url) {
    Engine::Image* cover = imgCover.Get();
    if (cover == nullptr || url == coverUrl_) {
        return;  // the same cover is shown or on its way
    }
    // Taken before the packaged lookup, so that either kind of cover outdates a running download.
    // If A is downloading as number 1 and B is asked for, B takes 2, and A's answer is dropped
    // because 1 no longer matches.
    const uint64_t serial = ++coverSerial_;
    const std::string builtIn =
        std::string(Story::ChapterTitleCanvas::BUILT_IN_COVERS) + Helpers::Utils::FetchImageName(url);
    // A packaged picture is preferred to a download; an unset hook or a null result falls through
    // to the fetch.
    const auto& lookUp = Story::ChapterTitleCanvas::Connections().builtInCover;
    if (std::shared_ptr<Engine::Sprite> packaged = lookUp ? lookUp(builtIn) : nullptr) {
        coverUrl_ = url;
        PutCover(*cover, std::move(packaged));
        return;
    }
    if (url.empty()) {
        return;  // nothing to fetch: the previous cover stays
    }
    // Set before the fetch, so that another Init with the same address returns early while the
    // download runs, and a failure can clear it.
    coverUrl_ = url;
    Engine::Handle<BookDisplayScreen> self(this);
    Story::Pictures().Fetch(url, [self, serial, url](bool success) {
        BookDisplayScreen* page = self.Get();
        if (page == nullptr || serial != page->coverSerial_) {
            return;  // the page is gone or a newer cover was asked for
        }
        Engine::Image* image = page->imgCover.Get();
        std::shared_ptr<Engine::Sprite> sprite = success ? Story::Pictures().Load(url) : nullptr;
        if (image == nullptr || Story::IsBlankPicture(sprite.get())) {
            page->coverUrl_.clear();  // the previous cover stays; a later Init tries again
            return;
        }
        PutCover(*image, std::move(sprite));
    });
}

void BookDisplayScreen::ShowRestartPopup(bool shown) {
    if (Engine::SceneObject* popup = restartPopup.Get()) {
        popup->SetActive(shown);
    }
}

void BookDisplayScreen::OnReadClickEvent() {
    UI::PlayButtonSound();
    const AppData::ScreenWidgetItem* story = UI::HomeStory();
    if (story == nullptr) {
        Log::Error("Home page: no story to read");
        return;
    }
    PushChapterTitle(story->image.value_or(""), UI::ChapterTitleParameters(*story));
}

void BookDisplayScreen::OnCloseClickEvent() {
    UI::PlayButtonSound();
    UI::BackStackManager::Instance().PopScene();
}

void BookDisplayScreen::OnRestartClickEvent() {
    UI::PlayButtonSound();
    ShowRestartPopup(true);
}

void BookDisplayScreen::OnRestartCancelClickEvent() {
    UI::PlayButtonSound();
    ShowRestartPopup(false);
}

void BookDisplayScreen::OnRestartChapterClickEvent() {
    AskRestart(RESTART_CHAPTER);
}

void BookDisplayScreen::OnRestartStoryClickEvent() {
    AskRestart(RESTART_STORY);
}

void BookDisplayScreen::AskRestart(const std::string& option) {
    UI::PlayButtonSound();
    // Checked before the dialog, so the player is not asked about a restart that cannot happen.
    // Restart checks again, as the record may change while the dialog is open.
    if (UI::HomeStory() == nullptr) {
        Log::Error("Home page: no story to restart");
        return;
    }
    // The answer may come long after this call has returned, so the lambda holds a handle instead
    // of this, and its own copy of the option. Any answer but DIALOG_YES leaves the popup open.
    Engine::Handle<BookDisplayScreen> self(this);
    UI::MessageBoxScreen::ShowDialogYesNo(
        UI::Localize("RESTART_TITLE"), UI::Localize("RESTART_TEXT"),
        [self, option](int answer) {
            BookDisplayScreen* page = self.Get();
            if (page != nullptr && answer == UI::MessageBoxScreen::DIALOG_YES) {
                page->Restart(option);
            }
        },
        true, UI::MessageBoxScreen::DEFAULT_LABEL, UI::MessageBoxScreen::DEFAULT_LABEL);
}

// Runs from the dialog's answer callback, so a std::exception is logged here instead of passing
// into the message box. The popup is hidden first and is gone even when no story is found.
void BookDisplayScreen::Restart(const std::string& option) {
    try {
        ShowRestartPopup(false);
        const AppData::ScreenWidgetItem* story = UI::HomeStory();  // the record as it is now
        if (story == nullptr) {
            Log::Error("Home page: no story to restart");
            return;
        }
        std::vector<std::string> parameters = UI::ChapterTitleParameters(*story);
        if (option == RESTART_CHAPTER) {
            // Only "RC" blanks the fourth entry; "RG" sends it as it came. ChapterTitleParameters
            // must therefore return at least four entries.
            parameters[3].clear();
        }
        // The option goes last: after four parameters it lands at index 4.
        parameters.push_back(option);
        PushChapterTitle(story->image.value_or(""), parameters);
    } catch (const std::exception& e) {
        Log::Error("Home page: restart failed: {}", e.what());
    }
}

}  // namespace Orvanta::Screens

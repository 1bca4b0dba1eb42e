/*
 * Opens a chapter in three stages: OnScreenInit fills the labels and sends the request,
 * OnChapterAnswer checks the answer and hands its payload to the story player, and OnReady puts
 * the player in this screen's place. An opening takes a new number from openSerial_, and the
 * callbacks of its request and downloads carry that number, so work begun for an earlier opening
 * drops out. The cover is loaded apart from this, with coverSerial_ as its own counter. Callbacks
 * that may run late hold an Engine::Handle and look the screen up again before touching it.
 */
#include "story_views/title/ChapterTitleCanvas.h"

#include <charconv>

#include "content/Utils.h"
#include "engine/ui/LayoutGroup.h"
#include "json/Json.h"
#include "json/Log.h"
#include "server/RestApi.h"
#include "story_views/bubbles/BubbleSupport.h"
#include "story_views/player/StoryPlayer.h"
#include "ui/BackStackManager.h"
#include "ui/UiServices.h"

namespace Orvanta::Story {
namespace {

// The whole text has to be a number that fits in 32 bits: "12" gives 12, while "12a", " 12", an
// empty text or a value out of range is logged and gives 0. The ptr != end test is what rejects
// "12a", where from_chars itself succeeds after two digits.
int32_t ParseId(const std::string& text) {
    int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || ptr != end) {
        Log::Warning("Chapter title screen: \"{}\" is not an id", text);
        return 0;
    }
    return value;
}

// The height test keeps the division below from dividing by zero. A 1024 by 512 picture gives a
// ratio of 2.0; an image without a fitter is left as it is.
void SetAspect(Engine::Image& image, const Engine::Sprite* sprite) {
    if (sprite == nullptr || sprite->Height() <= 0) {
        return;
    }
    if (auto* fitter = image.GetComponent<Engine::AspectRatioFitter>()) {
        fitter->SetAspectRatio(static_cast<float>(sprite->Width()) / static_cast<float>(sprite->Height()));
    }
}

}  // namespace

// One set of hooks is shared by all instances and created at the first call. Its functions start
// empty, so callers test a hook before using it.
ChapterTitleCanvas::Hooks& ChapterTitleCanvas::Connections() {
    static Hooks hooks;
    return hooks;
}

void ChapterTitleCanvas::VisitReferences(Engine::ReferenceVisitor& visit) {
    CustomCanvasSceneObject::VisitReferences(visit);
    visit(txtGameTitle);
    visit(txtChapterTitle);
    visit(imgBackground);
    visit(txtLoadingStatus);
    visit(progressBar);
    visit(player);
    visit(backgroundCanvas);
    visit(failurePanel);
    visit(txtFailure);
    visit(btnFailureBack);
}

// A player wired in the layout wins over the shared instance.
StoryPlayer* ChapterTitleCanvas::Player() const {
    if (StoryPlayer* own = player.Get()) {
        return own;
    }
    return StoryPlayer::Instance();
}

void ChapterTitleCanvas::Awake() {
    UI::ScreenInstance<ChapterTitleCanvas>::Register(this);
}

void ChapterTitleCanvas::OnScreenInit(const std::vector<std::string>& parameters) {
    CustomCanvasSceneObject::OnScreenInit(parameters);
    // The flag is set only once a player was found, so a later opening tries again. Without it,
    // repeated openings would add the handlers again and one story start would be handled several
    // times.
    if (!subscribed_) {
        if (StoryPlayer* story = Player()) {
            subscribed_ = true;
            Engine::Handle<ChapterTitleCanvas> self(this);
            story->OnStoryStarted.Add([self] {
                if (ChapterTitleCanvas* title = self.Get()) {
                    title->HandleStoryStart();
                }
            });
            story->OnStoryClosed.Add([self] {
                if (ChapterTitleCanvas* title = self.Get()) {
                    title->HandleStoryClose();
                }
            });
        }
    }
    // Parameters missing at the end read as empty text: a missing title shows blank, a missing id
    // becomes 0 with a warning from ParseId.
    auto at = [&parameters](size_t i) { return i < parameters.size() ? parameters[i] : std::string(); };
    currentGameId = ParseId(at(0));
    if (Engine::Text* title = txtGameTitle.Get()) {
        title->SetText(at(1));
    }
    currentChapterId = ParseId(at(2));
    if (Engine::Text* title = txtChapterTitle.Get()) {
        title->SetText(at(3));
    }
    const std::string restartOption = parameters.size() >= 5 ? parameters[4] : std::string();
    if (Engine::Image* bar = progressBar.Get()) {
        bar->SetFillAmount(0);
    }
    if (Engine::Text* status = txtLoadingStatus.Get()) {
        status->SetText("");
    }
    if (Engine::SceneObject* panel = failurePanel.Get()) {
        panel->SetActive(false);
    }
    if (Engine::Button* back = btnFailureBack.Get()) {
        // This method runs at each opening, so the old listener goes first; otherwise one click
        // would run the handler once for every opening so far.
        back->onClick.RemoveAllListeners();
        back->onClick.AddListener([this] { OnFailureBackClickEvent(); });
    }
    ReadChapterStart(restartOption);
}

// Only a chapter restart uses the chapter id. An empty or unknown option falls through to the
// plain start of the story.
std::string ChapterTitleCanvas::ChapterRequestUri(const std::string& restartOption) const {
    if (restartOption == RESTART_CHAPTER) {
        return Api::RestApi::PutAPI_RestartChapter(currentGameId, currentChapterId);
    }
    if (restartOption == RESTART_STORY) {
        return Api::RestApi::PutAPI_RestartStory(currentGameId);
    }
    return Api::RestApi::PutAPI_StartStory(currentGameId);
}

void ChapterTitleCanvas::ReadChapterStart(const std::string& restartOption) {
    // The number is taken before the request goes out, so an answer delivered during the send call
    // itself already matches.
    const uint64_t serial = ++openSerial_;
    const std::string uri = ChapterRequestUri(restartOption);
    const auto& send = Connections().sendChapterRequest;
    if (!send) {
        Log::Error("Chapter title screen: no way to send {}", uri);
        return;
    }
    Engine::Handle<ChapterTitleCanvas> self(this);
    send(uri, [self, serial](const std::string& body, int statusCode) {
        if (ChapterTitleCanvas* title = self.Get()) {
            title->OnChapterAnswer(body, statusCode, serial);
        }
    });
}

void ChapterTitleCanvas::OnChapterAnswer(const std::string& body, int statusCode, uint64_t serial) {
    if (serial != openSerial_) {
        return;  // the screen has been opened for another chapter since
    }
    if (statusCode != 200) {
        Log::Warning("Chapter request answered with status {}", statusCode);
        // Status 0 means that no answer came, so it gets the loading text; a real refusal such as
        // 404 gets the "not available" text.
        ShowFailure(statusCode == 0 ? CHAPTER_LOAD_FAILED : STORY_NOT_AVAILABLE);
        return;
    }
    std::optional<Json::Ordered> answer = Json::ParseOrdered(body);
    // The pointer leads into answer, so it is valid only while answer lives. The type and key
    // tests stand before the lookup, and the result must be an object as well before it is used.
    Json::Ordered* payload =
        answer && answer->is_object() && answer->contains("payload") ? &(*answer)["payload"] : nullptr;
    if (payload == nullptr || !payload->is_object()) {
        Log::Error("Chapter request: the answer holds no story document");
        ShowFailure(STORY_NOT_AVAILABLE);
        return;
    }
    StoryPlayer* story = Player();
    if (story == nullptr) {
        Log::Error("Chapter request: no story player");
        return;
    }
    Engine::Handle<ChapterTitleCanvas> self(this);
    // The document is moved, not copied, into the player, so payload must not be read after this
    // call. The first callback runs when the player is ready, the second reports the downloads.
    story->Init(
        std::move(*payload),
        [self, serial] {
            if (ChapterTitleCanvas* title = self.Get()) {
                title->OnReady(serial);
            }
        },
        [self, serial](const std::string& /*url*/, int index, int count) {
            ChapterTitleCanvas* title = self.Get();
            // Without the number test, downloads of an earlier opening could move the bar of the
            // present one.
            if (title != nullptr && serial == title->openSerial_) {
                title->ShowProgress(index, count);
            }
        });
}

void ChapterTitleCanvas::ShowProgress(int index, int count) {
    // A batch of zero pictures would divide by zero below. Index 3 of 10 shows "Downloading: 3/10"
    // and fills the bar to 0.3.
    if (count <= 0) {
        return;
    }
    if (Engine::Text* status = txtLoadingStatus.Get()) {
        status->SetText(std::string(DOWNLOADING) + std::to_string(index) + "/" + std::to_string(count));
    }
    if (Engine::Image* bar = progressBar.Get()) {
        bar->SetFillAmount(static_cast<float>(index) / static_cast<float>(count));
    }
}

void ChapterTitleCanvas::ShowFailure(const std::string& key) {
    if (Engine::Text* text = txtFailure.Get()) {
        text->SetText(UI::Localize(key));
    }
    // The caption is set while the panel is still hidden, so the search has to include inactive
    // children.
    if (Engine::Button* back = btnFailureBack.Get()) {
        if (Engine::Text* caption =
                back->GetSceneObject().GetComponentInChildren<Engine::Text>(Engine::Inactive::Include)) {
            caption->SetText(UI::Localize("BACK"));
        }
    }
    if (Engine::SceneObject* panel = failurePanel.Get()) {
        panel->SetActive(true);
    }
}

bool ChapterTitleCanvas::IsFailureShown() const {
    const Engine::SceneObject* panel = failurePanel.Get();
    return panel != nullptr && panel->ActiveSelf();
}

void ChapterTitleCanvas::OnFailureBackClickEvent() {
    UI::PlayButtonSound();
    UI::BackStackManager& stack = UI::BackStackManager::Instance();
    // Pops only when this screen is on top; otherwise the click would close whichever screen lies
    // above it.
    if (stack.PeekScene() == this) {
        stack.PopScene();
    }
}

void ChapterTitleCanvas::OnReady(uint64_t serial) {
    if (serial != openSerial_) {
        return;
    }
    StoryPlayer* story = Player();
    if (story == nullptr) {
        return;
    }
    // The application's own way of showing the player is preferred, with a direct replacement on
    // the stack as the fallback. Either way SetupScene comes afterwards, when the player has been
    // put forward.
    if (Services().showPlayerScreen) {
        Services().showPlayerScreen(story);
    } else {
        UI::BackStackManager::Instance().ReplaceScene(story, 1);
    }
    story->SetupScene();
}

void ChapterTitleCanvas::PreloadCoverImage(const std::string& imgUrl) {
    Engine::Image* background = imgBackground.Get();
    if (background == nullptr) {
        return;
    }
    // Counted before the three cases below, so a pending download is also dropped when the new
    // cover is empty or built in.
    const uint64_t serial = ++coverSerial_;
    if (imgUrl.empty()) {
        background->SetSprite(nullptr);
        background->SetColor(Engine::Color{0, 0, 0, 1});
        return;
    }
    // White undoes the black that an empty address leaves behind, which would otherwise tint the
    // next picture.
    background->SetColor(Engine::Color{1, 1, 1, 1});
    const std::string builtIn = std::string(BUILT_IN_COVERS) + Helpers::Utils::FetchImageName(imgUrl);
    if (const auto& lookUp = Connections().builtInCover) {
        if (std::shared_ptr<Engine::Sprite> cover = lookUp(builtIn)) {
            background->SetSprite(cover);
            SetAspect(*background, cover.get());
            return;
        }
    }
    // The previous story's cover is removed at once rather than staying up during the download.
    background->SetSprite(nullptr);
    Engine::Handle<ChapterTitleCanvas> self(this);
    Bubble::FetchFor(*this, imgUrl, [self, serial, imgUrl] {
        ChapterTitleCanvas* title = self.Get();
        Engine::Image* image = title != nullptr ? title->imgBackground.Get() : nullptr;
        // A null image also covers a destroyed screen, so title is read only after that test.
        if (image == nullptr || serial != title->coverSerial_) {
            return;  // a newer cover was asked for
        }
        std::shared_ptr<Engine::Sprite> sprite = Pictures().Load(imgUrl);
        image->SetSprite(sprite);
        SetAspect(*image, sprite.get());
    });
}

// Counterpart of HandleStoryClose: whatever is switched here has to be switched back there.
void ChapterTitleCanvas::HandleStoryStart() {
    if (Engine::SceneObject* layer = backgroundCanvas.Get()) {
        layer->SetActive(false);
    }
    if (const auto& banner = Connections().showBanner) {
        banner(true);
    }
}

void ChapterTitleCanvas::HandleStoryClose() {
    if (Engine::SceneObject* layer = backgroundCanvas.Get()) {
        layer->SetActive(true);
    }
    if (const auto& banner = Connections().showBanner) {
        banner(false);
    }
}

}  // namespace Orvanta::Story

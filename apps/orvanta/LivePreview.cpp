/*
 * Plays one chapter file of a story folder in the running game and reloads it after a save.
 * FindPreviewChapter works out which story and chapter a file is, and has to fill the
 * PreviewChapter before the other functions can use it; MakePreviewContent links that story into a
 * content folder. At run time Update polls the file's stamp and starts Reload, which checks the
 * file, saves the player's step, has the server read its content anew and then asks for the
 * chapter again. A file that fails the check stops before the server is touched, so the last good
 * version stays playable, with the reason shown on the overlay.
 */
#include "LivePreview.h"

#include <exception>
#include <system_error>
#include <utility>

#include "app/AppData.h"
#include "devserver/Content.h"
#include "engine/World.h"
#include "engine/layout/LayoutLoader.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "json/Log.h"
#include "platform/DataFolder.h"
#include "screens/ScreensConnections.h"
#include "server/ClientServerManager.h"
#include "server/RestApi.h"
#include "story_views/player/StoryPlayer.h"
#include "story_views/title/ChapterTitleCanvas.h"
#include "ui/UiServices.h"

namespace Orvanta::Desktop {
namespace {

namespace fs = std::filesystem;

// The largest chapter file read, as the story tools read documents.
constexpr uintmax_t MAX_FILE_BYTES = 64ULL * 1024 * 1024;
// What addresses of a checked story are made under; the check only reads them.
constexpr const char* CHECK_CONTENT_URL = "http://127.0.0.1/content/";

// A plate under the chat view's top bar, drawn over the game and letting every tap through.
constexpr const char* OVERLAY_LAYOUT = R"({"root": {
  "name": "LivePreview-Canvas", "rect": { "anchor": "stretch" },
  "components": { "Canvas": { "sortOrder": 60 } },
  "children": [
    { "name": "Plate", "active": false,
      "rect": { "anchor": "top-stretch", "pivot": [0.5, 1], "size": [-48, 0], "position": [0, -224] },
      "components": {
        "Image": { "color": "#1E1B2EE6", "cornerRadius": 36, "shadow": 24, "shadowOffset": [0, -8],
                   "shadowColor": "#00000040", "raycastTarget": false },
        "ContentSizeFitter": { "verticalFit": "PreferredSize" },
        "VerticalLayoutGroup": { "padding": [48, 48, 36, 36], "controlChildWidth": true,
                                 "controlChildHeight": true, "childForceExpandWidth": true }
      },
      "children": [
        { "name": "Message",
          "components": { "Text": { "text": "", "fontSize": 36, "color": "#FFFFFF", "lineSpacing": 1.2,
                                    "raycastTarget": false } } }
      ] }
  ]
}})";

// The story the file belongs to, read as the reference server reads it; throws on an unusable story.
DevServer::Story ReadStory(const fs::path& storyFolder) {
    return DevServer::ReadStoryFolder(storyFolder, CHECK_CONTENT_URL);
}

// The index of `file` among the story's chapters, or -1.
int ChapterIndexOf(const DevServer::Story& story, const fs::path& storyFolder, const fs::path& file) {
    for (size_t i = 0; i < story.chapters.size(); ++i) {
        std::error_code ec;
        // Compares file identity rather than spelling, so a chapter listed through a link or as
        // "./a.json" still matches. A listed file that does not exist sets `ec` and yields false,
        // which skips that entry instead of throwing.
        if (fs::equivalent(storyFolder / story.chapters[i].file, file, ec)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

// On false, `file` and `storyFolder` may already be filled while the ids and titles are not, so a
// caller should use `chapter` only after true.
bool FindPreviewChapter(const fs::path& file, PreviewChapter& chapter, std::string& error) {
    std::error_code ec;
    // Links are resolved before the parent folder is taken: for a linked file, the story is the
    // one beside the link's target. The absolute form also keeps later polls independent of the
    // working directory.
    const fs::path path = fs::weakly_canonical(fs::absolute(file, ec), ec);
    if (ec || !fs::is_regular_file(path, ec)) {
        error = file.string() + " is not a regular file";
        return false;
    }
    chapter.file = path;
    chapter.storyFolder = path.parent_path();
    if (!fs::is_regular_file(chapter.storyFolder / "story.json", ec)) {
        error = file.string() + ": no story.json beside it to say which story it belongs to";
        return false;
    }
    try {
        const DevServer::Story story = ReadStory(chapter.storyFolder);
        const int index = ChapterIndexOf(story, chapter.storyFolder, path);
        if (index < 0) {
            error = file.string() + ": not among the \"chapters\" of " +
                    (chapter.storyFolder / "story.json").string();
            return false;
        }
        chapter.storyId = story.id;
        // The id, not the index, is kept: CheckPreviewChapter looks the index up again on each
        // reading, since story.json may be reordered between saves.
        chapter.chapterId = story.chapters[static_cast<size_t>(index)].id;
        chapter.chapterTitle = story.chapters[static_cast<size_t>(index)].title;
        chapter.storyTitle = Json::ReadTextOr(story.record, "title");
    } catch (const std::exception& e) {
        error = std::string("the story cannot be read: ") + e.what();
        return false;
    }
    return true;
}

bool MakePreviewContent(const PreviewChapter& chapter, const fs::path& folder, const fs::path& uiPictures,
                        std::string& error) {
    std::error_code ec;
    // Deletes what an earlier run left. Symbolic links are removed without being followed, so the
    // author's story folder behind the old link keeps its files.
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    const fs::path story = folder / chapter.storyFolder.filename();
    if (!ec) {
        fs::create_directory_symlink(chapter.storyFolder, story, ec);
    }
    // A story folder that is itself called "ui" already occupies that name in the content folder,
    // so the pictures are not linked then; creating the second link would fail and reject the
    // preview.
    if (!ec && story.filename() != "ui" && fs::is_directory(uiPictures, ec)) {
        fs::create_directory_symlink(uiPictures, folder / "ui", ec);
    }
    if (ec) {
        error = "cannot make the preview's content folder " + folder.string() + ": " + ec.message();
        return false;
    }
    return true;
}

// Goes from cheap to costly: size, raw parse, then the whole story. An `error` means the chapter
// cannot be reloaded, while `findings` are lint remarks that do not hold the reload back.
PreviewCheck CheckPreviewChapter(const PreviewChapter& chapter) {
    PreviewCheck check;
    std::error_code ec;
    const uintmax_t size = fs::file_size(chapter.file, ec);
    // `ec` is tested first because a failed file_size returns the largest uintmax_t, which would
    // otherwise be reported as a file that is too large. A file of exactly 67,108,864 bytes still
    // passes.
    if (ec || size > MAX_FILE_BYTES) {
        check.error = ec ? "the file cannot be read: " + ec.message() : "the file is larger than 64 MB";
        return check;
    }
    Platform::FileStatus status;
    const std::optional<std::string> text = Platform::ReadWholeFile(chapter.file, &status);
    if (!text) {
        check.error = "the file cannot be read: " + status.message;
        return check;
    }
    std::string parseError;
    // The parsed result is dropped; this pass exists for its message, which concerns this file
    // alone. ReadStory below reads the folder again and could also fail because of another file.
    if (!Json::ParseOrdered(*text, &parseError)) {
        // The reader's own tag ("[json.exception.parse_error.101] ") says nothing to an author.
        if (parseError.starts_with('[')) {
            if (const size_t end = parseError.find("] "); end != std::string::npos) {
                parseError.erase(0, end + 2);
            }
        }
        check.error = "it does not parse: " + parseError;
        return check;
    }
    try {
        const DevServer::Story story = ReadStory(chapter.storyFolder);
        const int index = ChapterIndexOf(story, chapter.storyFolder, chapter.file);
        if (index < 0) {
            check.error = "it is no longer among the story's chapters";
            return check;
        }
        // The document a player starting the chapter is served.
        const DevServer::Chapter& served = story.chapters[static_cast<size_t>(index)];
        // The callback returns each string as it came, which is enough here because the document
        // is linted and then discarded.
        Json::Ordered scenario = DevServer::Content::ServedScenario(
            story, served, {}, {}, [](const std::string& full) { return full; });
        const Json::Ordered document = DevServer::ChapterDocument(
            story, static_cast<size_t>(index), {.record = DevServer::FreshProgressRecord(served)},
            story.assets, std::move(scenario));
        check.findings = Story::LintStory(document);
    } catch (const std::exception& e) {
        check.error = std::string("the story cannot be read: ") + e.what();
    }
    return check;
}

// An empty result means there is nothing to report, and ShowOverlay hides the plate for it. An
// error takes precedence over findings.
std::string PreviewOverlayText(const PreviewChapter& chapter, const PreviewCheck& check) {
    const std::string name = chapter.file.filename().string();
    if (check.error) {
        return "Live preview: " + name + " was not reloaded, " + *check.error +
               "\nThe last version that read stays on screen.";
    }
    if (check.findings.empty()) {
        return {};
    }
    std::string text = "Live preview: " + name + ", " + std::to_string(check.findings.size()) +
                       (check.findings.size() == 1 ? " lint finding" : " lint findings");
    for (size_t i = 0; i < check.findings.size() && i < LivePreview::OVERLAY_FINDINGS; ++i) {
        text += "\n" + Story::FormatFinding(check.findings[i]);
    }
    // With a limit of 3 and 5 findings, three are listed and the last line reads "(2 more)"; at
    // exactly 3 the line is left out.
    if (check.findings.size() > LivePreview::OVERLAY_FINDINGS) {
        text += "\n(" + std::to_string(check.findings.size() - LivePreview::OVERLAY_FINDINGS) + " more)";
    }
    return text;
}

void LivePreview::Start() {
    Engine::LayoutLoadResult loaded = Engine::LayoutLoader::LoadText(OVERLAY_LAYOUT, "live_preview.json");
    if (loaded) {
        Engine::SceneObject* message = loaded.root->Find("Plate/Message");
        overlay_ = message != nullptr ? message->GetComponent<Engine::Text>() : nullptr;
    } else {
        Log::Error("Live preview: no overlay: {}", loaded.error);
    }
    // Taken before the check reads the file: a save that lands between the two differs from this
    // stamp and is picked up by a later poll, where the reverse order would miss it.
    seen_ = Stamp();
    const PreviewCheck check = CheckPreviewChapter(chapter);
    ShowOverlay(PreviewOverlayText(chapter, check));
    Log::Info("@@@ Live preview of {} (story {}, chapter {}){}", chapter.file.string(), chapter.storyId,
              chapter.chapterId, watch ? ", watched" : "");
    // The chapter is opened even when the check above found an error; the overlay then carries the
    // reason.
    Engine::StartTask(this, OpenChapter(), "live preview: open");
}

void LivePreview::OnDestroy() {
    if (Engine::Text* text = overlay_.Get()) {
        // The text sits two levels below the canvas, so the root is destroyed to take the plate
        // and canvas along.
        Engine::World::Destroy(text->GetSceneObject().Root());
    }
}

// No value means the file is missing or unreadable at this moment, as can happen while an editor
// replaces it. Size is compared besides time so that two saves within one tick of the file
// system's clock can still be told apart.
std::optional<LivePreview::FileStamp> LivePreview::Stamp() const {
    std::error_code ec;
    FileStamp stamp;
    stamp.time = fs::last_write_time(chapter.file, ec);
    if (ec) {
        return std::nullopt;
    }
    stamp.size = fs::file_size(chapter.file, ec);
    if (ec) {
        return std::nullopt;
    }
    return stamp;
}

void LivePreview::Update() {
    const double now = Engine::World::GetClock().UnscaledTime();
    if (!watch || now < nextPoll_) {
        return;
    }
    nextPoll_ = now + POLL_SECONDS;
    const std::optional<FileStamp> stamp = Stamp();
    // Two empty stamps are equal, so a file that stays missing triggers one reload attempt, not
    // one per poll; its return counts as a new change.
    if (stamp == seen_) {
        return;
    }
    // Recorded before the `reloading_` test, so a save during a reload is noted once, in the flag,
    // and not detected again at the next poll.
    seen_ = stamp;
    if (reloading_) {
        changedWhileReloading_ = true;  // read again once the reload in progress is over
        return;
    }
    Engine::StartTask(this, Reload(), "live preview: reload");
}

// Ends when no request is in flight or when the time is up, and does not tell the caller which, so
// callers go on in both cases.
Engine::Task<void> LivePreview::WaitForServer() {
    const double until = Engine::World::GetClock().UnscaledTime() + SERVER_WAIT_SECONDS;
    co_await Engine::WaitUntil([until] {
        return Api::ClientServerManager::Instance().InFlight() == 0 ||
               Engine::World::GetClock().UnscaledTime() >= until;
    });
}

Engine::Task<void> LivePreview::OpenChapter() {
    co_await WaitForServer();
    // The chapter this account is in is resumed; another chapter of the story is started from its start
    // (the server refuses a chapter the account has not reached yet, and the title screen says so).
    const AppData::ScreenWidgetItem* home = UI::HomeStory();
    // Holds only if the home page's story and its current chapter both match; the same story at
    // another chapter counts as not current and gets the restart parameter.
    const bool current =
        home != nullptr && home->id == chapter.storyId && home->chapter_id == chapter.chapterId;
    std::vector<std::string> parameters{std::to_string(chapter.storyId), chapter.storyTitle,
                                        std::to_string(chapter.chapterId), chapter.chapterTitle};
    if (!current) {
        parameters.emplace_back(Story::ChapterTitleCanvas::RESTART_CHAPTER);
    }
    Log::Info("@@@ Live preview: opening chapter {}{}", chapter.chapterId, current ? "" : " from its start");
    Screens::PushChapterTitle(
        home != nullptr && current ? home->cover.value_or(home->image.value_or("")) : "", parameters);
}

// Runs one pass per noticed change, with `reloading_` keeping Update from starting a second Reload
// beside it. Saves made during a pass collapse into one further pass, however many there were.
Engine::Task<void> LivePreview::Reload() {
    reloading_ = true;
    do {
        // Cleared before the file is read, so a change noticed later in this pass sets it again
        // and is not lost.
        changedWhileReloading_ = false;
        const PreviewCheck check = CheckPreviewChapter(chapter);
        if (check.error) {
            Log::Warning("Live preview: {} not reloaded, {}", chapter.file.filename().string(), *check.error);
            ShowOverlay(PreviewOverlayText(chapter, check));
            // In a do-while, `continue` jumps to the condition: the loop ends here unless the file
            // was saved again meanwhile, and `reloading_` is still reset below.
            continue;
        }
        // The step on screen goes to the server first: the chapter comes back from it.
        Story::StoryPlayer* player = Story::StoryPlayer::Instance();
        // Sampled before the wait and used after it. The player may close the chapter in between,
        // which ReplayChapter's answer handler checks for itself.
        const bool playing = player != nullptr && player->IsChapterOpen() && player->Parser() != nullptr;
        if (playing && !player->Parser()->IsChapterCompleted()) {
            player->SaveProgressOnServer(0);
        }
        // Gives the save just sent time to arrive before the server is reloaded; otherwise the
        // chapter could come back at an older step.
        co_await WaitForServer();
        std::string error;
        if (hooks.reloadServer && !hooks.reloadServer(error)) {
            ShowOverlay("Live preview: the server could not read the content again: " + error);
            continue;
        }
        Log::Info("@@@ Live preview: {} reloaded", chapter.file.filename().string());
        ShowOverlay(PreviewOverlayText(chapter, check));
        if (playing) {
            // Returns once the request is sent, without waiting for the answer, so `reloading_`
            // can be false while an answer is still due. The serial in ReplayChapter covers that
            // overlap.
            ReplayChapter(false);
        } else {
            co_await OpenChapter();
        }
    } while (changedWhileReloading_);
    reloading_ = false;
}

// Asks the server for the chapter and puts the answer into the open player, without going through
// the title screen. False continues at the account's saved step, true starts the previewed chapter
// over.
void LivePreview::ReplayChapter(bool restartChapter) {
    const auto& send = Story::ChapterTitleCanvas::Connections().sendChapterRequest;
    if (!send) {
        return;
    }
    const std::string uri = restartChapter
                                ? Api::RestApi::PutAPI_RestartChapter(chapter.storyId, chapter.chapterId)
                                : Api::RestApi::PutAPI_StartStory(chapter.storyId);
    // Lets the newest request win: if request 1 is unanswered when a save sends request 2, the
    // answer to 1 finds the counter at 2 and is dropped.
    const uint64_t serial = ++reloadSerial_;
    // The answer may arrive after this component is destroyed, so the callback holds a handle that
    // it tests instead of `this`.
    Engine::Handle<LivePreview> self(this);
    send(uri, [self, serial, restartChapter](const std::string& body, int statusCode) {
        LivePreview* preview = self.Get();
        Story::StoryPlayer* player = Story::StoryPlayer::Instance();
        if (preview == nullptr || serial != preview->reloadSerial_ || player == nullptr ||
            !player->IsChapterOpen()) {
            return;  // a later change asked again, or the chapter was closed meanwhile
        }
        std::optional<Json::Ordered> answer = Json::ParseOrdered(body);
        // `payload` points into `answer` and is valid only as long as that is. An unparsable body
        // leaves it null and so ends in the same message as a bad status.
        Json::Ordered* payload = answer && answer->is_object() ? Json::Find(*answer, "payload") : nullptr;
        if (statusCode != 200 || payload == nullptr || !payload->is_object()) {
            preview->ShowOverlay("Live preview: the chapter could not be asked for again (status " +
                                 std::to_string(statusCode) + ")");
            return;
        }
        const Json::Ordered* record = Json::Find(*payload, "chapter");
        if (record == nullptr || Json::ReadInt(*record, "id") != preview->chapter.chapterId) {
            // The account finished the chapter and moved on: the previewed chapter starts again.
            if (!restartChapter) {
                // Tried once: if the restart also answers with another chapter, the player is left
                // as it is instead of asking forever. With chapter 5 previewed and the account in
                // 6, the first answer names 6 and the second request restarts 5.
                preview->ReplayChapter(true);
            }
            return;
        }
        Engine::Handle<Story::StoryPlayer> handle(player);
        // Moves the payload out of `answer`, so `record`, which points into it, must not be read
        // from here on.
        player->Init(
            std::move(*payload),
            [handle] {
                Story::StoryPlayer* ready = handle.Get();
                if (ready == nullptr) {
                    return;
                }
                // The same step again: no black cover between the two versions of it.
                if (Engine::Image* cover = ready->blackTransition.Get()) {
                    cover->GetSceneObject().SetActive(false);
                }
                ready->SetupScene();
            },
            nullptr);
    });
}

// The text is kept in `overlayText_` even when the layout failed to load. The plate starts
// inactive and is shown exactly while the text is not empty, so an empty string clears an earlier
// message.
void LivePreview::ShowOverlay(std::string text) {
    overlayText_ = std::move(text);
    Engine::Text* message = overlay_.Get();
    if (message == nullptr) {
        return;
    }
    message->SetText(overlayText_);
    if (Engine::SceneObject* plate = message->GetSceneObject().Parent()) {
        plate->SetActive(!overlayText_.empty());
    }
}

}  // namespace Orvanta::Desktop

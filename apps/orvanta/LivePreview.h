#pragma once
// Live preview of an author's chapter file: `orvanta --story-file FILE [--watch]`.
//
// FILE is a chapter file of a story folder (the folder holds story.json, which lists FILE among its
// "chapters"); the embedded reference server is given a content folder of its own that links to that story
// folder and to the game's UI pictures, and nothing else: the chapter is played as a player would be
// served it, without any upload, and no other file beside the story folder is served. Once the home page is
// up the preview opens that chapter (resuming it where this account left it, or from its start when the
// account is in another chapter of the story).
//
// With --watch the file is polled on the engine's clock (its modification time and size, every
// POLL_SECONDS). On a change that reads (the JSON parses and the story folder is usable) the step on screen
// is saved on the server, the server reads its content again, and the chapter is asked for again and
// handed to the story player in place, without the black cover of an opening: the saved step comes back
// through the saved state and the history replay (a step the edit removed resumes at the nearest one that
// still exists, docs/saves.md). A change that does not read keeps the last good chapter on screen and
// shows why (for JSON, the line and the column).
//
// The overlay (a plate at the top of the game screen that lets taps through) shows the lint findings of
// the chapter as it is served, or the error of the last change; without either it is hidden.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Task.h"
#include "json/Json.h"
#include "story_engine/StoryLint.h"

namespace Orvanta::Engine {
class Text;
}

namespace Orvanta::Desktop {

// The chapter a preview plays and the story around it.
struct PreviewChapter {
    std::filesystem::path file;         // the chapter file (absolute)
    std::filesystem::path storyFolder;  // the folder holding story.json and the file
    int storyId = 0;
    int chapterId = 0;
    std::string storyTitle;
    std::string chapterTitle;
};

// Finds the story folder around `file` and the chapter it is; false with the reason in `error`.
bool FindPreviewChapter(const std::filesystem::path& file, PreviewChapter& chapter, std::string& error);

// Makes `folder` (emptied first) the embedded server's content: a link to the chapter's story folder and
// one named "ui" to `uiPictures`; false with the reason in `error`.
bool MakePreviewContent(const PreviewChapter& chapter, const std::filesystem::path& folder,
                        const std::filesystem::path& uiPictures, std::string& error);

// What reading the chapter file gave: the reason it cannot be played, or the lint findings of the document
// a player starting it is served.
struct PreviewCheck {
    std::optional<std::string> error;
    std::vector<Story::LintFinding> findings;
};
PreviewCheck CheckPreviewChapter(const PreviewChapter& chapter);

// The overlay's text for a check (empty: nothing to show).
std::string PreviewOverlayText(const PreviewChapter& chapter, const PreviewCheck& check);

class LivePreview : public Engine::Cloneable<LivePreview> {
public:
    static constexpr double POLL_SECONDS = 0.25;
    static constexpr double SERVER_WAIT_SECONDS = 10.0;  // most waited for the calls in flight
    static constexpr size_t OVERLAY_FINDINGS = 6;        // findings listed; the rest are counted
    static constexpr const char* OVERLAY_ROOT = "LivePreview-Canvas";

    struct Hooks {
        // Makes the embedded server read its content again; false with the reason in `error`.
        std::function<bool(std::string& error)> reloadServer;
    };

    PreviewChapter chapter;
    bool watch = false;
    Hooks hooks;

    // The text the overlay shows (empty while it is hidden).
    const std::string& OverlayText() const { return overlayText_; }

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    Engine::Task<void> OpenChapter();
    Engine::Task<void> Reload();
    static Engine::Task<void> WaitForServer();
    // Asks for the chapter again and hands it to the story player in place.
    void ReplayChapter(bool restartChapter);
    void ShowOverlay(std::string text);
    struct FileStamp {
        std::filesystem::file_time_type time;
        uintmax_t size = 0;
        bool operator==(const FileStamp&) const = default;
    };
    std::optional<FileStamp> Stamp() const;

    Engine::Handle<Engine::Text> overlay_;
    std::string overlayText_;
    std::optional<FileStamp> seen_;
    double nextPoll_ = 0;
    bool reloading_ = false;
    bool changedWhileReloading_ = false;
    uint64_t reloadSerial_ = 0;
};

}  // namespace Orvanta::Desktop

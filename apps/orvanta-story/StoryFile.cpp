// The story document a command works on. Authors write chapter files in the content folder (a story folder
// holding story.json and one file per chapter, with "mode", "topbar" and "scenario"); players are served a
// document built from such a file. A command accepts either and, for a chapter file, builds the document
// with the reference server's own code, as a player starting the chapter for the first time is served it.

#include <exception>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "Commands.h"
#include "devserver/Content.h"
#include "story_engine/StoryDocument.h"

namespace Orvanta::Tools {
namespace {

namespace fs = std::filesystem;

// A chapter file carries a script but neither the player's data nor the chapter record of a served document.
bool IsChapterFile(const Json::Ordered& value) {
    return value.is_object() && value.contains("scenario") && !value.contains("infos") &&
           !value.contains("chapter");
}

std::optional<Json::Ordered> BuildServedDocument(const std::string& file) {
    auto refuse = [&file](const std::string& why) -> std::optional<Json::Ordered> {
        std::cerr << "orvanta-story: " << file << ": " << why << '\n';
        return std::nullopt;
    };
    std::error_code ec;
    const fs::path path = fs::weakly_canonical(fs::absolute(file, ec), ec);
    const fs::path folder = path.parent_path();
    if (ec || !fs::is_regular_file(folder / "story.json", ec)) {
        return refuse("a chapter file (it has no \"infos\" and no \"chapter\"), but " +
                      (folder / "story.json").string() + " does not exist to say which story it belongs to");
    }
    DevServer::Story story;
    try {
        // Addresses point into the content folder itself, as local files.
        story = DevServer::ReadStoryFolder(folder, "file://" + folder.parent_path().string() + "/");
    } catch (const std::exception& e) {
        return refuse(std::string("its story cannot be read: ") + e.what());
    }
    for (size_t i = 0; i < story.chapters.size(); ++i) {
        const DevServer::Chapter& chapter = story.chapters[i];
        if (!fs::equivalent(folder / chapter.file, path, ec)) {
            continue;
        }
        Json::Ordered scenario = DevServer::Content::ServedScenario(
            story, chapter, {}, {}, [](const std::string& full) { return full; });
        return DevServer::ChapterDocument(story, i, {.record = DevServer::FreshProgressRecord(chapter)},
                                          story.assets, std::move(scenario));
    }
    return refuse("not among the \"chapters\" of " + (folder / "story.json").string());
}

}  // namespace

std::optional<Json::Ordered> LoadStoryDocument(const std::string& file) {
    auto value = LoadJsonFile(file);
    if (!value) {
        return std::nullopt;
    }
    if (IsChapterFile(*value)) {
        return BuildServedDocument(file);
    }
    return Story::UnwrapStoryDocument(std::move(*value));
}

}  // namespace Orvanta::Tools

#pragma once
// The stories the server plays, read from the content folder: one folder per story holding story.json (the
// story's record, chapter list and picture catalogue) and one JSON file per chapter (mode, optional topbar
// and the script). Addresses in the content are relative to the story folder; loading turns them into
// addresses under the server's own content URL.

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "json/Json.h"

namespace Orvanta::DevServer {

using Json::Ordered;

struct Chapter {
    int id = 0;
    std::string slug;
    std::string title;
    std::string mode;
    std::string file;  // the chapter's file, relative to the story folder
    Ordered topbar;    // null when the chapter has none
    Ordered scenario;  // {"sequences": [...]}
};

struct Story {
    int id = 0;
    std::string folder;
    Ordered record;  // title, subtitle, excerpt, cover, thumb, category, author... (addresses absolute)
    Ordered assets;  // the picture catalogue, addresses absolute
    std::vector<Chapter> chapters;
};

struct PaidMedia {
    int storyId = 0;
    int chapterId = 0;
    std::string file;
    int price = 0;
    bool full = false;  // `file` is a full picture, named only in "unlocked_file"
};

struct WearPiece {
    int id = 0;
    std::string variant;
    bool hard = false;
    int amount = 0;
    Ordered options;  // the options of the category that offers it
};

class Content {
public:
    // Reads every story folder of `root`; `contentUrl` is the address that serves `root` (ends in "/").
    // Throws std::runtime_error naming the file when the content is unusable.
    void Load(const std::filesystem::path& root, const std::string& contentUrl);

    const std::vector<Story>& Stories() const { return stories_; }
    const Story* FindStory(int id) const;
    const Chapter* FindChapter(const Story& story, int chapterId) const;
    int ChapterIndex(const Story& story, int chapterId) const;  // -1 when not in the story

    // Price (sum of "purchase" values) of the answer option `choice` in sequence/plan of `chapter`.
    std::optional<int> ChoicePrice(const Chapter& chapter, int sequence, int plan, int choice) const;
    // The media step carrying `token` in the given chapter; its file is the full picture ("unlocked_file"
    // when the step names one, its "file" otherwise).
    std::optional<PaidMedia> FindMedia(const Story& story, const Chapter& chapter,
                                       const std::string& token) const;
    // A wardrobe piece offered in any chapter of `story` (`chapter` given: only there).
    std::optional<WearPiece> FindWearPiece(const Story& story, const Chapter* chapter, int itemId,
                                           const std::string& variant = {}) const;
    // Address of an "objects" entry's picture for `variant` (fallback "default"), absent when no such entry.
    std::optional<std::string> ObjectPicture(const Story& story, int id, const std::string& variant) const;

    // The chapter's script as one player is served it. A locked medium names its full picture only in
    // the server-only "unlocked_file", which is never served; for media whose key is in `unlockedMedia`
    // the full picture is served as "file", at the address `ownerAddress` makes of it, and the price is
    // dropped, as it is for paid answers whose key is in `unlockedChoices` (keys as MediaUnlockKey and
    // ChoiceUnlockKey build them).
    static Ordered ServedScenario(const Story& story, const Chapter& chapter,
                                  const std::set<std::string>& unlockedMedia,
                                  const std::set<std::string>& unlockedChoices,
                                  const std::function<std::string(const std::string&)>& ownerAddress);

    const std::filesystem::path& Root() const { return root_; }
    // Whether `file` (a canonical path, as opened) is the full picture of a locked medium of any chapter;
    // those are served only to the players who bought them.
    bool IsFullPicture(const std::filesystem::path& file) const { return fullPictures_.contains(file); }

private:
    std::filesystem::path root_;
    std::vector<Story> stories_;
    std::set<std::filesystem::path> fullPictures_;  // canonical, links followed
};

// Reads one story folder (story.json and every chapter file it lists) as Load does; addresses are made
// absolute under `contentUrl` + the folder's name + "/". The full pictures of locked media are added to
// `fullPictures` when given. Throws std::runtime_error naming the file when the story is unusable.
Story ReadStoryFolder(const std::filesystem::path& folder, const std::string& contentUrl,
                      std::set<std::filesystem::path>* fullPictures = nullptr);

// What a player holds of a story when a chapter is served: the chapter's progress record, the choice
// records and the story variables.
struct ChapterPlayer {
    Ordered record;
    Ordered choices = Ordered::array();
    Ordered inputs = Ordered::object();
};

// The progress record of a chapter not yet played: its first step.
Ordered FreshProgressRecord(const Chapter& chapter);

// The story document a chapter start call answers with: `scenario` as ServedScenario made it for the
// player, `assets` the story's catalogue with the player's outfits (server-side notes are dropped here).
Ordered ChapterDocument(const Story& story, size_t chapterIndex, const ChapterPlayer& player, Ordered assets,
                        Ordered scenario);

// Sum of the "value" parameters of the "purchase" actions of a display element.
int ElementPrice(const Ordered& element);

// What a player's unlock of a medium and of a paid answer is recorded under.
std::string MediaUnlockKey(int storyId, const std::string& token);
std::string ChoiceUnlockKey(int storyId, const std::string& slug, int64_t sequence, int64_t plan,
                            int64_t choice);

}  // namespace Orvanta::DevServer

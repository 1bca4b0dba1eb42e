#include "devserver/Content.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace Orvanta::DevServer {

namespace {

// The media parameter holding a locked picture's full address; known to the server only.
constexpr std::string_view kUnlockedFile = "unlocked_file";

Ordered ReadJsonFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + file.string());
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    auto parsed = Json::Parse<Ordered>(text.str(), &error);
    if (!parsed) {
        throw std::runtime_error(file.string() + ": " + error);
    }
    return std::move(*parsed);
}

bool IsAbsoluteAddress(const std::string& text) {
    return text.starts_with("http://") || text.starts_with("https://");
}

std::string Absolute(const std::string& base, const std::string& relative) {
    return relative.empty() || IsAbsoluteAddress(relative) ? relative : base + relative;
}

void MakeAbsolute(Ordered& object, std::string_view key, const std::string& base) {
    if (auto* value = Json::Find(object, key); value != nullptr && value->is_string()) {
        *value = Absolute(base, value->get<std::string>());
    }
}

// Catalogue entries and the avatar/dressable characters carry a "path_root"; outfits list full addresses.
void ResolveAssets(Ordered& assets, const std::string& base) {
    for (const char* group : {"actors", "backgrounds", "objects"}) {
        if (auto* entries = Json::Find(assets, group); entries != nullptr && entries->is_array()) {
            for (auto& entry : *entries) {
                if (auto* asset = Json::Find(entry, "asset")) {
                    MakeAbsolute(*asset, "path_root", base);
                }
            }
        }
    }
    auto resolveCharacter = [&](Ordered& character, const char* outfitsKey) {
        auto* asset = Json::Find(character, "asset");
        if (asset == nullptr) {
            return;
        }
        MakeAbsolute(*asset, "path_root", base);
        if (auto* layers = Json::Find(character, "base"); layers != nullptr && layers->is_array()) {
            for (auto& layer : *layers) {
                if (layer.is_string()) {
                    layer = Absolute(base, layer.get<std::string>());
                }
            }
        }
        if (auto* outfits = Json::Find(*asset, outfitsKey); outfits != nullptr && outfits->is_object()) {
            for (auto& [name, layers] : outfits->items()) {
                for (auto& layer : layers) {
                    if (layer.is_string()) {
                        layer = Absolute(base, layer.get<std::string>());
                    }
                }
            }
        }
    };
    if (auto* avatar = Json::Find(assets, "avatar")) {
        resolveCharacter(*avatar, "appearence");
    }
    if (auto* boyfriends = Json::Find(assets, "boyfriends");
        boyfriends != nullptr && boyfriends->is_array()) {
        for (auto& character : *boyfriends) {
            resolveCharacter(character, "appearences");
        }
    }
}

// Media files and item pictures inside the script; the full pictures of locked media, as the script names
// them, are added to `fullPictures`.
void ResolveScript(Ordered& scenario, const std::string& base, std::vector<std::string>& fullPictures) {
    auto* sequences = Json::Find(scenario, "sequences");
    if (sequences == nullptr || !sequences->is_array()) {
        throw std::runtime_error("the script has no \"sequences\" array");
    }
    for (auto& sequence : *sequences) {
        auto* plans = Json::Find(sequence, "plans");
        if (plans == nullptr || !plans->is_array()) {
            throw std::runtime_error("a sequence has no \"plans\" array");
        }
        for (auto& plan : *plans) {
            auto* dialogs = Json::Find(plan, "dialogs");
            if (dialogs == nullptr || !dialogs->is_array()) {
                throw std::runtime_error("a plan has no \"dialogs\" array");
            }
            for (auto& dialog : *dialogs) {
                if (auto* media = Json::Find(dialog, "media")) {
                    if (auto* params = Json::Find(*media, "params")) {
                        MakeAbsolute(*params, "file", base);
                        if (const auto* full = Json::Find(*params, kUnlockedFile);
                            full != nullptr && full->is_string() && !full->get<std::string>().empty()) {
                            fullPictures.push_back(full->get<std::string>());
                        }
                        MakeAbsolute(*params, kUnlockedFile, base);
                    }
                }
                if (auto* display = Json::Find(dialog, "display");
                    display != nullptr && display->is_array()) {
                    for (auto& element : *display) {
                        MakeAbsolute(element, "file", base);
                    }
                }
            }
        }
    }
}

const Ordered* Dialogs(const Chapter& chapter, int sequence, int plan) {
    const auto* sequences = Json::Find(chapter.scenario, "sequences");
    if (sequences == nullptr || sequence < 1 || sequence > static_cast<int>(sequences->size())) {
        return nullptr;
    }
    const auto* plans = Json::Find((*sequences)[sequence - 1], "plans");
    if (plans == nullptr || plan < 1 || plan > static_cast<int>(plans->size())) {
        return nullptr;
    }
    return Json::Find((*plans)[plan - 1], "dialogs");
}

template <class F>
void ForEachDialog(const Chapter& chapter, F&& visit) {
    const auto* sequences = Json::Find(chapter.scenario, "sequences");
    for (const auto& sequence : *sequences) {
        for (const auto& plan : *Json::Find(sequence, "plans")) {
            for (const auto& dialog : *Json::Find(plan, "dialogs")) {
                visit(dialog);
            }
        }
    }
}

// An element of a step of two or more that a paid-answer unlock can name: it has a number, and it is not an
// item pick (those are never unlocked through the answer call).
bool IsAnswer(const Ordered& element) {
    return Json::ReadTextOr(element, "type") != "inventory" && Json::Find(element, "choice") != nullptr;
}

}  // namespace

int ElementPrice(const Ordered& element) {
    int price = 0;
    if (const auto* actions = Json::Find(element, "onclick"); actions != nullptr && actions->is_array()) {
        for (const auto& action : *actions) {
            if (Json::ReadTextOr(action, "action") == "purchase") {
                if (const auto* params = Json::Find(action, "params")) {
                    price += Json::ReadInt(*params, "value");
                }
            }
        }
    }
    return price;
}

namespace {

// Takes the price off a display element, keeping its other actions.
void RemovePurchases(Ordered& element) {
    auto* actions = Json::Find(element, "onclick");
    if (actions == nullptr || !actions->is_array()) {
        return;
    }
    Ordered kept = Ordered::array();
    for (auto& action : *actions) {
        if (Json::ReadTextOr(action, "action") != "purchase") {
            kept.push_back(std::move(action));
        }
    }
    *actions = std::move(kept);
}

}  // namespace

std::string MediaUnlockKey(int storyId, const std::string& token) {
    return std::to_string(storyId) + ":" + token;
}

std::string ChoiceUnlockKey(int storyId, const std::string& slug, int64_t sequence, int64_t plan,
                            int64_t choice) {
    return std::to_string(storyId) + ":" + slug + ":" + std::to_string(sequence) + ":" +
           std::to_string(plan) + ":" + std::to_string(choice);
}

Story ReadStoryFolder(const std::filesystem::path& folder, const std::string& contentUrl,
                      std::set<std::filesystem::path>* fullPictures) {
    const auto storyFile = folder / "story.json";
    Ordered record = ReadJsonFile(storyFile);
    Story story;
    story.id = Json::ReadInt(record, "id");
    story.folder = folder.filename().string();
    if (story.id <= 0) {
        throw std::runtime_error(storyFile.string() + ": missing or repeated story \"id\"");
    }
    const std::string base = contentUrl + story.folder + "/";
    const auto* chapters = Json::Find(record, "chapters");
    if (chapters == nullptr || !chapters->is_array() || chapters->empty()) {
        throw std::runtime_error(storyFile.string() + ": no \"chapters\"");
    }
    std::set<int> chapterIds;
    for (const auto& item : *chapters) {
        Chapter chapter;
        chapter.id = Json::ReadInt(item, "id");
        chapter.slug = Json::ReadTextOr(item, "slug");
        chapter.title = Json::ReadTextOr(item, "title");
        chapter.file = Json::ReadTextOr(item, "file");
        const auto file = folder / chapter.file;
        if (chapter.id <= 0 || chapter.slug.empty() || !chapterIds.insert(chapter.id).second) {
            throw std::runtime_error(storyFile.string() + ": a chapter needs a unique \"id\" and a \"slug\"");
        }
        Ordered document = ReadJsonFile(file);
        chapter.mode = Json::ReadTextOr(document, "mode", Json::ReadTextOr(record, "mode", "classic"));
        if (auto* topbar = Json::Find(document, "topbar")) {
            chapter.topbar = *topbar;
            MakeAbsolute(chapter.topbar, "thumb", base);
        }
        if (auto* scenario = Json::Find(document, "scenario")) {
            chapter.scenario = *scenario;
        }
        std::vector<std::string> full;
        try {
            ResolveScript(chapter.scenario, base, full);
        } catch (const std::runtime_error& e) {
            throw std::runtime_error(file.string() + ": " + e.what());
        }
        // Known by the file they open, so that no other spelling of the path (or a link to the file)
        // serves them.
        for (const auto& picture : full) {
            std::error_code ec;
            auto path = std::filesystem::weakly_canonical(folder / picture, ec);
            if (fullPictures != nullptr && !IsAbsoluteAddress(picture) && !ec) {
                fullPictures->insert(std::move(path));
            }
        }
        story.chapters.push_back(std::move(chapter));
    }
    if (auto* assets = Json::Find(record, "assets")) {
        story.assets = *assets;
    } else {
        story.assets = Ordered::object();
    }
    ResolveAssets(story.assets, base);
    record.erase("chapters");
    record.erase("assets");
    for (const char* key : {"cover", "thumb", "image", "icon"}) {
        MakeAbsolute(record, key, base);
    }
    story.record = std::move(record);
    return story;
}

Ordered FreshProgressRecord(const Chapter& chapter) {
    return Ordered{{"chapter_slug", chapter.slug},
                   {"sequence_num", 1},
                   {"plan_num", 1},
                   {"dialog_num", 0},
                   {"completed", 0}};
}

Ordered ChapterDocument(const Story& story, size_t chapterIndex, const ChapterPlayer& player, Ordered assets,
                        Ordered scenario) {
    const Chapter& chapter = story.chapters.at(chapterIndex);
    // Server-side notes of the catalogue ("base" layers) are not part of the document.
    if (auto* avatar = Json::Find(assets, "avatar")) {
        avatar->erase("base");
    }
    if (auto* boyfriends = Json::Find(assets, "boyfriends");
        boyfriends != nullptr && boyfriends->is_array()) {
        for (auto& character : *boyfriends) {
            character.erase("base");
        }
    }
    Ordered document{{"scenario", std::move(scenario)},
                     {"infos",
                      {{"userData",
                        {{"game_id", story.id},
                         {"chapters", Ordered::array({player.record})},
                         {"choices", player.choices},
                         {"inputs", player.inputs}}}}},
                     {"chapter",
                      {{"id", chapter.id},
                       {"slug", chapter.slug},
                       {"mode", chapter.mode},
                       {"title", chapter.title},
                       {"number", chapterIndex + 1},
                       {"count", story.chapters.size()}}},
                     {"assets", std::move(assets)}};
    if (!chapter.topbar.is_null()) {
        document["topbar"] = chapter.topbar;
    }
    return document;
}

void Content::Load(const std::filesystem::path& root, const std::string& contentUrl) {
    root_ = root;
    stories_.clear();
    fullPictures_.clear();
    if (!std::filesystem::is_directory(root)) {
        throw std::runtime_error("content folder not found: " + root.string());
    }
    std::vector<std::filesystem::path> folders;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        if (entry.is_directory() && std::filesystem::exists(entry.path() / "story.json")) {
            folders.push_back(entry.path());
        }
    }
    std::sort(folders.begin(), folders.end());
    std::set<int> storyIds;
    std::set<int> chapterIds;
    for (const auto& folder : folders) {
        Story story = ReadStoryFolder(folder, contentUrl, &fullPictures_);
        if (!storyIds.insert(story.id).second) {
            throw std::runtime_error((folder / "story.json").string() + ": missing or repeated story \"id\"");
        }
        for (const auto& chapter : story.chapters) {
            if (!chapterIds.insert(chapter.id).second) {
                throw std::runtime_error((folder / "story.json").string() +
                                         ": a chapter needs a unique \"id\" and a \"slug\"");
            }
        }
        stories_.push_back(std::move(story));
    }
    if (stories_.empty()) {
        throw std::runtime_error("no stories in " + root.string());
    }
}

const Story* Content::FindStory(int id) const {
    auto it = std::find_if(stories_.begin(), stories_.end(), [&](const Story& s) { return s.id == id; });
    return it == stories_.end() ? nullptr : &*it;
}

const Chapter* Content::FindChapter(const Story& story, int chapterId) const {
    int index = ChapterIndex(story, chapterId);
    return index < 0 ? nullptr : &story.chapters[static_cast<size_t>(index)];
}

int Content::ChapterIndex(const Story& story, int chapterId) const {
    for (size_t i = 0; i < story.chapters.size(); ++i) {
        if (story.chapters[i].id == chapterId) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::optional<int> Content::ChoicePrice(const Chapter& chapter, int sequence, int plan, int choice) const {
    const auto* dialogs = Dialogs(chapter, sequence, plan);
    if (dialogs == nullptr) {
        return std::nullopt;
    }
    for (const auto& dialog : *dialogs) {
        const auto* display = Json::Find(dialog, "display");
        if (display == nullptr || !display->is_array() || display->size() < 2) {
            continue;
        }
        for (const auto& element : *display) {
            if (IsAnswer(element) && Json::ReadInt(element, "choice") == choice) {
                return ElementPrice(element);
            }
        }
    }
    return std::nullopt;
}

std::optional<PaidMedia> Content::FindMedia(const Story& story, const Chapter& chapter,
                                            const std::string& token) const {
    std::optional<PaidMedia> found;
    ForEachDialog(chapter, [&](const Ordered& dialog) {
        const auto* media = Json::Find(dialog, "media");
        const auto* params = media ? Json::Find(*media, "params") : nullptr;
        if (found || params == nullptr || token.empty() || Json::ReadTextOr(*params, "token") != token) {
            return;
        }
        std::string file = Json::ReadTextOr(*params, kUnlockedFile);
        PaidMedia paid{story.id, chapter.id, file.empty() ? Json::ReadTextOr(*params, "file") : file, 0,
                       !file.empty()};
        if (const auto* display = Json::Find(dialog, "display");
            display != nullptr && display->is_array() && !display->empty()) {
            paid.price = ElementPrice(display->front());
        }
        found = paid;
    });
    return found;
}

Ordered Content::ServedScenario(const Story& story, const Chapter& chapter,
                                const std::set<std::string>& unlockedMedia,
                                const std::set<std::string>& unlockedChoices,
                                const std::function<std::string(const std::string&)>& ownerAddress) {
    Ordered scenario = chapter.scenario;
    auto& sequences = scenario["sequences"];
    for (size_t s = 0; s < sequences.size(); ++s) {
        auto& plans = sequences[s]["plans"];
        for (size_t p = 0; p < plans.size(); ++p) {
            for (auto& dialog : plans[p]["dialogs"]) {
                auto* display = Json::Find(dialog, "display");
                const bool hasDisplay = display != nullptr && display->is_array() && !display->empty();
                auto* media = Json::Find(dialog, "media");
                if (auto* params = media ? Json::Find(*media, "params") : nullptr;
                    params != nullptr && params->is_object()) {
                    const std::string token = Json::ReadTextOr(*params, "token");
                    const std::string full = Json::ReadTextOr(*params, kUnlockedFile);
                    params->erase(std::string(kUnlockedFile));
                    if (!token.empty() && unlockedMedia.contains(MediaUnlockKey(story.id, token))) {
                        if (!full.empty()) {
                            (*params)["file"] = ownerAddress(full);
                        }
                        if (hasDisplay) {
                            RemovePurchases(display->front());
                        }
                    }
                }
                // Answers as UnlockChoice finds them: a step of two or more elements, item picks aside.
                if (!hasDisplay || display->size() < 2) {
                    continue;
                }
                for (auto& element : *display) {
                    if (IsAnswer(element) &&
                        unlockedChoices.contains(ChoiceUnlockKey(
                            story.id, chapter.slug, static_cast<int64_t>(s + 1), static_cast<int64_t>(p + 1),
                            Json::ReadInt64(element, "choice")))) {
                        RemovePurchases(element);
                    }
                }
            }
        }
    }
    return scenario;
}

std::optional<WearPiece> Content::FindWearPiece(const Story& story, const Chapter* chapter, int itemId,
                                                const std::string& variant) const {
    std::optional<WearPiece> found;
    auto search = [&](const Ordered& dialog) {
        if (found || Json::ReadTextOr(dialog, "type") != "wear") {
            return;
        }
        const auto* display = Json::Find(dialog, "display");
        if (display == nullptr || !display->is_array()) {
            return;
        }
        for (const auto& category : *display) {
            const auto* items = Json::Find(category, "items");
            if (items == nullptr || !items->is_array()) {
                continue;
            }
            for (const auto& item : *items) {
                if (Json::ReadInt(item, "id") != itemId) {
                    continue;
                }
                std::string itemVariant = Json::ReadTextOr(item, "variant");
                if (!variant.empty() && itemVariant != variant) {
                    continue;
                }
                WearPiece piece{itemId, itemVariant, Json::ReadTextOr(item, "currency") == "hard",
                                Json::ReadInt(item, "amount"), Ordered::object()};
                if (const auto* options = Json::Find(category, "options")) {
                    piece.options = *options;
                }
                found = piece;
                return;
            }
        }
    };
    if (chapter != nullptr) {
        ForEachDialog(*chapter, search);
    } else {
        for (const auto& each : story.chapters) {
            ForEachDialog(each, search);
        }
    }
    return found;
}

std::optional<std::string> Content::ObjectPicture(const Story& story, int id,
                                                  const std::string& variant) const {
    const auto* objects = Json::Find(story.assets, "objects");
    if (objects == nullptr || !objects->is_array()) {
        return std::nullopt;
    }
    for (const auto& entry : *objects) {
        if (Json::ReadTextOr(entry, "id") != std::to_string(id)) {
            continue;
        }
        const auto* asset = Json::Find(entry, "asset");
        if (asset == nullptr) {
            return std::nullopt;
        }
        std::string root = Json::ReadTextOr(*asset, "path_root");
        std::string fallback;
        if (const auto* files = Json::Find(*asset, "files"); files != nullptr && files->is_array()) {
            for (const auto& file : *files) {
                auto key = Json::ReadTextOr(file, "key");
                if (key == variant) {
                    return root + Json::ReadTextOr(file, "url");
                }
                if (key == "default") {
                    fallback = root + Json::ReadTextOr(file, "url");
                }
            }
        }
        return fallback.empty() ? root : fallback;
    }
    return std::nullopt;
}

}  // namespace Orvanta::DevServer

#include "GameFolders.h"

#include <pwd.h>
#include <unistd.h>  // environ

#include <system_error>

#include "content/AssetCache.h"
#include "platform/DataFolder.h"

namespace Orvanta::Desktop {

namespace fs = std::filesystem;

namespace {

constexpr const char* APP_FOLDER = "orvanta";

bool Exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Removes `dir` and the folders inside it that hold no file.
void RemoveEmptyFolders(const fs::path& dir) {
    std::error_code ec;
    std::vector<fs::path> folders;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (it->symlink_status(kind).type() == fs::file_type::directory) {
            folders.push_back(it->path());
        }
    }
    for (const fs::path& folder : folders) {
        RemoveEmptyFolders(folder);
    }
    fs::remove(dir, ec);  // fails, as it should, when something is left inside
}

// One part of the old folder on its way to its new place.
struct Step {
    fs::path from;
    fs::path to;
    bool copied = false;  // copied across file systems: the source goes once every part has arrived
};

// Renames `from` to `to`, or copies it when they are on different file systems; false with the reason.
bool MoveOne(Step& step, std::string& why) {
    std::error_code ec;
    fs::create_directories(step.to.parent_path(), ec);
    if (ec) {
        why = "cannot create " + step.to.parent_path().string() + ": " + ec.message();
        return false;
    }
    fs::rename(step.from, step.to, ec);
    if (!ec) {
        return true;
    }
    if (ec != std::errc::cross_device_link) {
        why = "cannot move " + step.from.string() + " to " + step.to.string() + ": " + ec.message();
        return false;
    }
    fs::copy(step.from, step.to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        why = "cannot copy " + step.from.string() + " to " + step.to.string() + ": " + ec.message();
        std::error_code ignored;
        fs::remove_all(step.to, ignored);
        return false;
    }
    step.copied = true;
    return true;
}

// Puts back what the steps moved (newest first); false when something could not be put back.
bool Undo(const std::vector<Step>& done, std::string& why) {
    bool ok = true;
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
        std::error_code ec;
        if (it->copied) {
            fs::remove_all(it->to, ec);  // the source is still in place
        } else {
            fs::create_directories(it->from.parent_path(), ec);
            fs::rename(it->to, it->from, ec);
        }
        if (ec) {
            ok = false;
            why += "; " + it->to.string() + " could not be put back: " + ec.message();
        }
    }
    return ok;
}

// The cached pictures of the old data folder: its index and the files the index names.
std::vector<Step> CacheSteps(const fs::path& oldData, const fs::path& cache) {
    const std::string base(Helpers::AssetCache::BASE_FOLDER);
    const fs::path index = oldData / base / std::string(Helpers::AssetCache::INDEX_FILE_NAME);
    std::optional<std::string> text = Platform::ReadWholeFile(index);
    auto entries = text ? Helpers::AssetCache::ParseIndex(*text) : std::nullopt;
    if (!entries) {
        return {};  // no readable index: the files stay with the data
    }
    std::vector<Step> steps{{index, cache / base / index.filename()}};
    for (const auto& [key, entry] : *entries) {
        std::error_code ec;
        const fs::path file = oldData / base / entry.fileName;
        if (!entry.isAsStreamingAsset && Helpers::AssetCache::IsPlainFileName(entry.fileName) &&
            fs::is_regular_file(fs::symlink_status(file, ec))) {
            steps.push_back({file, cache / base / entry.fileName});
        }
    }
    return steps;
}

}  // namespace

GameFolders GameFolders::Inside(const fs::path& dir) {
    return {.settings = dir / "settings",
            .data = dir / "data",
            .cache = dir / "data",
            .server = dir / "server",
            .analytics = dir / "analytics",
            .log = dir / "log",
            .roots = {dir}};
}

fs::path XdgBase(const EnvironmentMap& env, const std::string& variable, const fs::path& home,
                 const fs::path& fallback) {
    auto it = env.find(variable);
    if (it != env.end() && fs::path(it->second).is_absolute()) {
        return it->second;
    }
    return home / fallback;
}

GameFolders GameFolders::ForDesktop(const EnvironmentMap& env, const fs::path& home) {
    const fs::path config = XdgBase(env, "XDG_CONFIG_HOME", home, ".config") / APP_FOLDER;
    const fs::path cache = XdgBase(env, "XDG_CACHE_HOME", home, ".cache") / APP_FOLDER;
    const fs::path data = XdgBase(env, "XDG_DATA_HOME", home, ".local/share") / APP_FOLDER;
    const fs::path state = XdgBase(env, "XDG_STATE_HOME", home, ".local/state") / APP_FOLDER;
    return {.settings = config,
            .data = data / "data",
            .cache = cache,
            .server = data / "server",
            .analytics = state / "analytics",
            .log = state,
            .roots = {config, cache, data, state}};
}

std::optional<fs::path> OldDesktopFolder(const EnvironmentMap& env, const fs::path& home) {
    // SDL's per-user folder for the organisation "Orvanta" and the application "orvanta".
    auto it = env.find("XDG_DATA_HOME");
    if (it != env.end() && fs::path(it->second).is_absolute()) {
        return fs::path(it->second) / "Orvanta" / APP_FOLDER;
    }
    if (home.empty()) {
        return std::nullopt;
    }
    return home / ".local/share/Orvanta" / APP_FOLDER;
}

EnvironmentMap ProcessEnvironment() {
    EnvironmentMap env;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string text(*entry);
        if (size_t equals = text.find('='); equals != std::string::npos) {
            env.emplace(text.substr(0, equals), text.substr(equals + 1));
        }
    }
    return env;
}

fs::path HomeFolder(const EnvironmentMap& env) {
    if (auto it = env.find("HOME"); it != env.end() && fs::path(it->second).is_absolute()) {
        return it->second;
    }
    std::vector<char> buffer(16384);
    passwd account{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &account, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && fs::path(found->pw_dir).is_absolute()) {
        return found->pw_dir;
    }
    return {};
}

bool MakeRoots(const GameFolders& folders, std::string& error) {
    for (const fs::path& root : folders.roots) {
        std::error_code ec;
        if (fs::is_directory(root, ec)) {
            continue;
        }
        fs::create_directories(root, ec);
        if (!ec) {
            fs::permissions(root, fs::perms::owner_all, ec);
        }
        if (ec) {
            error = "cannot create the folder " + root.string() + ": " + ec.message();
            return false;
        }
    }
    return true;
}

FolderMove MoveOldFolder(const std::optional<fs::path>& oldFolder, const GameFolders& folders) {
    std::error_code ec;
    if (!oldFolder || !fs::is_directory(*oldFolder, ec)) {
        return {};
    }
    for (const fs::path& root : folders.roots) {
        if (Exists(root)) {
            return {};  // moved before, or the new places are in use already
        }
    }
    const GameFolders old = GameFolders::Inside(*oldFolder);
    std::vector<Step> steps;
    if (folders.cache != folders.data) {
        steps = CacheSteps(old.data, folders.cache);
    }
    for (auto part : {&GameFolders::settings, &GameFolders::data, &GameFolders::server,
                      &GameFolders::analytics, &GameFolders::log}) {
        steps.push_back({old.*part, folders.*part});
    }

    std::vector<Step> done;
    std::string moved;
    bool cacheMoved = false;
    for (Step& step : steps) {
        if (!Exists(step.from) || Exists(step.to)) {
            continue;  // nothing there, or never over what the new place holds
        }
        std::string why;
        if (!MoveOne(step, why)) {
            const bool restored = Undo(done, why);
            for (const fs::path& root : folders.roots) {
                RemoveEmptyFolders(root);  // so that the next start tries again
            }
            return {.failed = true,
                    .summary = "@@@ The game's files stay in " + oldFolder->string() + " (" +
                               (restored ? "all put back" : "partly moved") + "): " + why};
        }
        done.push_back(step);
        if (step.from.parent_path() == *oldFolder) {
            moved += (moved.empty() ? "" : ", ") + step.from.filename().string() + " to " + step.to.string();
        } else {
            cacheMoved = true;
        }
    }
    std::string leftover;
    for (const Step& step : done) {
        if (step.copied) {
            fs::remove_all(step.from, ec);
            if (ec) {
                leftover = "; a copy is left in " + oldFolder->string() + ": " + ec.message();
            }
        }
    }
    RemoveEmptyFolders(*oldFolder);  // only what nothing is left in
    for (const fs::path& root : folders.roots) {
        // None of them was there before: the user's alone, as the old folder was.
        fs::permissions(root, fs::perms::owner_all, ec);
    }
    if (done.empty()) {
        return {};
    }
    const std::string cache = cacheMoved ? ", the cached pictures to " + folders.cache.string() : "";
    return {.moved = true,
            .summary =
                "@@@ Moved the game's files from " + oldFolder->string() + ": " + moved + cache + leftover};
}

}  // namespace Orvanta::Desktop

// Where the desktop game keeps its files, and the one-time move from the single folder of earlier
// versions. Every case works in a temporary folder that stands in for the home folder.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "GameFolders.h"
#include "content/AssetCache.h"

namespace Orvanta::Desktop {
namespace {

namespace fs = std::filesystem;

// Two groups of tests. The first three only compare computed paths. The FolderMoveTest cases build
// an old folder holding each kind of file, hand it with a GameFolders to MoveOldFolder, and
// compare the returned flags and summary with what is then on disk. The fixture's home and old
// paths tie the steps together: environments are passed in as maps, so the cases do not depend on
// the XDG variables of the machine that runs them.
TEST(GameFolders, DesktopPlacesFollowTheXdgVariablesAndIgnoreRelativeOnes) {
    const fs::path home = "/home/ada";
    // The four paths are the expected base folders, before the game's own name is added: a config
    // of /x/conf means settings in /x/conf/orvanta.
    struct Case {
        const char* name;
        EnvironmentMap env;
        fs::path config, cache, data, state;
    };
    // In the last row each value counts as unset. "~/s" is a relative path to std::filesystem,
    // since only a shell expands the tilde, so the state base falls back to .local/state under
    // home.
    const Case cases[] = {
        {"unset", {}, home / ".config", home / ".cache", home / ".local/share", home / ".local/state"},
        {"set",
         {{"XDG_CONFIG_HOME", "/x/conf"},
          {"XDG_CACHE_HOME", "/x/cache"},
          {"XDG_DATA_HOME", "/x/data"},
          {"XDG_STATE_HOME", "/x/state"}},
         "/x/conf",
         "/x/cache",
         "/x/data",
         "/x/state"},
        {"relative or empty",
         {{"XDG_CONFIG_HOME", "conf"},
          {"XDG_CACHE_HOME", ""},
          {"XDG_DATA_HOME", "./d"},
          {"XDG_STATE_HOME", "~/s"}},
         home / ".config",
         home / ".cache",
         home / ".local/share",
         home / ".local/state"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GameFolders folders = GameFolders::ForDesktop(c.env, home);
        EXPECT_EQ(folders.settings, c.config / "orvanta");
        EXPECT_EQ(folders.cache, c.cache / "orvanta");
        EXPECT_EQ(folders.data, c.data / "orvanta" / "data");
        EXPECT_EQ(folders.server, c.data / "orvanta" / "server");
        EXPECT_EQ(folders.log, c.state / "orvanta");
        EXPECT_EQ(folders.analytics, c.state / "orvanta" / "analytics");
        // Six folders but four roots: data and server share one, and analytics lies inside the log
        // folder. The move tests below walk these roots.
        EXPECT_EQ(folders.roots, (std::vector<fs::path>{c.config / "orvanta", c.cache / "orvanta",
                                                        c.data / "orvanta", c.state / "orvanta"}));
    }
}

TEST(GameFolders, DataDirKeepsEverythingInsideAndTheCacheWithTheData) {
    const GameFolders folders = GameFolders::Inside("/tmp/run");
    EXPECT_EQ(folders.settings, "/tmp/run/settings");
    EXPECT_EQ(folders.data, "/tmp/run/data");
    // Cache and data are one folder here, unlike on the desktop, so code that handles both must
    // not take them for separate places.
    EXPECT_EQ(folders.cache, folders.data);
    EXPECT_EQ(folders.server, "/tmp/run/server");
    EXPECT_EQ(folders.analytics, "/tmp/run/analytics");
    EXPECT_EQ(folders.log, "/tmp/run/log");
    EXPECT_EQ(folders.roots, std::vector<fs::path>{"/tmp/run"});
}

TEST(GameFolders, TheOldFolderIsTheOneEarlierVersionsUsed) {
    // The old path has a capitalised parent, Orvanta/orvanta, where the new data root is plain
    // orvanta. On a case-sensitive file system both can therefore exist side by side.
    EXPECT_EQ(OldDesktopFolder({}, "/home/ada"), fs::path("/home/ada/.local/share/Orvanta/orvanta"));
    EXPECT_EQ(OldDesktopFolder({{"XDG_DATA_HOME", "/x/data"}}, "/home/ada"),
              fs::path("/x/data/Orvanta/orvanta"));
    EXPECT_EQ(OldDesktopFolder({{"XDG_DATA_HOME", "rel"}}, "/home/ada"),
              fs::path("/home/ada/.local/share/Orvanta/orvanta"));
    // With neither a home nor an XDG variable there is no absolute path to build, so the result is
    // empty. MoveOldFolder takes that empty value too, as the last check of
    // NothingToMoveWithoutAnOldFolder shows.
    EXPECT_EQ(OldDesktopFolder({}, ""), std::nullopt);
    EXPECT_EQ(HomeFolder({{"HOME", "/home/ada"}}), fs::path("/home/ada"));
    EXPECT_TRUE(HomeFolder({{"HOME", "relative"}}).is_absolute()) << "the account's home instead";
}

// A file that cannot be opened reads as an empty string, so a comparison with non-empty text also
// proves that the file exists.
std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    // The temporary stream is closed at the end of the statement, so the text can be read back by
    // the next one. An existing file is replaced.
    std::ofstream(file, std::ios::binary) << text;
}

// A home folder with the single folder of earlier versions in it.
class FolderMoveTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "orvanta-folders-XXXXXX").string();
        // mkdtemp writes the real name over the X's in place, which is why it gets the string's
        // own buffer and the path is taken from it afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home = pattern;
        old = *OldDesktopFolder({}, home);
        Write(old / "settings" / "prefs.json", "settings");
        Write(old / "data" / "gameDataLocal.dat", "stories");
        Write(old / "data" / "res2" / "local_save.json", "progress");
        Write(old / "data" / "res2" / "en-US.json", "dictionary");
        Write(old / "data" / "res2" / "picture", "IMG 4 4");
        // The index lists "picture", which is on disk, and "gone", which is not: an entry without
        // its file must not make the move fail. The progress and the dictionary lie in the same
        // res2 folder but belong with the data, not the cache.
        std::map<std::string, Helpers::LocalAsset> index{{"http://cdn/p.png", {.fileName = "picture"}},
                                                         {"http://cdn/gone.png", {.fileName = "gone"}}};
        Write(old / "data" / "res2" / "cached_files", Helpers::AssetCache::SerializeIndex(index));
        Write(old / "server" / "players.sqlite", "players");
        Write(old / "analytics" / "events.jsonl", "events");
    }
    void TearDown() override {
        std::error_code ec;
        // Gives the owner access again before deleting. The error codes keep a failed clean-up
        // from throwing out of the tear-down.
        fs::permissions(home, fs::perms::owner_all, ec);
        fs::remove_all(home, ec);
    }

    // The old folder's files, each with its content.
    static std::map<std::string, std::string> Files(const fs::path& folder) {
        std::map<std::string, std::string> files;
        std::error_code ec;
        // A missing folder gives an empty map, and an error ends the walk early. Empty directories
        // leave no entry, so two equal maps mean the same files and contents, not the same
        // directories.
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->is_regular_file()) {
                files[fs::relative(it->path(), folder).string()] = Read(it->path());
            }
        }
        return files;
    }

    fs::path home;
    fs::path old;
};

TEST_F(FolderMoveTest, MovesEachKindOfFileToItsPlaceOnceAndLogsWhere) {
    const GameFolders folders = GameFolders::ForDesktop({}, home);
    const FolderMove move = MoveOldFolder(old, folders);
    ASSERT_TRUE(move.moved) << move.summary;
    EXPECT_FALSE(move.failed);
    EXPECT_NE(move.summary.find(old.string()), std::string::npos) << move.summary;
    EXPECT_NE(move.summary.find(folders.settings.string()), std::string::npos) << move.summary;
    EXPECT_NE(move.summary.find(folders.cache.string()), std::string::npos) << move.summary;

    EXPECT_EQ(Read(home / ".config/orvanta/prefs.json"), "settings");
    EXPECT_EQ(Read(home / ".local/share/orvanta/data/gameDataLocal.dat"), "stories");
    EXPECT_EQ(Read(home / ".local/share/orvanta/data/res2/local_save.json"), "progress");
    EXPECT_EQ(Read(home / ".local/share/orvanta/data/res2/en-US.json"), "dictionary");
    EXPECT_EQ(Read(home / ".local/share/orvanta/server/players.sqlite"), "players");
    EXPECT_EQ(Read(home / ".local/state/orvanta/analytics/events.jsonl"), "events");
    // The cached pictures go with their index; the cache finds them there.
    EXPECT_EQ(Read(home / ".cache/orvanta/res2/picture"), "IMG 4 4");
    auto index = Helpers::AssetCache::ParseIndex(Read(home / ".cache/orvanta/res2/cached_files"));
    ASSERT_TRUE(index);
    EXPECT_EQ(index->at("http://cdn/p.png").fileName, "picture");
    EXPECT_FALSE(fs::exists(folders.data / "res2" / "picture"));
    EXPECT_FALSE(fs::exists(folders.data / "res2" / "cached_files"));
    EXPECT_FALSE(fs::exists(old)) << "the emptied old folder goes";
    for (const fs::path& root : folders.roots) {
        // Exactly 0700 is expected: nothing for group or others. The mask leaves the set-id and
        // sticky bits out of the comparison.
        EXPECT_EQ(fs::status(root).permissions() & fs::perms::all, fs::perms::owner_all) << root;
    }

    // A second start finds the new places: nothing happens, even with an old folder back.
    Write(old / "settings" / "prefs.json", "stale");
    // The old file now says "stale" and the new one "settings", so a second move would show in
    // either of the two reads below.
    const FolderMove again = MoveOldFolder(old, folders);
    EXPECT_FALSE(again.moved);
    EXPECT_TRUE(again.summary.empty());
    EXPECT_EQ(Read(home / ".config/orvanta/prefs.json"), "settings");
    EXPECT_EQ(Read(old / "settings" / "prefs.json"), "stale");
}

TEST_F(FolderMoveTest, NewPlacesInUseAreNeverOverwritten) {
    const GameFolders folders = GameFolders::ForDesktop({}, home);
    // One file under one of the four roots is enough to hold off the whole move: the settings stay
    // behind too, although their new place is free.
    Write(home / ".local/state/orvanta/orvanta.log", "newer");
    const auto before = Files(old);

    const FolderMove move = MoveOldFolder(old, folders);
    EXPECT_FALSE(move.moved);
    EXPECT_FALSE(move.failed);
    EXPECT_EQ(Files(old), before);
    EXPECT_EQ(Read(home / ".local/state/orvanta/orvanta.log"), "newer");
    EXPECT_FALSE(fs::exists(folders.settings));
}

TEST_F(FolderMoveTest, AFailedMovePutsEverythingBackAndTheOldFolderStaysInUse) {
    // The state folder's base is a file: the analytics record, moved late, cannot go there.
    Write(home / "not-a-folder", "x");
    // The value is absolute, so it is accepted, and the state root becomes not-a-folder/orvanta,
    // which cannot be created below a regular file. The other three roots are usable, so files
    // moved there have to come back.
    const GameFolders folders =
        GameFolders::ForDesktop({{"XDG_STATE_HOME", (home / "not-a-folder").string()}}, home);
    const auto before = Files(old);

    const FolderMove move = MoveOldFolder(old, folders);
    EXPECT_TRUE(move.failed);
    EXPECT_FALSE(move.moved);
    EXPECT_NE(move.summary.find("stay in " + old.string()), std::string::npos) << move.summary;
    EXPECT_NE(move.summary.find("all put back"), std::string::npos) << move.summary;
    EXPECT_EQ(Files(old), before);
    for (const fs::path& root : folders.roots) {
        // The state root's path runs through a regular file; std::filesystem reports that as not
        // existing instead of throwing.
        EXPECT_FALSE(fs::exists(root)) << root << ": the next start tries again";
    }
}

TEST_F(FolderMoveTest, NothingToMoveWithoutAnOldFolder) {
    // SetUp builds an old folder for every case, so this one has to remove it first.
    fs::remove_all(old);
    const GameFolders folders = GameFolders::ForDesktop({}, home);
    const FolderMove move = MoveOldFolder(old, folders);
    EXPECT_FALSE(move.moved || move.failed);
    EXPECT_FALSE(fs::exists(folders.settings));
    EXPECT_FALSE(MoveOldFolder(std::nullopt, folders).moved);
}

TEST_F(FolderMoveTest, AcrossFileSystemsTheFilesAreCopiedThenRemoved) {
    // /dev/shm is a file system of its own on most machines.
    struct stat here {};
    struct stat there {};
    // Equal device numbers mean one file system, where a plain rename would do and the copying
    // would go untested.
    if (::stat(home.c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev) {
        GTEST_SKIP() << "no second file system to move across";
    }
    std::string pattern = "/dev/shm/orvanta-folders-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path elsewhere = pattern;
    // Only the settings cross over; the other folders stay under home, so a single move covers
    // both ways.
    const GameFolders folders = GameFolders::ForDesktop({{"XDG_CONFIG_HOME", elsewhere.string()}}, home);

    const FolderMove move = MoveOldFolder(old, folders);
    EXPECT_TRUE(move.moved) << move.summary;
    EXPECT_EQ(Read(elsewhere / "orvanta" / "prefs.json"), "settings");
    EXPECT_FALSE(fs::exists(old / "settings"));
    std::error_code ec;
    // This folder lies outside home, so TearDown does not reach it. The checks above are EXPECTs,
    // which let the test run on to this line when they fail.
    fs::remove_all(elsewhere, ec);
}

}  // namespace
}  // namespace Orvanta::Desktop

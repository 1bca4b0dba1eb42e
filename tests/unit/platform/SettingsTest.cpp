/*
 * These tests check a key-value store that saves each change to a file and keeps the previous file
 * as a backup. A run of the program is one Settings object: a test changes values through one,
 * lets it go, and opens another on the same folder to see what was stored. Damage is made by
 * overwriting the files directly between two such runs. Log captures are opened after the damage
 * is done, so they count what the next load or save reports.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include "json/Json.h"
#include "json/Log.h"
#include "platform/DataFolder.h"
#include "platform/Settings.h"
#include "support/TempFolder.h"

namespace Orvanta::Platform {
namespace {

using Testing::TempFolder;

// Binary mode keeps the bytes exactly as given, and truncation makes sure nothing of the old file
// remains behind shorter text.
void WriteRaw(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

TEST(Settings, KeepsTypedValuesAcrossStarts) {
    TempFolder temp;
    {
        Settings settings(temp.Path());
        EXPECT_FALSE(settings.Has("_locale"));
        EXPECT_EQ(settings.GetInt("_localeId", 1), 1);
        settings.SetInt("_playload_user_app_start_count", 2);
        settings.SetFloat("volume", 0.25F);
        settings.SetText("_locale", "fr-FR");
        // The text mixes two-byte and four-byte UTF-8 characters with quotes and a line end, which
        // JSON has to escape, so it checks both encoding and escaping.
        settings.SetText("emoji", "caf\xc3\xa9 \xf0\x9f\x8e\xad \"quoted\"\n");
        // The smallest int is written as a subtraction because 2147483648 does not fit in an int,
        // so it cannot be negated as an int literal.
        settings.SetInt("negative", -2147483647 - 1);
    }
    Settings settings(temp.Path());
    EXPECT_EQ(settings.GetInt("_playload_user_app_start_count"), 2);
    EXPECT_FLOAT_EQ(settings.GetFloat("volume"), 0.25F);
    EXPECT_EQ(settings.GetText("_locale"), "fr-FR");
    EXPECT_EQ(settings.GetText("emoji"), "caf\xc3\xa9 \xf0\x9f\x8e\xad \"quoted\"\n");
    EXPECT_EQ(settings.GetInt("negative"), -2147483647 - 1);
    EXPECT_TRUE(settings.Has("_locale"));
}

TEST(Settings, AKeyHoldsOneTypeAndOtherTypesReadAsTheFallback) {
    TempFolder temp;
    Settings settings(temp.Path());
    settings.SetInt("k", 7);
    // The key exists but holds an int, so a text read gives the fallback and not "7". Setting a
    // text later replaces the int, after which the int read falls back in turn.
    EXPECT_EQ(settings.GetText("k", "none"), "none");
    EXPECT_FLOAT_EQ(settings.GetFloat("k", -1.0F), -1.0F);
    settings.SetText("k", "seven");
    EXPECT_EQ(settings.GetInt("k", -1), -1);
    EXPECT_EQ(settings.GetText("k"), "seven");
}

TEST(Settings, DeleteAndDeleteAllAreStoredToo) {
    TempFolder temp;
    {
        Settings settings(temp.Path());
        settings.SetInt("a", 1);
        settings.SetInt("b", 2);
        settings.SetInt("c", 3);
        settings.Delete("a");
        // Deleting a key that was never set is harmless, and the later reads show that "b" is
        // still stored.
        settings.Delete("never-set");
    }
    {
        Settings settings(temp.Path());
        EXPECT_FALSE(settings.Has("a"));
        EXPECT_EQ(settings.GetInt("b"), 2);
        settings.DeleteAll();
        EXPECT_FALSE(settings.Has("b"));
    }
    // Nothing deleted comes back, not even from the backup copy when the file is damaged afterwards.
    WriteRaw(temp.Path() / Settings::kFileName, "{garbage");
    Log::Capture log;
    // The main file is now unreadable, so this load has to turn to the backup. Finding "b" or "c"
    // there would mean that DeleteAll had left the old values behind.
    Settings settings(temp.Path());
    EXPECT_FALSE(settings.Has("b"));
    EXPECT_FALSE(settings.Has("c"));
}

// A damaged settings file falls back to the last good copy, else to empty settings; either way the load
// reports one error and does not throw.
TEST(Settings, DamagedFileFallsBackToTheLastGoodCopyElseEmpty) {
    enum class Backup { Good, Missing, Damaged };
    struct Case {
        const char* name;
        std::optional<std::string> main;  // nullopt: missing
        Backup backup;
        bool expectBackupValue;
        size_t expectedErrors;
    };
    // A missing main file with a good backup is the one case without an error, since an
    // interrupted save can leave that state. Damage to both files still reports one error, not
    // two. The binary text is built with an explicit length of 3 because its first byte is zero
    // and would otherwise end it at once.
    const Case cases[] = {
        {"truncated main", std::string(R"({"version":1,"values":{"x":{"int":)"), Backup::Good, true, 1},
        {"empty main", std::string(), Backup::Good, true, 1},
        {"binary main", std::string("\x00\xff\x13", 3), Backup::Good, true, 1},
        {"main of another shape", std::string("[1,2,3]"), Backup::Good, true, 1},
        {"damaged main, no backup", std::string("{nope"), Backup::Missing, false, 1},
        {"damaged main and backup", std::string("{nope"), Backup::Damaged, false, 1},
        {"missing main after an interrupted save", std::nullopt, Backup::Good, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        {
            Settings settings(temp.Path());
            settings.SetText("name", "backup");  // first save: no backup yet
            settings.SetText("name", "latest");  // now settings.json.bak holds "backup"
        }
        const auto main = temp.Path() / Settings::kFileName;
        const auto backup = temp.Path() / Settings::kBackupName;
        if (c.main) {
            WriteRaw(main, *c.main);
        } else {
            std::filesystem::remove(main);
        }
        if (c.backup == Backup::Damaged) {
            WriteRaw(backup, "{also broken");
        } else if (c.backup == Backup::Missing) {
            std::filesystem::remove(backup);
        }
        Log::Capture log;
        Settings settings(temp.Path());
        // The good backup holds "backup" and the lost main file held "latest", so the value read
        // shows which copy was used. "empty" means that neither was.
        EXPECT_EQ(settings.GetText("name", "empty"), c.expectBackupValue ? "backup" : "empty");
        EXPECT_EQ(log.Count(Log::Level::Error), c.expectedErrors);

        // The damaged file never becomes the backup: after the next change the backup still reads.
        settings.SetInt("after", 1);
        auto copy = ReadWholeFile(backup);
        // The comparison applies when a backup exists and the case wrote a main file. With both,
        // the backup must differ from the damaged text.
        if (copy && c.main) {
            EXPECT_NE(*copy, *c.main);
        }
        Settings reread(temp.Path());
        EXPECT_EQ(reread.GetInt("after"), 1);
    }
}

TEST(Settings, TheFirstChangeOfARunKeepsTheLoadedFileAsTheLastGoodCopy) {
    TempFolder temp;
    // The temporary object is a whole run by itself: it loads, saves "before" and is gone at the
    // end of the statement. The next run saves once, and that single save must move "before" into
    // the backup.
    Settings(temp.Path()).SetText("name", "before");
    {
        Settings settings(temp.Path());
        settings.SetText("name", "after");
    }
    WriteRaw(temp.Path() / Settings::kFileName, "{damaged");
    Log::Capture log;
    EXPECT_EQ(Settings(temp.Path()).GetText("name", "empty"), "before");
}

TEST(Settings, FloatsThatJsonCannotHoldAreStoredAsZero) {
    TempFolder temp;
    {
        Settings settings(temp.Path());
        settings.SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
        settings.SetFloat("up", std::numeric_limits<float>::infinity());
        settings.SetFloat("down", -std::numeric_limits<float>::infinity());
        settings.SetFloat("kept", 0.5F);
    }
    Settings settings(temp.Path());
    for (const char* key : {"nan", "up", "down"}) {
        EXPECT_TRUE(settings.Has(key)) << key;
        // The fallback is -1, so reading 0 proves that a zero was stored and that the key was not
        // just dropped.
        EXPECT_EQ(settings.GetFloat(key, -1.0F), 0.0F) << key;
    }
    EXPECT_EQ(settings.GetFloat("kept"), 0.5F);
}

TEST(Settings, AFolderThatCannotBeWrittenKeepsValuesForTheRun) {
    TempFolder temp;
    const auto folder = temp.Path() / "settings";
    Settings settings(folder);
    // The folder vanishes and a plain file takes its place: every save fails.
    std::filesystem::remove_all(folder);
    WriteRaw(folder, "not a folder");
    Log::Capture log;
    // The save behind this call fails, yet the call returns normally and the value stays readable
    // in memory. The failure shows up in the log, and in the result when Save is called directly.
    settings.SetInt("k", 5);
    EXPECT_EQ(settings.GetInt("k"), 5);
    EXPECT_TRUE(log.Contains(Log::Level::Error, "cannot be saved"));
    EXPECT_FALSE(settings.Save().Ok());
}

}  // namespace
}  // namespace Orvanta::Platform

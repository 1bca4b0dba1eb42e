/*
 * Exercises DataFolder against a real directory, with a fresh TempFolder for each test. Paths are
 * given relative to the folder's root, and outcomes come back as a FileStatus, either returned or
 * filled through an optional pointer, or as an empty optional. Several tests also look at the disk
 * directly, so that they do not rely only on what DataFolder says about itself. Constructing a
 * DataFolder matters in itself: it creates the root and sweeps leftover temporaries.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/TempFolder.h"
#include "platform/AtomicFile.h"
#include "platform/DataFolder.h"

namespace Orvanta::Platform {
namespace {

using Testing::TempFolder;

TEST(DataFolder, WritesReadsAndListsFilesInNestedFolders) {
    TempFolder temp;
    DataFolder data(temp.Path() / "data");
    // A leading slash still means the folder's root: this file is read back below without one, and
    // cached_files is written without one and read with it.
    ASSERT_TRUE(data.WriteText("/gameDataLocal.dat", "local").Ok());
    // The length 4 is explicit because the content holds a NUL; a plain literal would be cut to
    // "a". The 0xff byte is not valid UTF-8, so the bytes must pass through untouched.
    ASSERT_TRUE(data.WriteBytes("res2/cached_files", std::string("a\0b\xff", 4)).Ok());
    ASSERT_TRUE(data.WriteText("res2/en-US.json", "{}").Ok());

    EXPECT_EQ(data.ReadText("gameDataLocal.dat"), "local");
    EXPECT_EQ(data.ReadBytes("/res2/cached_files"), std::string("a\0b\xff", 4));
    EXPECT_EQ(data.FileSize("res2/cached_files"), 4U);
    EXPECT_TRUE(data.IsFolder("res2"));
    EXPECT_TRUE(data.Exists("res2/en-US.json"));

    // List() covers one level only: the two files inside res2 show up as the single folder entry.
    auto entries = data.List();
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[0].name, "gameDataLocal.dat");
    EXPECT_FALSE(entries[0].isFolder);
    EXPECT_EQ(entries[1].name, "res2");
    EXPECT_TRUE(entries[1].isFolder);
    EXPECT_EQ(data.List("res2").size(), 2U);

    // Replacing keeps one file with the new content and no temporary beside it.
    ASSERT_TRUE(data.WriteText("res2/en-US.json", "{\"a\":1}").Ok());
    EXPECT_EQ(data.ReadText("res2/en-US.json"), "{\"a\":1}");
    int files = 0;
    // Walks the directory itself, since List() leaves temporaries out and could not reveal one.
    for (const auto& entry : std::filesystem::directory_iterator(data.Root() / "res2")) {
        EXPECT_FALSE(IsAtomicTemporaryName(entry.path().filename().string())) << entry.path();
        ++files;
    }
    EXPECT_EQ(files, 2);
}

TEST(DataFolder, MissingFilesAndFoldersAreReportedNotThrown) {
    TempFolder temp;
    DataFolder data(temp.Path());
    FileStatus status;
    EXPECT_EQ(data.ReadText("nothing.json", &status), std::nullopt);
    EXPECT_EQ(status.error, FileError::NotFound);
    EXPECT_EQ(data.FileSize("nothing.json"), std::nullopt);
    EXPECT_TRUE(data.List("no/such/folder", &status).empty());
    EXPECT_EQ(status.error, FileError::NotFound);
    // Deleting what is not there counts as success, so callers need no existence check first.
    EXPECT_TRUE(data.Delete("nothing.json").Ok());
}

TEST(DataFolder, RefusesPathsThatLeaveTheFolder) {
    TempFolder temp;
    // The root is one level below the temporary folder, so an escaping "../outside.txt" would land
    // where the check after the loop can see it.
    DataFolder data(temp.Path() / "inner");
    ASSERT_TRUE(std::filesystem::exists(temp.Path() / "inner"));
    // Climbing is judged over the whole path: "a/b/../../../x" goes down two levels and up three,
    // ending one above the root.
    for (const char* path : {"../outside.txt", "res2/../../outside.txt", "..", "a/b/../../../x"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(data.WriteText(path, "x").error, FileError::InvalidPath);
        // Declared inside the loop so that an error from an earlier path cannot satisfy this one's
        // check.
        FileStatus status;
        EXPECT_EQ(data.ReadText(path, &status), std::nullopt);
        EXPECT_EQ(status.error, FileError::InvalidPath);
        EXPECT_EQ(data.Delete(path).error, FileError::InvalidPath);
        EXPECT_FALSE(data.Exists(path));
    }
    EXPECT_FALSE(std::filesystem::exists(temp.Path() / "outside.txt"));
    // The root itself is not a file to write or delete; "a/.." inside is the root.
    EXPECT_EQ(data.WriteText("", "x").error, FileError::InvalidPath);
    EXPECT_EQ(data.Delete("res2/..").error, FileError::InvalidPath);
    EXPECT_TRUE(std::filesystem::exists(data.Root()));
}

TEST(DataFolder, DeleteRemovesFoldersAndDeleteAllContentKeepsTheRoot) {
    TempFolder temp;
    DataFolder data(temp.Path() / "data");
    ASSERT_TRUE(data.WriteText("res2/a", "1").Ok());
    ASSERT_TRUE(data.WriteText("res2/sub/b", "2").Ok());
    ASSERT_TRUE(data.WriteText("top", "3").Ok());

    EXPECT_TRUE(data.Delete("res2/sub").Ok());
    EXPECT_FALSE(data.Exists("res2/sub/b"));
    EXPECT_TRUE(data.Exists("res2/a"));

    EXPECT_TRUE(data.DeleteAllContent().Ok());
    EXPECT_TRUE(data.List().empty());
    EXPECT_TRUE(std::filesystem::is_directory(data.Root()));
    EXPECT_TRUE(data.WriteText("again", "4").Ok());
}

TEST(DataFolder, AWriteUnderAFileFailsWithTheReason) {
    TempFolder temp;
    DataFolder data(temp.Path());
    ASSERT_TRUE(data.WriteText("plain", "old").Ok());
    // "plain" is a regular file, so it cannot serve as the parent folder of child.json.
    FileStatus status = data.WriteText("plain/child.json", "new");
    EXPECT_FALSE(status.Ok());
    EXPECT_NE(status.message.find("plain"), std::string::npos) << status.message;
    EXPECT_EQ(data.ReadText("plain"), "old");
}

TEST(DataFolder, AFailedWriteKeepsTheOldContentAndReportsWhy) {
    // The super-user can write into a folder whatever its mode, so the refusal this test needs
    // would not happen.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind the super-user";
    }
    TempFolder temp;
    DataFolder data(temp.Path());
    ASSERT_TRUE(data.WriteText("locked/file.txt", "old").Ok());
    // Mode 0500 lets the folder be entered and read but no entry be created or renamed in it,
    // which is what an atomic replacement needs. Write permission is restored before the checks,
    // so a failing one cannot leave a folder that resists clean-up.
    ASSERT_EQ(::chmod((temp.Path() / "locked").c_str(), 0500), 0);
    FileStatus status = data.WriteText("locked/file.txt", "new");
    ::chmod((temp.Path() / "locked").c_str(), 0700);
    EXPECT_EQ(status.error, FileError::Denied);
    EXPECT_NE(status.message.find("file.txt"), std::string::npos) << status.message;
    EXPECT_EQ(data.ReadText("locked/file.txt"), "old");
}

TEST(DataFolder, LeftoversOfInterruptedWritesAreHiddenAndSweptAtStart) {
    TempFolder temp;
    { DataFolder data(temp.Path()); }
    // Planted after the first DataFolder is gone, so only the construction of the second one can
    // remove it.
    std::filesystem::path leftover = temp.Path() / ".file.txt.tmp.AbC123";
    {
        std::FILE* f = std::fopen(leftover.c_str(), "w");
        std::fclose(f);
    }
    EXPECT_TRUE(IsAtomicTemporaryName(leftover.filename().string()));
    EXPECT_FALSE(IsAtomicTemporaryName("file.txt"));
    EXPECT_FALSE(IsAtomicTemporaryName(".hidden"));
    DataFolder data(temp.Path());
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_TRUE(data.List().empty());
}

TEST(DataFolder, ReportsFreeSpace) {
    TempFolder temp;
    DataFolder data(temp.Path());
    auto free = data.FreeSpaceMb();
    ASSERT_TRUE(free.has_value());
    // Zero is accepted, as a full disk is still a valid answer.
    EXPECT_GE(*free, 0);
    EXPECT_EQ(FreeSpaceMb(temp.Path() / "missing"), std::nullopt);
}

}  // namespace
}  // namespace Orvanta::Platform

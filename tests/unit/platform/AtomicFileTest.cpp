#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <random>
#include <thread>

#include "support/TempFolder.h"
#include "json/Log.h"
#include "platform/AtomicFile.h"
#include "platform/DataFolder.h"
#include "platform/Settings.h"

namespace Orvanta::Platform {
namespace {

using Testing::TempFolder;

// Generation n of a file: "<n>:" then a run of one letter whose length depends on n, then ";". Any mix of
// two generations, a cut-off or an empty file fails IsWholeGeneration. Data files are large (a long write
// is a wide window for the kill); settings values are small, as they are in the game.
std::string Generation(int n, size_t step) {
    size_t length = 64 + static_cast<size_t>(n % 7) * step;
    return std::to_string(n) + ":" + std::string(length, static_cast<char>('a' + n % 26)) + ";";
}
constexpr size_t kDataStep = 40'000;
constexpr size_t kSettingsStep = 300;

bool IsWholeGeneration(const std::string& text, size_t step) {
    int n = -1;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    return ec == std::errc() && n >= 0 && text == Generation(n, step);
}

TEST(AtomicFile, ReplacesContentWholeAndLeavesNoTemporary) {
    TempFolder temp;
    const auto path = temp.Path() / "file.txt";
    ASSERT_TRUE(WriteFileAtomically(path, Generation(1, kDataStep)).Ok());
    ASSERT_TRUE(WriteFileAtomically(path, "").Ok());
    EXPECT_EQ(ReadWholeFile(path), "");
    ASSERT_TRUE(WriteFileAtomically(path, Generation(2, kDataStep)).Ok());
    EXPECT_EQ(ReadWholeFile(path), Generation(2, kDataStep));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.Path()), {}), 1);

    FileStatus status = WriteFileAtomically(temp.Path() / "missing-folder" / "x", "x");
    EXPECT_EQ(status.error, FileError::NotFound);
}

// A child process rewrites a settings value and a data file in a loop and is killed at random moments; after
// each kill both files read as one whole generation (or are still absent before the first write).
TEST(AtomicFile, AKilledWriterLeavesTheOldOrTheNewContentNeverATornFile) {
    TempFolder temp;
    const auto settingsFolder = temp.Path() / "settings";
    const auto dataFolder = temp.Path() / "data";
    std::mt19937 random(20261223);
    std::uniform_int_distribution<int> delayMicroseconds(2'000, 12'000);
    int generation = 0;
    int killedMidWrite = 0;

    for (int round = 0; round < 150; ++round) {
        const int first = generation;
        generation += 1'000'000;
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Log::SetConsoleOutput(false);
            Settings settings(settingsFolder);
            DataFolder data(dataFolder);
            for (int n = first;; ++n) {
                settings.SetText("payload", Generation(n, kSettingsStep));
                data.WriteText("res2/local_save.json", Generation(n, kDataStep));
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        if (std::filesystem::exists(dataFolder / "res2" / "local_save.json")) {
            ++killedMidWrite;
        }

        Log::Capture log;
        Settings settings(settingsFolder);
        EXPECT_EQ(log.Count(Log::Level::Error), 0U) << "round " << round;
        if (settings.Has("payload")) {
            EXPECT_TRUE(IsWholeGeneration(settings.GetText("payload"), kSettingsStep)) << "round " << round;
        }
        DataFolder data(dataFolder);
        if (auto text = data.ReadText("res2/local_save.json")) {
            EXPECT_TRUE(IsWholeGeneration(*text, kDataStep))
                << "round " << round << ": " << text->size() << " bytes";
        }
        if (HasFailure()) {
            break;
        }
    }
    // The writer got going in most rounds, so the check above was exercised against real overwrites.
    EXPECT_GT(killedMidWrite, 100);
}

}  // namespace
}  // namespace Orvanta::Platform

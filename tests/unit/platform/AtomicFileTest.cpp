#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <random>
#include <thread>
#include <vector>

#include "json/Log.h"
#include "platform/AtomicFile.h"
#include "platform/DataFolder.h"
#include "platform/Settings.h"
#include "support/TempFolder.h"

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

std::vector<AtomicWriteStep> stepsTaken;

TEST(AtomicFile, SyncsTheBytesBeforeTheRenameAndTheFolderAfterIt) {
    TempFolder temp;
    stepsTaken.clear();
    SetAtomicWriteObserver([](AtomicWriteStep step) { stepsTaken.push_back(step); });
    const FileStatus status = WriteFileAtomically(temp.Path() / "file.txt", "content");
    SetAtomicWriteObserver(nullptr);
    ASSERT_TRUE(status.Ok()) << status.message;
    using enum AtomicWriteStep;
    EXPECT_EQ(stepsTaken, (std::vector<AtomicWriteStep>{Write, SyncFile, Close, Rename, SyncFolder}));
}

TEST(AtomicFile, TheWrittenFileIsReadableByOthersThoughTheTemporaryWasPrivate) {
    TempFolder temp;
    const auto path = temp.Path() / "file.txt";
    ASSERT_TRUE(WriteFileAtomically(path, "x").Ok());
    EXPECT_EQ(std::filesystem::status(path).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read | std::filesystem::perms::others_read);
}

TEST(AtomicFile, OnlyHiddenTemporariesOfTheWriterAreSwept) {
    TempFolder temp;
    const std::vector<std::string> kept{"file.txt.tmp.Ab12Cd", ".file.txt", ".file.txt.tmp.", "file.txt",
                                        ".file.tmp.txt.Ab12Cd"};
    for (const std::string& name : kept) {
        std::ofstream(temp.Path() / name) << "keep";
        EXPECT_FALSE(IsAtomicTemporaryName(name)) << name;
    }
    std::ofstream(temp.Path() / ".file.txt.tmp.Ab12Cd") << "left by a crash";
    EXPECT_TRUE(IsAtomicTemporaryName(".file.txt.tmp.Ab12Cd"));
    RemoveAtomicTemporaries(temp.Path());
    for (const std::string& name : kept) {
        EXPECT_TRUE(std::filesystem::exists(temp.Path() / name)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(temp.Path() / ".file.txt.tmp.Ab12Cd"));
}

// What the writer child tells the parent through a page they share: whether it is inside a data-file write
// (set before the write starts, cleared once it has returned) and how many writes have finished.
struct WriterPhase {
    std::atomic<int> inDataWrite{0};
    std::atomic<long> finishedWrites{0};
};

// Spins until `done` (at most two seconds: a writer that never gets there fails the round's count).
template <class Done>
void WaitFor(Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done() && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
    }
}

// The rounds of the kill test: ORVANTA_ATOMIC_ROUNDS when set (the long run uses 1,000), else 150.
int KillRounds() {
    const char* text = std::getenv("ORVANTA_ATOMIC_ROUNDS");
    int rounds = 0;
    if (text != nullptr && std::from_chars(text, text + std::strlen(text), rounds).ec == std::errc() &&
        rounds > 0) {
        return rounds;
    }
    return 150;
}

// A child process rewrites a settings value and a data file in a loop and is killed at random moments; after
// each kill both files read as one whole generation (or are still absent before the first write). The child
// marks when it is inside a data-file write, so the test knows the kills really landed in the middle of one.
TEST(AtomicFile, AKilledWriterLeavesTheOldOrTheNewContentNeverATornFile) {
    TempFolder temp;
    const auto settingsFolder = temp.Path() / "settings";
    const auto dataFolder = temp.Path() / "data";
    void* page =
        ::mmap(nullptr, sizeof(WriterPhase), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    auto* phase = new (page) WriterPhase();
    std::mt19937 random(20261223);
    std::uniform_int_distribution<int> delayMicroseconds(0, 3'000);
    std::uniform_int_distribution<int> intoWriteMicroseconds(0, 800);
    int generation = 0;
    int killedMidWrite = 0;
    int notStarted = 0;
    int betweenWrites = 0;
    const int rounds = KillRounds();

    for (int round = 0; round < rounds; ++round) {
        const int first = generation;
        generation += 1'000'000;
        phase->inDataWrite = 0;
        phase->finishedWrites = 0;
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Log::SetConsoleOutput(false);
            Settings settings(settingsFolder);
            DataFolder data(dataFolder);
            for (int n = first;; ++n) {
                settings.SetText("payload", Generation(n, kSettingsStep));
                phase->inDataWrite = 1;
                data.WriteText("res2/local_save.json", Generation(n, kDataStep));
                phase->inDataWrite = 0;
                ++phase->finishedWrites;
            }
        }
        // After the first write (an overwrite is what can tear), at a random moment, then at a random point
        // into the next data-file write.
        WaitFor([phase] { return phase->finishedWrites > 0; });
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        WaitFor([phase] { return phase->inDataWrite == 1; });
        std::this_thread::sleep_for(std::chrono::microseconds(intoWriteMicroseconds(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        // Mid-write: inside a write that replaces an earlier generation (the file existed before it).
        if (phase->inDataWrite == 1 && phase->finishedWrites > 0) {
            ++killedMidWrite;
        } else if (phase->finishedWrites == 0) {
            ++notStarted;
        } else {
            ++betweenWrites;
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
    phase->~WriterPhase();
    ::munmap(page, sizeof(WriterPhase));
    std::printf("%d of %d kills landed mid-write (%d before the first write ended, %d between writes)\n",
                killedMidWrite, rounds, notStarted, betweenWrites);
    // Most kills landed inside an overwrite, so the check above was exercised against torn writes.
    EXPECT_GT(killedMidWrite, rounds / 2)
        << killedMidWrite << " of " << rounds << " kills landed mid-write (" << notStarted
        << " before the first write ended, " << betweenWrites << " between writes)";
}

}  // namespace
}  // namespace Orvanta::Platform

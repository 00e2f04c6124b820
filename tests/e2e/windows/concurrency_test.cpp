// Runs on one setup file at once under Windows, where a file that anyone has
// open cannot be replaced: updates that meet take turns however often the
// file is replaced meanwhile, and readers meanwhile are never turned away.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "driver/lock_wait.h"
#include "e2e_support.h"
#include "items/item_table.h"
#include "platform/host.h"
#include "setup/held_setup.h"
#include "setup_builder.h"

namespace tw {
namespace {

constexpr int kWriters = 6;
constexpr int kUpdatesEach = 12;
constexpr int kReaders = 3;
constexpr std::size_t kModemBaudOffset = 476;
constexpr std::size_t kFlagsOffset = 456;

TEST(ConcurrentUpdates, TakeTurnsAndLoseNothingWhileReadersLook) {
    TempDir dir;
    writeHostText(dir.file("SETUP.TW"), bytesOf(SetupBuilder().sealed()));
    ToolOptions options;
    options.directory = dir.path();
    options.timeoutSeconds = 120;
    // Each writer runs the tool again and again, one run at a time, each run
    // adding 1 to a shared counter and switching the writer's own flag on or
    // off; a lost update would show in the counter, a run let in early in
    // the flags or the counter.
    std::mutex failuresGuard;
    std::string failures;
    std::atomic<int> writersLeft = kWriters;
    std::vector<std::thread> threads;
    for (int writer = 0; writer < kWriters; ++writer) {
        threads.emplace_back([&, writer] {
            const std::string flag = kItemTable[17 + writer].name;
            for (int update = 0; update < kUpdatesEach; ++update) {
                const std::string change = (update % 2 == 0 ? "+" : "-") + flag;
                const ToolRun run = runTwtune({"+MODEMBAUD:1", change}, options);
                if (run.status == 0) continue;
                const std::lock_guard<std::mutex> guard(failuresGuard);
                failures += run.out + run.err;
            }
            --writersLeft;
        });
    }
    std::atomic<int> reads = 0;
    for (int reader = 0; reader < kReaders; ++reader) {
        threads.emplace_back([&] {
            while (writersLeft > 0) {
                const ToolRun run = runTwtune({"--get", "MODEMBAUD"}, options);
                ++reads;
                if (run.status == 0) continue;
                const std::lock_guard<std::mutex> guard(failuresGuard);
                failures += run.out + run.err;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, "") << reads << " reads";
    const std::string bytes = readHostFile(dir.file("SETUP.TW"));
    ASSERT_EQ(bytes.size(), kSetupSize);
    SetupImage image;
    std::memcpy(image.bytes, bytes.data(), kSetupSize);
    EXPECT_EQ(image.bytes[kModemBaudOffset] | image.bytes[kModemBaudOffset + 1] << 8,
              kWriters * kUpdatesEach);
    // An even number of switches leaves every flag off.
    EXPECT_EQ(readLe32(image.bytes + kFlagsOffset) & ((1u << kWriters) - 1), 0u);
    EXPECT_EQ(entriesIn(dir.path()), 2);
}

// A run that holds the lock and replaces the file again and again, slowly,
// as a slow save would: runs that wait meanwhile, and runs that start after
// a replacement, get their turn only when it ends, and each reads the file
// it left.  A lock that went with the file replaced would let a run that
// started after a replacement go ahead, and the next replacement would lose
// its update.
TEST(ConcurrentUpdates, WaitingRunsGetTheirTurnHoweverOftenTheFileIsReplaced) {
    constexpr std::uint32_t kReplacements = 3;
    TempDir dir;
    writeHostText(dir.file("SETUP.TW"), bytesOf(SetupBuilder().sealed()));
    struct SlowRun {
        HostServices host;
        HeldSetup held;
    };
    auto slow = std::make_unique<SlowRun>();
    HostPath setup;
    ASSERT_TRUE(slow->host.files.hostPathOf(dir.file("SETUP.TW").c_str(), setup));
    holdSetupFile(slow->host.files, "SETUP.TW", setup, slow->held);
    ASSERT_EQ(lockWithin(slow->host.lock, slow->held, 0), LockResult::Locked);

    ToolOptions options;
    options.directory = dir.path();
    options.timeoutSeconds = 120;
    std::vector<ToolRun> runs(kReplacements + 1);
    std::vector<std::thread> threads;
    const auto startRun = [&](std::size_t index) {
        threads.emplace_back([&, index] { runs[index] = runTwtune({"+MODEMBAUD:1"}, options); });
    };
    startRun(0);
    for (std::uint32_t step = 1; step <= kReplacements; ++step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        const std::string bytes = bytesOf(SetupBuilder().number("MODEMBAUD", 100 * step).sealed());
        Directory& directory = slow->held.directory();
        File made = directory.createNew("SETUP.NEW");
        ASSERT_TRUE(made);
        ASSERT_TRUE(made.write(bytes.data(), bytes.size()).ok);
        ASSERT_TRUE(made.close().ok());
        ASSERT_TRUE(directory.moveFile("SETUP.NEW", "SETUP.TW").ok());
        startRun(step);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    slow.reset();  // the slow run ends, and lets its lock go
    for (std::thread& thread : threads) thread.join();
    for (const ToolRun& run : runs) EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::string bytes = readHostFile(dir.file("SETUP.TW"));
    ASSERT_EQ(bytes.size(), kSetupSize);
    EXPECT_EQ(static_cast<unsigned char>(bytes[kModemBaudOffset]) |
                  static_cast<unsigned char>(bytes[kModemBaudOffset + 1]) << 8,
              static_cast<int>(100 * kReplacements + runs.size()));
}

}  // namespace
}  // namespace tw

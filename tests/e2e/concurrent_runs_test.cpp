// Update runs of the built tool of any host that meet one another on the same
// setup file: they take turns, and one waits only so long.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "driver/lock_wait.h"
#include "e2e_support.h"
#include "items/item_table.h"
#include "platform/host.h"
#include "setup_builder.h"

namespace tw {
namespace {

TEST(UpdateMode, ConcurrentRunsLoseNoUpdate) {
    TempDir dir;
    writeHostText(dir.file("SETUP.TW"), bytesOf(SetupBuilder().sealed()));
    // Twenty runs at once, each switching on a different flag of the shared
    // 32-bit field: a lost update would lose a bit.
    std::vector<std::vector<std::string>> runs;
    for (int index = 0; index < 20; ++index) {
        runs.push_back({std::string("+") + kItemTable[17 + index].name});
    }
    ToolOptions options;
    options.directory = dir.path();
    options.timeoutSeconds = 60;
    for (const int status : runToolsAtOnce(TWTUNE_BINARY, runs, options)) EXPECT_EQ(status, 0);
    const std::string bytes = readHostFile(dir.file("SETUP.TW"));
    ASSERT_EQ(bytes.size(), kSetupSize);
    SetupImage image;
    std::memcpy(image.bytes, bytes.data(), kSetupSize);
    EXPECT_EQ(readLe32(image.bytes + 456), 0x000FFFFFu);
    EXPECT_EQ(entriesIn(dir.path()), 2);
}

TEST(UpdateMode, WaitsBoundedlyForAnotherUpdate) {
    TempDir dir;
    const std::string old = bytesOf(demoSetup());
    writeHostText(dir.file("SETUP.TW"), old);
    // This process holds the update lock as another run would.
    HostServices otherRun;
    HostPath setup;
    ASSERT_TRUE(otherRun.files.hostPathOf(dir.file("SETUP.TW").c_str(), setup));
    HeldSetup held;
    holdSetupFile(otherRun.files, "SETUP.TW", setup, held);
    ASSERT_EQ(lockWithin(otherRun.lock, held, 0), LockResult::Locked);
    ToolOptions options;
    options.directory = dir.path();
    options.environment = {{"TWTUNE_LOCK_WAIT", "1"}};
    const auto start = std::chrono::steady_clock::now();
    ToolRun run = runTwtune({"=RETRYDELAY:1"}, options);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(run.err, kBanner + kLeftUnchanged);
    EXPECT_EQ(run.out, "Setup file SETUP.TW is in use by another update, try again later\a\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readHostFile(dir.file("SETUP.TW")), old);
    EXPECT_EQ(entriesIn(dir.path()), 1);
    // Standard input is read before the wait, so that no run waits for its
    // input holding the lock: a document too large fails before it.
    options.input = std::string((1u << 20) + 1, ' ');
    run = runTwtune({"--import", "-"}, options);
    EXPECT_EQ(run.err,
              "Import file - is larger than a setup file's items can be\n" + kLeftUnchanged);
    EXPECT_EQ(run.status, 1);
}

}  // namespace
}  // namespace tw

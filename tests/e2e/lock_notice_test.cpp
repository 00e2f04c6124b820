// An update run that waits for another one's lock says so on standard error,
// run on the built tool of any host.
#include <gtest/gtest.h>

#include "driver/lock_wait.h"
#include "e2e_support.h"
#include "platform/host.h"
#include "setup_builder.h"

namespace tw {
namespace {

TEST(LockNotice, AWaitBeyondASecondIsSaid) {
    const std::string old = bytesOf(demoSetup());
    const std::string timedOut =
        "Setup file SETUP.TW is in use by another update, try again later\a\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {{"=RetryDelay:1"},
         kBanner +
             "Setup file SETUP.TW is in use by another update; waiting for it, 2 seconds in all "
             "at most\n" +
             kLeftUnchanged},
        {{"--quiet", "=RetryDelay:1"}, kLeftUnchanged},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.arguments[0]);
        TempDir dir;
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
        options.environment = {{"TWTUNE_LOCK_WAIT", "2"}};
        const ToolRun run = runTwtune(test.arguments, options);
        EXPECT_EQ(run.err, test.err);
        EXPECT_EQ(run.out, timedOut);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(readHostFile(dir.file("SETUP.TW")) == old);
        EXPECT_EQ(entriesIn(dir.path()), 1);
    }
}

}  // namespace
}  // namespace tw

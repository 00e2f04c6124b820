/*
 * Checks each value of TWTUNE_LOCK_WAIT twice: as lockWaitSeconds reads it, and as the time a
 * whole run spends on a busy lock before it fails.
 */
#include "driver/lock_wait.h"

#include <gtest/gtest.h>

#include "driver/driver.h"
#include "memory_platform.h"
#include "setup_builder.h"

namespace tw {
namespace {

TEST(LockWait, ComesFromTheEnvironmentOnceAndReachesTheLock) {
    // Text that is not a plain whole number, such as 1.5 or -1, gives 60; a number above 86400 is
    // cut to it.
    struct Case {
        const char* value;  // nullptr: not set
        unsigned long seconds;
    } cases[] = {
        {nullptr, 60}, {"", 60},   {"0", 0},         {"15", 15},
        {"1.5", 60},   {"-1", 60}, {"86400", 86400}, {"99999999999999999999", 86400},
    };
    const SetupImage image = demoSetup();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.value ? test.value : "(not set)");
        MemoryPlatform platform;
        if (test.value != nullptr) platform.environment["TWTUNE_LOCK_WAIT"] = test.value;
        EXPECT_EQ(lockWaitSeconds(platform), test.seconds);
        platform.addFile("SETUP.TW",
                         std::string(reinterpret_cast<const char*>(image.bytes), kSetupSize));
        // Another run keeps the lock: the run waits all it may, if in steps.
        platform.lockAttempt = LockAttempt::Busy;
        const char* argv[] = {"twtune", "=RETRYDELAY:1"};
        EXPECT_EQ(runTwtune(platform, 2, argv), 1);
        // The clock counts milliseconds: a value of 15 must leave it at 15000.
        EXPECT_EQ(platform.clock, test.seconds * 1000);
    }
}

}  // namespace
}  // namespace tw

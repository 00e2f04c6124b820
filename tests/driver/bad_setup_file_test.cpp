// Update runs on a setup file that is cut off or vanishes before it is
// opened: each is refused with its message and exit status 1, and leaves the
// files exactly as they were.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "driver/driver.h"
#include "memory_platform.h"
#include "setup_builder.h"

namespace tw {
namespace {

std::string demoBytes() {
    const SetupImage image = demoSetup();
    return std::string(reinterpret_cast<const char*>(image.bytes), kSetupSize);
}

std::map<std::string, std::string> contentsOf(const MemoryPlatform& platform) {
    std::map<std::string, std::string> contents;
    for (const auto& [path, node] : platform.files) contents[path] = node->bytes;
    return contents;
}

TEST(BadSetupFile, CutOffAtAnyLengthIsRefusedUnchanged) {
    const std::string whole = demoBytes();
    const char* argv[] = {"twtune", "=RETRYDELAY:1"};
    for (std::size_t length = 0; length < kSetupSize; ++length) {
        MemoryPlatform platform;
        platform.addFile("SETUP.TW", whole.substr(0, length));
        const auto before = contentsOf(platform);
        const int status = runTwtune(platform, 2, argv);
        ASSERT_EQ(platform.out, "Reading file SETUP.TW\nInvalid setup file length: SETUP.TW\n")
            << length;
        ASSERT_EQ(status, 1) << length;
        ASSERT_EQ(contentsOf(platform), before) << length;
    }
}

TEST(BadSetupFile, RemovedBeforeItIsLockedIsNotRead) {
    MemoryPlatform files;
    files.addFile("SETUP.TW", demoBytes());
    files.addFile("PARAMS.RSP", "=RETRYDELAY:1\n");
    // The setup file is taken away right after it was opened: as if another
    // program removed it before the run could lock it.
    std::string previous;
    files.beforeCall = [&](const std::string& operation) {
        if (previous == "openExisting") files.files.erase("SETUP.TW");
        previous = operation;
    };
    const char* argv[] = {"twtune", "@PARAMS.RSP"};
    EXPECT_EQ(runTwtune(files, 2, argv), 1);
    EXPECT_EQ(files.out, "Reading file SETUP.TW\nCan't open: SETUP.TW\n");
    EXPECT_EQ(files.files.size(), 1u) << "nothing is written in its place";
    EXPECT_EQ(files.files.count("PARAMS.RSP"), 1u);
}

}  // namespace
}  // namespace tw

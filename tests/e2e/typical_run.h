// The update run that the usage text gives as its example, made through TW:
// each host's tests name the setup directory in TW their own ways.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "e2e_support.h"
#include "setup/save_setup.h"
#include "setup_builder.h"

namespace tw {

// The longest directory that TW may name.
constexpr std::size_t kMaxTwDirectory = 71;

// Runs the example in `runDirectory` with TW set to `tw`, which names the
// directory `setupDirectory` (as the test reaches it) that holds SETUP.TW and
// an older SETUP.BAK.
inline void expectTypicalRunThroughTw(const std::string& runDirectory,
                                      const std::string& setupDirectory, const std::string& tw) {
    ASSERT_LE(tw.size(), kMaxTwDirectory) << "the directory's path is too long for TW";
    const SetupImage old = demoSetup();
    writeHostText(setupDirectory + "/SETUP.TW", bytesOf(old));
    writeHostText(setupDirectory + "/SETUP.BAK", "an older backup");
    const std::string shown = upperCase(tw);
    ToolOptions options;
    options.directory = runDirectory;
    options.environment = {{"TW", tw}};
    ToolRun run = runTwtune({"=LogFile:c:\\tw.log", "+Limited_Answer", "=RetryDelay:10"}, options);
    EXPECT_EQ(run.err, kBanner);
    EXPECT_EQ(run.out, "Reading file " + shown + "\\SETUP.TW\n" +
                           "Updating item(s)...\n"
                           "*         LOGFILE: C:\\TW.LOG\n"
                           "*  LIMITED_ANSWER: On\n"
                           "*      RETRYDELAY: 10\n"
                           "Old setup saved in " +
                           shown + "\\SETUP.BAK\n" + "Writing file " + shown + "\\SETUP.TW\n" +
                           "Done...\n");
    EXPECT_EQ(run.status, 0);
    SetupImage expected = old;
    std::memset(expected.bytes + 11, 0, 70);
    std::memcpy(expected.bytes + 11, "C:\\TW.LOG", 9);
    expected.bytes[457] |= 0x40;
    expected.bytes[1059] = 10;
    sealSetup(expected);
    EXPECT_EQ(readHostFile(setupDirectory + "/SETUP.TW"), bytesOf(expected));
    EXPECT_EQ(readHostFile(setupDirectory + "/SETUP.BAK"), bytesOf(old));
    EXPECT_EQ(entriesIn(setupDirectory), 2);
}

}  // namespace tw

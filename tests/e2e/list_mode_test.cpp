// List mode and the checks made before anything is listed or changed, run on
// the built tool of any host.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "e2e_support.h"
#include "setup_builder.h"

namespace tw {
namespace {

// With no arguments the tool writes its banner and usage to standard error and its prompts and
// listing to standard output, so the two streams are compared apart. The listing is compared whole
// with the golden text, page prompts included.
TEST(ListMode, DemoFileIsListedPageByPage) {
    TempDir dir;
    writeHostText(dir.file("SETUP.TW"), bytesOf(demoSetup()));
    ToolOptions options;
    options.directory = dir.path();
    // The first Enter answers the prompt after the usage, which leaves six for the prompts between
    // pages. With too few, the listing would stop at a prompt, since the end of input counts as
    // declining.
    options.input = std::string(7, '\n');
    ToolRun run = runTwtune({}, options);
    EXPECT_EQ(run.err, kBanner + kUsage);
    EXPECT_EQ(run.out, kUsagePrompt + "Reading file SETUP.TW\n" + golden("demo_listing.txt"));
    EXPECT_EQ(run.status, 0);
}

// Any key but Enter, and the end of input, ends the run at the prompt where it is read, with
// status 0. What was printed up to that prompt therefore tells how many keys were taken as Enter.
TEST(ListMode, DecliningEndsWithStatusZero) {
    TempDir dir;
    writeHostText(dir.file("SETUP.TW"), bytesOf(demoSetup()));
    const std::string listing = golden("demo_listing.txt");
    // "exit...\n" is 8 characters, so this is the offset just past the first page's prompt. The
    // golden text has to hold at least two such prompts, as a failed find would wrap around to 7.
    const std::size_t firstPageEnd = listing.find("exit...\n") + 8;
    const std::string firstPage = listing.substr(0, firstPageEnd);
    // The search starts after the first prompt and so finds the second, while the text is cut from
    // the beginning and holds both pages.
    const std::string twoPages = listing.substr(0, listing.find("exit...\n", firstPageEnd) + 8);
    struct Case {
        const char* what;
        std::string input;
        // Tells the null device from an empty input, which `input` alone can't express.
        bool fromNull;
        std::string out;
    } cases[] = {
        {"the null device as input", "", true, kUsagePrompt},
        {"end of input", "", false, kUsagePrompt},
        {"a letter", "x\n", false, kUsagePrompt},
        {"Ctrl-C as a key", "\x03", false, kUsagePrompt},
        {"carriage return is Enter", "\rq", false,
         kUsagePrompt + "Reading file SETUP.TW\n" + firstPage},
#ifdef _WIN32
        // As DOS's text mode read a line end from a pipe or a file.
        {"CR LF is one key", "\r\n", false, kUsagePrompt + "Reading file SETUP.TW\n" + firstPage},
        {"two CR LF are two keys", "\r\n\r\n", false,
         kUsagePrompt + "Reading file SETUP.TW\n" + twoPages},
#else
        {"CR LF is two keys", "\r\n", false, kUsagePrompt + "Reading file SETUP.TW\n" + twoPages},
#endif
    };
    // One key is read at each prompt. "\rq" shows the first page, then q declines. Off Windows,
    // "\r\n" answers both the usage prompt and the first page's, and the run ends at the second
    // page's prompt for want of input. On Windows the pair is one key, so it ends a page earlier.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        ToolOptions options;
        options.directory = dir.path();
        options.input = test.input;
        options.inputFromNull = test.fromNull;
        ToolRun run = runTwtune({}, options);
        EXPECT_EQ(run.err, kBanner + kUsage);
        EXPECT_EQ(run.out, test.out);
        EXPECT_EQ(run.status, 0);
    }
}

// The setup file lies only below Fido/tw, so a run that ignored TW would not find it. Each value
// of TW differs in case from the names on disk.
TEST(ListMode, SetupFileIsFoundThroughTwInAnyCase) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("Fido/tw"));
    writeHostText(dir.file("Fido/tw/setup.tw"), bytesOf(demoSetup()));
    struct Case {
        std::string tw;
        // Slashes stay as TW gives them, and a backslash joins the file name unless TW already
        // ends in one: "fido/tw\" becomes FIDO/TW\SETUP.TW, without a second backslash.
        std::string shown;  // before it is upper-cased
    } cases[] = {
        {"fido\\tw", "FIDO\\TW\\SETUP.TW"},
        {"fido/tw\\", "FIDO/TW\\SETUP.TW"},
        {dir.path() + "/fido/TW", dir.path() + "/FIDO/TW\\SETUP.TW"},
        {dir.path() + "\\fido\\TW", dir.path() + "\\FIDO\\TW\\SETUP.TW"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.tw);
        ToolOptions options;
        options.directory = dir.path();
        options.input = std::string(7, '\n');
        options.environment = {{"TW", test.tw}};
        ToolRun run = runTwtune({}, options);
        EXPECT_EQ(run.out, kUsagePrompt + "Reading file " + upperCase(test.shown) + "\n" +
                               golden("demo_listing.txt"));
        EXPECT_EQ(run.status, 0);
    }
}

TEST(Checks, DamagedOrMissingFilesFailWithTheirMessage) {
    const std::string sound = bytesOf(demoSetup());
    // Bytes 4 and 6 are altered in copies that are not sealed again, yet the cases below expect
    // the signature and revision messages, not the one about lost integrity.
    std::string badSignature = sound;
    badSignature[4] = 'x';
    std::string badRevision = sound;
    badRevision[6] = 2;
    std::string badData = sound;
    // Flipping a bit changes the byte whatever it held, which storing a fixed value would not
    // ensure. The same flip is made in `damaged` below, so that the checksums can be worked out
    // from an image.
    badData[5000] ^= 1;
    SetupImage damaged = demoSetup();
    damaged.bytes[5000] ^= 1;
    char integrity[128];
    // Each pair is the stored checksum and then, in parentheses, the one computed over the damaged
    // bytes, first for the data and then for the file up to its own checksum. The casts match %lX,
    // which takes an unsigned long. With eight digits for each value the text is 73 characters,
    // well within the buffer.
    std::snprintf(integrity, sizeof integrity,
                  "Setup file integrity lost: %08lXh (%08lXh), %08lXh (%08lXh)\a\n",
                  static_cast<unsigned long>(readLe32(damaged.bytes + kDataCrcOffset)),
                  static_cast<unsigned long>(setupCrc(damaged.bytes + kDataOffset, kDataSize)),
                  static_cast<unsigned long>(readLe32(damaged.bytes + kFileCrcOffset)),
                  static_cast<unsigned long>(setupCrc(damaged.bytes, kFileCrcOffset)));
    struct Case {
        const char* what;
        std::string bytes;  // "<dir>" makes a directory, "<none>" nothing
        std::vector<std::string> arguments;
        std::string out;
        std::string err = {};  // the host's reason after the banner
    } cases[] = {
        {"missing",
         "<none>",
         {"setup.tw"},
         "Can't locate setup file SETUP.TW\a\n",
         "twtune: looked for SETUP.TW, as the first argument names it; name the setup file as "
         "the first argument, or its directory in TW\n"},
        {"empty argument",
         sound,
         {""},
         "Can't locate setup file \a\n",
         "twtune: looked for an empty name, as the first argument names it; name the setup file "
         "as the first argument, or its directory in TW\n"},
        {"directory",
         "<dir>",
         {"setup.tw"},
         "Reading file SETUP.TW\nCan't open: SETUP.TW\n",
         "twtune: setup.tw: Is a directory\n"},
        {"directory in update mode",
         "<dir>",
         {"setup.tw", "=RETRYDELAY:1"},
         "Reading file SETUP.TW\nCan't open: SETUP.TW\n",
         "twtune: setup.tw: Is a directory\n"},
        {"short",
         sound.substr(0, 14698),
         {"=RETRYDELAY:1"},
         "Reading file SETUP.TW\nInvalid setup file length: SETUP.TW\n"},
        {"long",
         sound + "x",
         {"setup.tw"},
         "Reading file SETUP.TW\nInvalid setup file length: SETUP.TW\n"},
        {"signature",
         badSignature,
         {"setup.tw"},
         "Reading file SETUP.TW\nInvalid setup file signature\a\n"},
        {"revision",
         badRevision,
         {"setup.tw"},
         "Reading file SETUP.TW\nInvalid setup file revision\a\n"},
        {"data byte", badData, {"setup.tw"}, std::string("Reading file SETUP.TW\n") + integrity},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        TempDir dir;
        // The two markers have to be told apart before anything is written, or their text would
        // become the content of a setup file. Each case has a directory of its own, because the
        // same name is a file in one and a directory in another.
        if (test.bytes == "<dir>") {
            ASSERT_TRUE(std::filesystem::create_directory(dir.file("setup.tw")));
        } else if (test.bytes != "<none>") {
            writeHostText(dir.file("setup.tw"), test.bytes);
        }
        // Each is an update run (of no parameters where none is given),
        // which says that it left the file it found as it was.
        const bool found = test.bytes != "<none>" && !test.arguments[0].empty();
        // The empty argument fails without the closing line even though a sound file is there,
        // because the argument names none.
        expectRefused(dir.path(), test.arguments, test.out, {},
                      test.err + (found ? kLeftUnchanged : ""));
    }
}

}  // namespace
}  // namespace tw

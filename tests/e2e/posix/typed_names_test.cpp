// Names typed in a case that several directory entries answer to, on a file
// system that tells them apart: the entry spelled exactly as typed is the
// one meant; without one, the run is refused and names them.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e_support.h"
#include "setup_builder.h"

namespace tw {
namespace {

// Each case builds its own directory, runs the tool once and then checks output, status and the
// bytes of each setup file. The file system must tell case apart: on one that does not,
// two/setup.tw and two/SETUP.TW would be a single file and the cases would lose their meaning.
TEST(TypedNames, ExactSpellingWinsAndNoneIsRefused) {
    const std::string old = bytesOf(demoSetup());
    const std::string updated = "Updating item(s)...\n*      RETRYDELAY: 99\n";
    const std::string refusal = "; type the name as one of them is spelled\a\n";
    struct Case {
        const char* what;
        std::vector<std::string> setupFiles;
        const char* tw;  // nullptr: TW not set
        std::vector<std::string> arguments;
        std::string out;
        // An empty string also marks a case whose run must be refused: it makes the checks below
        // expect status 1, no altered setup file and no backup.
        std::string changed;  // the setup file that the run changes, if any
    } cases[] = {
        {"typed in lower case",
         {"two/setup.tw", "two/SETUP.TW"},
         nullptr,
         {"two/setup.tw", "=RetryDelay:99"},
         "Reading file TWO/SETUP.TW\n" + updated +
             "Old setup saved in TWO/SETUP.BAK\nWriting file TWO/SETUP.TW\nDone...\n",
         "two/setup.tw"},
        {"typed in upper case",
         {"two/setup.tw", "two/SETUP.TW"},
         nullptr,
         {"two/SETUP.TW", "=RetryDelay:99"},
         "Reading file TWO/SETUP.TW\n" + updated +
             "Old setup saved in TWO/SETUP.BAK\nWriting file TWO/SETUP.TW\nDone...\n",
         "two/SETUP.TW"},
        {"neither spelled as typed",
         {"two/setup.tw", "two/Setup.tw"},
         nullptr,
         {"two/SETUP.TW", "=RetryDelay:99"},
         "Several files answer to TWO/SETUP.TW: Setup.tw, setup.tw" + refusal,
         ""},
        {"TW spelled as one directory",
         {"tw/SETUP.TW", "TW/SETUP.TW"},
         "tw",
         {"=RetryDelay:99"},
         "Reading file TW\\SETUP.TW\n" + updated +
             "Old setup saved in TW\\SETUP.BAK\nWriting file TW\\SETUP.TW\nDone...\n",
         "tw/SETUP.TW"},
        {"TW spelled as neither",
         {"tw/SETUP.TW", "TW/SETUP.TW"},
         "Tw",
         {"=RetryDelay:99"},
         "Several files answer to TW\\SETUP.TW: TW, tw" + refusal,
         ""},
        {"response file spelled as one",
         {"SETUP.TW"},
         nullptr,
         {"@list.rsp"},
         "Reading file SETUP.TW\nUpdating item(s)...\nReading response file LIST.RSP\n"
         "*      RETRYDELAY: 99\nClosing response file\n"
         "Old setup saved in SETUP.BAK\nWriting file SETUP.TW\nDone...\n",
         "SETUP.TW"},
        {"response file spelled as neither",
         {"SETUP.TW"},
         nullptr,
         {"@List.rsp"},
         "Reading file SETUP.TW\nUpdating item(s)...\n"
         "Several files answer to LIST.RSP: LIST.RSP, list.rsp" +
             refusal,
         ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        TempDir dir;
        for (const std::string& name : test.setupFiles) {
            // A name without a directory, such as SETUP.TW, has the temporary directory itself as
            // its parent; it exists already, which create_directories does not treat as an error.
            std::filesystem::create_directories(
                std::filesystem::path(dir.file(name)).parent_path());
            writeHostText(dir.file(name), old);
        }
        // Both response files are there in each case, with different values, so a 99 at the end
        // shows that list.rsp was read and a 98 would show that LIST.RSP was.
        writeHostText(dir.file("list.rsp"), "=RETRYDELAY:99\n");
        writeHostText(dir.file("LIST.RSP"), "=RETRYDELAY:98\n");
        ToolOptions options;
        options.directory = dir.path();
        if (test.tw != nullptr) options.environment = {{"TW", test.tw}};
        const ToolRun run = runTwtune(test.arguments, options);
        // Messages give the path in upper case, so the first two cases expect the same text. Only
        // the file contents checked further down tell which of the two files was updated.
        EXPECT_EQ(run.out, test.out);
        // A run refused once it has found its setup file says it left it so.
        const bool refusedWhenFound = test.changed.empty() && test.out.starts_with("Reading file");
        EXPECT_EQ(run.err, kBanner + (refusedWhenFound ? kLeftUnchanged : ""));
        EXPECT_EQ(run.status, test.changed.empty() ? 1 : 0);
        for (const std::string& name : test.setupFiles) {
            SCOPED_TRACE(name);
            const std::string bytes = readHostFile(dir.file(name));
            // All setup files start with the same bytes, so a file that still equals old was not
            // the one updated.
            if (name != test.changed) {
                EXPECT_EQ(bytes, old);
                continue;
            }
            // The size is asserted before the indexing below, which would be undefined on a
            // shorter file. A failed assertion leaves the whole test, so later cases do not run.
            ASSERT_EQ(bytes.size(), old.size());
            EXPECT_EQ(bytes[1059], 99);
            // The backup is spelled as the setup file is: two files that
            // differ only in case never share one.
            const auto path = std::filesystem::path(dir.file(name));
            // Only the file name decides, not its directory: tw/SETUP.TW expects tw/SETUP.BAK.
            const bool lower = path.filename() == "setup.tw";
            const auto backup = path.parent_path() / (lower ? "setup.bak" : "SETUP.BAK");
            EXPECT_EQ(readHostFile(backup.string()), old);
        }
        if (test.changed.empty()) {
            // The walk is recursive because a backup would lie beside its setup file, in two, tw
            // or TW, and not at the top.
            for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
                EXPECT_NE(entry.path().extension(), ".BAK") << "a refused run kept a backup";
                EXPECT_NE(entry.path().extension(), ".bak") << "a refused run kept a backup";
            }
        }
    }
}

}  // namespace
}  // namespace tw

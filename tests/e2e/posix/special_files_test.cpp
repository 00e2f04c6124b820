// Setup paths that name no regular file on a POSIX host (a FIFO, a device, a
// directory, a dangling link): refused at once, nothing changed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "e2e_support.h"
#include "setup_builder.h"

namespace tw {
namespace {

TEST(SpecialFiles, SetupPathsThatAreNoRegularFileAreRefused) {
    TempDir dir;
    writeHostText(dir.file("SETUP.TW"), bytesOf(demoSetup()));
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    std::filesystem::create_directory(dir.file("sub"));
    std::filesystem::create_symlink("nowhere", dir.file("dangling"));
    struct Case {
        const char* path;
        std::string out;
        std::string err = {};  // the host's reason after the banner, where it has one
    } cases[] = {
        // Opening a FIFO would wait for a writer: it is refused instead.
        {"fifo", "Reading file FIFO\nCan't open: FIFO\n"},
        {"/dev/zero", "Reading file /DEV/ZERO\nCan't open: /DEV/ZERO\n"},
        {"/dev/null", "Reading file /DEV/NULL\nCan't open: /DEV/NULL\n"},
        {"sub", "Reading file SUB\nCan't open: SUB\n", "twtune: sub: Is a directory\n"},
        {"dangling", "Can't locate setup file DANGLING\a\n",
         "twtune: looked for dangling, as the first argument names it; name the setup file as "
         "the first argument, or its directory in TW\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.path);
        const std::string unchanged =
            "twtune: setup file " + upperCase(test.path) + " and its backup were left unchanged\n";
        const bool found = std::string(test.path) != "dangling";
        expectRefused(dir.path(), {test.path, "=RETRYDELAY:1"}, test.out, {},
                      test.err + (found ? unchanged : ""));
    }
}

}  // namespace
}  // namespace tw

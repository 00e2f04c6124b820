/*
 * Checks the single stream of parameters that ParameterSource makes from command-line arguments
 * and the lines of response files named with "@". Files live in a MemoryPlatform, which also
 * collects the messages printed. A helper calls nextParameter until it returns null or a Failure
 * is thrown, and hands back parameters, output and failure text together for comparison.
 */
#include "params/parameter_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_platform.h"
#include "shared/fail.h"

namespace tw {
namespace {

using namespace std::string_literals;

struct Taken {
    std::vector<std::string> parameters;
    std::string out;
    std::string failure;
};

// Takes every parameter of argv (after the program name) from argument 1 on.
Taken takeAll(MemoryPlatform& platform, std::vector<std::string> arguments) {
    std::vector<const char*> argv{"twtune"};
    // These pointers refer to the strings in arguments, which is a by-value copy that outlives the
    // source.
    for (const auto& argument : arguments) argv.push_back(argument.c_str());
    Taken taken;
    try {
        ParameterSource source(platform, platform, static_cast<int>(argv.size()), argv.data(), 1);
        while (char* parameter = source.nextParameter()) taken.parameters.push_back(parameter);
    } catch (const Failure& failure) {
        taken.failure = failure.message;
    }
    // Read after the try block, so the output is kept when a failure ended the run too.
    taken.out = platform.out;
    return taken;
}

TEST(ParameterSource, ArgumentsAndResponseFilesInOrder) {
    MemoryPlatform platform;
    // The s suffix at the end of the literal keeps its full length; as a plain C string the file
    // would stop at the NUL inside it.
    platform.addFile("LIST.RSP",
                     "=LOGFILE:C:\\TW\\NEW.LOG\r\n"
                     "; a comment\n"
                     "\n"
                     "   \t+LIMITED_ANSWER  \n"
                     "  ;another comment\n"
                     "=\"QUOTED VALUE\"\n"
                     " =CUT:AT NUL\0REST\n"
                     "-RETRYDELAY:1"s);  // the last line needs no line end
    platform.addFile("EMPTY.RSP", "; only comments\r\n\r\n   \n");
    Taken taken = takeAll(platform, {"=A:1", "@list.rsp", "@Empty.Rsp", std::string(90, 'B')});
    EXPECT_EQ(taken.failure, "");
    // Blanks before a parameter are dropped but those after it stay, and a NUL cuts its line. The
    // argument of 90 characters is cut to 80, with no second piece for the rest.
    EXPECT_EQ(taken.parameters,
              (std::vector<std::string>{"=A:1", "=LOGFILE:C:\\TW\\NEW.LOG", "+LIMITED_ANSWER  ",
                                        "=\"QUOTED VALUE\"", "=CUT:AT NUL", "-RETRYDELAY:1",
                                        std::string(80, 'B')}));
    EXPECT_EQ(taken.out,
              "Reading response file LIST.RSP\nClosing response file\n"
              "Reading response file EMPTY.RSP\nClosing response file\n");
}

TEST(ParameterSource, LongLinesComeInPiecesAndCtrlZEndsTheFile) {
    MemoryPlatform platform;
    // The first line has 100 characters. It comes as a piece of 79, "=" and 78 letters, and then
    // the other 21 as a parameter of their own, without a leading "=".
    platform.addFile("LONG.RSP", "=" + std::string(99, 'L') + "\n=AFTER\x1A=NEVER\n");
    Taken taken = takeAll(platform, {"@LONG.RSP"});
    EXPECT_EQ(taken.parameters, (std::vector<std::string>{"=" + std::string(78, 'L'),
                                                          std::string(21, 'L'), "=AFTER"}));
}

TEST(ParameterSource, FailuresHaveTheirMessages) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        const char* failing;
        std::string message;
    } cases[] = {
        {"missing file", {"=A", "@nofile.rsp"}, "", "Can't open response file NOFILE.RSP\a\n"},
        {"empty name", {"@"}, "", "Can't open response file \a\n"},
        {"directory", {"@DIR"}, "", "Can't open response file DIR\a\n"},
        // A long name is taken whole, and named whole.
        {"long name",
         {"@" + std::string(200, 'n')},
         "",
         "Can't open response file " + std::string(200, 'N') + "\a\n"},
        {"nested", {"@NEST.RSP"}, "", "Nesting response files are not allowed\a\n"},
        {"read error", {"@GOOD.RSP"}, "readFile", "Can't read response file\a\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Each case gets a fresh platform, so neither output nor a forced failure carries over to
        // the next.
        MemoryPlatform platform;
        platform.addDirectory("DIR");
        // The blanks before "@" do not hide the nesting. OTHER.RSP does not exist, yet the message
        // is about nesting, so that check comes before any attempt to open the file.
        platform.addFile("NEST.RSP", "=A:1\n  @OTHER.RSP\n");
        platform.addFile("GOOD.RSP", "=A:1\n");
        // Only the read error case names an operation to fail, and its file does exist; the other
        // cases fail through their arguments.
        platform.failing = test.failing;
        EXPECT_EQ(takeAll(platform, test.arguments).failure, test.message);
    }
}

}  // namespace
}  // namespace tw

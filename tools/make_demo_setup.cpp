// Writes the demo setup file to the path given as its one argument.  It takes
// nothing that looks like an option, so that "--help" names no file to write;
// a path that begins with "-" can be given as "./-name".
#include <cstdio>
#include <cstring>

#include "setup_builder.h"

namespace {

constexpr char kUsage[] =
    "usage: make_demo_setup PATH\n"
    "Writes a demo setup file (a mailer under C:\\TW) to PATH.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-' || argv[1][0] == '\0') {
        std::fputs(kUsage, stderr);
        return 2;
    }
    tw::SetupImage image = tw::demoSetup();
    if (!tw::writeHostFile(argv[1], image.bytes, sizeof image.bytes)) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}

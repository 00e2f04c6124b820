// Writes the demo setup file to the path given as its one argument.
#include <cstdio>

#include "setup_builder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_setup PATH\n");
        return 2;
    }
    tw::SetupImage image = tw::demoSetup();
    if (!tw::writeHostFile(argv[1], image.bytes, sizeof image.bytes)) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}

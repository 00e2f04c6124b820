#include "driver/driver.h"
#include "platform/posix_platform.h"

int main(int argc, char** argv) {
    tw::PosixPlatform platform;
    return tw::runTwtune(platform, argc, argv);
}

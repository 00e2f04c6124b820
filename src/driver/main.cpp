#include "driver/driver.h"
#include "platform/host_platform.h"

int main(int argc, char** argv) {
    tw::HostPlatform platform;
    return tw::runTwtune(platform, argc, argv);
}

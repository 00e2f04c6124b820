#include <cstdlib>

#include "driver/driver.h"
#include "platform/host.h"
#include "shared/buffered_console.h"

namespace {

// The environment of this process, as the C library keeps it.
class ProcessEnvironment final : public tw::Environment {
  public:
    const char* getEnv(const char* name) override { return std::getenv(name); }
};

}  // namespace

int main(int argc, char** argv) {
    // Static storage starts out zero without a pass over its bytes, which a
    // run started once per setting would otherwise make.
    static tw::SetupImage image;
    tw::HostServices services;
    tw::BufferedConsole console(services.streams);
#ifdef _WIN32
    // Windows keeps the command line and the environment in Unicode.
    services.takeArguments(argc, argv);
    tw::Environment& environment = services.environment;
#else
    ProcessEnvironment environment;
#endif
    tw::Host host{console, services.terminal, environment, services.files, services.lock};
    return tw::runTwtune(host, image, argc, argv);
}

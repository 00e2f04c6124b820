#include "driver/driver.h"
#include "platform/host.h"
#include "shared/buffered_console.h"

namespace {

// Every argument in UTF-8, where the host keeps the command line in Unicode:
// the parameter source takes a parameter's text into code page 437 itself,
// so that a character the code page lacks is told of, not replaced unseen.
bool everyArgument(const char* const*, int) {
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Static storage starts out zero without a pass over its bytes, which a
    // run started once per setting would otherwise make.
    static tw::SetupImage image;
    tw::HostServices services;
    // The command line as the user typed it, where the host keeps it apart.
    char** const given = argv;
    services.takeArguments(argc, argv, everyArgument);
    tw::BufferedConsole console(services.streams);
    tw::Host host{console,       services.terminal,      services.environment, services.files,
                  services.lock, services.interruptions, argv != given};
    return tw::runTwtune(host, image, argc, argv);
}

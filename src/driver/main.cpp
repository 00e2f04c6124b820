#include "driver/driver.h"
#include "driver/options.h"
#include "platform/host.h"
#include "shared/buffered_console.h"

int main(int argc, char** argv) {
    // Static storage starts out zero without a pass over its bytes, which a
    // run started once per setting would otherwise make.
    static tw::SetupImage image;
    tw::HostServices services;
    // The command line as the user typed it, where the host keeps it apart.
    services.takeArguments(argc, argv, tw::argumentNamesFile);
    tw::BufferedConsole console(services.streams);
    tw::Host host{console,        services.terminal, services.environment,
                  services.files, services.lock,     services.interruptions};
    return tw::runTwtune(host, image, argc, argv);
}

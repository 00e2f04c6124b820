#include "driver/driver.h"

#include <cstring>
#include <memory>

#include "driver/lock_wait.h"
#include "driver/options.h"
#include "driver/usage.h"
#include "items/item_listing.h"
#include "items/item_values.h"
#include "params/apply_parameter.h"
#include "params/parameter_source.h"
#include "setup/field_changes.h"
#include "setup/load_setup.h"
#include "setup/save_setup.h"
#include "shared/buffered_console.h"
#include "shared/fail.h"
#include "shared/print.h"
#include "shared/text.h"
#include "shared/typed_names.h"

namespace tw {
namespace {

constexpr char kDefaultSetupName[] = "SETUP.TW";
constexpr std::size_t kMaxArgumentPath = 79;
constexpr std::size_t kMaxTwDirectory = 71;

// What one run works on: the host's roles, the console its progress goes to
// (quiet or not), and the setup image, which lives from loading to saving.
struct Run {
    Host& host;
    Console& console;
    SetupImage& image;
    // The image as it was read, kept for --if-changed only.
    std::unique_ptr<SetupImage> loaded;
};

bool isControlCharacter(char first) {
    return first != '\0' && std::strchr("@=+-", first) != nullptr;
}

// A name is never cut to fit: the part that fits may name another file.
void requireFits(const char* what, const char* name, std::size_t limit) {
    if (std::strlen(name) <= limit) return;
    fail("%s is longer than %lu characters: %.*s...\a\n", what, static_cast<unsigned long>(limit),
         static_cast<int>(limit), name);
}

void locateDefaultSetup(Environment& environment, PathText& path) {
    path[0] = '\0';
    if (const char* directory = environment.getEnv("TW")) {
        requireFits("The TW directory", directory, kMaxTwDirectory);
        copyCut(path, directory, kMaxTwDirectory);
        std::size_t length = std::strlen(path);
        // Only a backslash at the end counts as a separator here.
        if (length != 0 && path[length - 1] != '\\') std::strcat(path, "\\");
    }
    std::strcat(path, kDefaultSetupName);
}

// Puts a path as the user gave it in upper case, after settling which file
// it means where several differ from it only in case.
void settleTypedPath(FileSystem& files, PathText& path) {
    PathText typed;
    std::memcpy(typed, path, sizeof typed);
    toUpperAscii(path);
    settleTypedName(files, typed, path);
}

// Applies every parameter to the image, echoing each item's new value and
// then telling its warnings.
void updateItems(Run& run, ParameterSource& source) {
    run.console.writeOut("Updating item(s)...\n");
    ParameterOutcome outcome;
    while (char* parameter = source.nextParameter()) {
        toUpperAscii(parameter);
        applyParameter(run.image, parameter, outcome);
        tellOutcome(run.console, run.image, outcome);
    }
}

int listMode(Run& run, int argc, const char* const* argv) {
    if (!showUsage(run.console, run.host.terminal)) return 0;
    PathText path;
    settleSetupPath(run.host.files, run.host.environment, argc, argv, path);
    HostPath host;
    requireSetupFile(run.host.files, path, host);
    loadSetup(run.console, run.host.files, run.image, path, host);
    verifySetup(run.image);
    listItems(run.console, run.host.terminal, run.image);
    return 0;
}

// The update run; a dry run makes every check and echo of it but takes no
// lock and writes nothing.
int updateMode(Run& run, const Command& command, int argc, const char* const* argv) {
    FileSystem& files = run.host.files;
    const bool dryRun = command.option == Option::DryRun;
    PathText path;
    settleSetupPath(files, run.host.environment, argc, argv, path);
    HostPath host;
    requireSetupFile(files, path, host);
    ParameterSource source(run.console, files, argc, argv,
                           dryRun ? command.firstOptionArgument : command.firstParameter);
    source.readStandardInputAhead();
    // Update runs on one file take turns from before reading to after
    // writing.  A dry run waits its turn too, so that it sees no other run's
    // save half done.
    const LockResult lock = waitForUpdateLock(run.console, run.host.environment, run.host.lock,
                                              host, path, command.quiet);
    if (lock == LockResult::TimedOut) {
        fail("Setup file %s is in use by another update, try again later\a\n", path);
    }
    loadSetup(run.console, files, run.image, path, host);
    verifySetup(run.image);
    if (command.ifChanged) run.loaded = std::make_unique<SetupImage>(run.image);
    recordChangesFrom(run.image);
    updateItems(run, source);
    SetupPaths paths = setupPaths(files, path, host);
    if (dryRun) {
        checkBackupPath(files, paths);
        run.console.writeOut("Dry run: nothing was written\n");
        return 0;
    }
    // The backup then keeps the last real change, not a copy of this file.
    if (run.loaded && sameItemValues(*run.loaded, run.image)) {
        printOut(run.console, "No item changed: %s was neither backed up nor written\n", path);
        return 0;
    }
    Backup backup;
    backupSetup(run.console, files, paths, lock == LockResult::Locked, backup);
    saveSetup(run.console, files, run.image, paths, lock == LockResult::Locked, backup);
    run.console.writeOut("Done...\n");
    return 0;
}

int run(Host& host, SetupImage& image, int argc, const char* const* argv, bool& reading) {
    Console& console = host.console;
    const Command command = parseCommand(argc, argv);
    reading = command.option != Option::None && command.option != Option::DryRun;
    QuietConsole quiet(console);
    Run state{host, command.quiet ? static_cast<Console&>(quiet) : console, image, nullptr};
    switch (command.option) {
        case Option::None:
            if (!command.quiet) showBanner(console);
            if (argc < 2) return listMode(state, argc, argv);
            return updateMode(state, command, argc, argv);
        case Option::DryRun:
            return updateMode(state, command, argc, argv);
        default:
            return runReadingOption(host, command, argc, argv, state.image);
    }
}

}  // namespace

int firstParameterIndex(int argc, const char* const* argv) {
    return argc < 2 || isControlCharacter(argv[1][0]) ? 1 : 2;
}

int settleSetupPath(FileSystem& files, Environment& environment, int argc, const char* const* argv,
                    PathText& path) {
    const int firstParameter = firstParameterIndex(argc, argv);
    if (firstParameter == 1) {
        locateDefaultSetup(environment, path);
        settleTypedPath(files, path);
    } else {
        settleNamedPath(files, argv[1], path);
    }
    return firstParameter;
}

void settleNamedPath(FileSystem& files, const char* argument, PathText& path) {
    requireFits("The file name", argument, kMaxArgumentPath);
    copyCut(path, argument, kMaxArgumentPath);
    settleTypedPath(files, path);
}

void requireSetupFile(FileSystem& files, const char* path, HostPath& host) {
    const Status named = files.hostPathOf(path, host);
    const FileKind kind = named ? files.kindOf(host) : FileKind::Missing;
    if (exists(kind)) return;
    // What cannot be looked at (a loop of links, a directory not to be
    // searched) is not simply missing: the host says why.
    if (kind == FileKind::Unknown) {
        const Status opened = files.openExisting(host).failure();
        if (!opened) failBecause(files, host, opened, "Can't locate setup file %s\a\n", path);
    }
    fail("Can't locate setup file %s\a\n", path);
}

int runTwtune(Host& host, SetupImage& image, int argc, const char* const* argv) {
    int status = 1;
    bool reading = false;  // an option that only reads, whose output is all it does
    try {
        status = run(host, image, argc, argv, reading);
    } catch (const Failure& failure) {
        // A failure is said even in a quiet run, with the host's reason after
        // it where there is one.
        host.console.writeOut(failure.message);
        if (failure.cause[0] != '\0') host.console.writeErr(failure.cause);
    }
    host.console.flush();
    const Status output = host.console.outputStatus();
    if (!output) {
        // What a reading option printed is its whole result: without it the
        // run has failed.  An update run's status still tells what became of
        // the setup file; only its report is gone.
        char reason[256];
        host.files.describe(output, reason, sizeof reason);
        printErr(host.console, "twtune: %s: %s\n",
                 reading ? "write error" : "the report on standard output was lost", reason);
        if (reading) status = 1;
    }
    return status;
}

}  // namespace tw

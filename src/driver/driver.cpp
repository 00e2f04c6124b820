#include "driver/driver.h"

#include <cstring>

#include "driver/lock_wait.h"
#include "driver/options.h"
#include "driver/usage.h"
#include "items/item_listing.h"
#include "items/item_values.h"
#include "params/apply_parameter.h"
#include "params/parameter_source.h"
#include "platform/console.h"
#include "platform/typed_names.h"
#include "setup/field_changes.h"
#include "setup/load_setup.h"
#include "setup/save_setup.h"
#include "shared/fail.h"
#include "shared/text.h"

namespace tw {
namespace {

constexpr char kDefaultSetupName[] = "SETUP.TW";
constexpr std::size_t kMaxArgumentPath = 79;
constexpr std::size_t kMaxTwDirectory = 71;

bool isControlCharacter(char first) {
    return first != '\0' && std::strchr("@=+-", first) != nullptr;
}

void locateDefaultSetup(Platform& platform, PathText& path) {
    path[0] = '\0';
    if (const char* directory = platform.getEnv("TW")) {
        copyCut(path, directory, kMaxTwDirectory);
        std::size_t length = std::strlen(path);
        // Only a backslash at the end counts as a separator here.
        if (length != 0 && path[length - 1] != '\\') std::strcat(path, "\\");
    }
    std::strcat(path, kDefaultSetupName);
}

// Puts a path as the user gave it in upper case, after settling which file
// it means where several differ from it only in case.
void settleTypedPath(Platform& platform, PathText& path) {
    PathText typed;
    std::memcpy(typed, path, sizeof typed);
    toUpperAscii(path);
    settleTypedName(platform, typed, path);
}

// Static storage starts out zero without a pass over its 14,699 bytes, which
// a run started once per setting would otherwise make; loadSetup fills the
// whole image before anything reads it.
SetupImage gImage;

void updateItems(Platform& platform, SetupImage& image, int argc, const char* const* argv,
                 int firstParameter) {
    platform.writeOut("Updating item(s)...\n");
    ParameterSource source(platform, argc, argv, firstParameter);
    while (char* parameter = source.nextParameter()) {
        toUpperAscii(parameter);
        applyParameter(platform, image, parameter);
    }
}

int listMode(Platform& platform, int argc, const char* const* argv) {
    if (!showUsage(platform)) return 0;
    PathText path;
    settleSetupPath(platform, argc, argv, path);
    requireSetupFile(platform, path);
    loadSetup(platform, gImage, path);
    verifySetup(gImage);
    listItems(platform, gImage);
    return 0;
}

// The setup image as it was read, kept for --if-changed.
SetupImage gLoaded;

// The update run; a dry run makes every check and echo of it but takes no
// lock and writes nothing.
int updateMode(Platform& platform, const Command& command, int argc, const char* const* argv) {
    const bool dryRun = command.option == Option::DryRun;
    PathText path;
    settleSetupPath(platform, argc, argv, path);
    requireSetupFile(platform, path);
    // Update runs on one file take turns from before reading to after writing.
    LockResult lock = LockResult::NoFile;
    if (!dryRun) lock = waitForUpdateLock(platform, path, command.quiet);
    if (lock == LockResult::TimedOut) {
        fail("Setup file %s is in use by another update, try again later\a\n", path);
    }
    loadSetup(platform, gImage, path);
    verifySetup(gImage);
    if (command.ifChanged) gLoaded = gImage;
    recordChangesFrom(gImage);
    updateItems(platform, gImage, argc, argv,
                dryRun ? command.firstOptionArgument : command.firstParameter);
    if (dryRun) {
        BackupPathText backupPath;
        makeBackupPath(path, backupPath);
        checkBackupPath(platform, path, backupPath);
        platform.writeOut("Dry run: nothing was written\n");
        return 0;
    }
    // The backup then keeps the last real change, not a copy of this file.
    if (command.ifChanged && sameItemValues(gLoaded, gImage)) {
        printOut(platform, "No item changed: %s was neither backed up nor written\n", path);
        return 0;
    }
    HostPathText setupFile;
    backupSetup(platform, path, lock == LockResult::Locked, setupFile);
    saveSetup(platform, gImage, path, lock == LockResult::Locked, setupFile);
    platform.writeOut("Done...\n");
    return 0;
}

int run(Platform& platform, int argc, const char* const* argv) {
    const Command command = parseCommand(argc, argv);
    platform.setQuiet(command.quiet);
    switch (command.option) {
        case Option::None:
            if (!command.quiet) showBanner(platform);
            if (argc < 2) return listMode(platform, argc, argv);
            return updateMode(platform, command, argc, argv);
        case Option::DryRun:
            return updateMode(platform, command, argc, argv);
        default:
            return runReadingOption(platform, command, argc, argv, gImage);
    }
}

}  // namespace

int firstParameterIndex(int argc, const char* const* argv) {
    return argc < 2 || isControlCharacter(argv[1][0]) ? 1 : 2;
}

int settleSetupPath(Platform& platform, int argc, const char* const* argv, PathText& path) {
    const int firstParameter = firstParameterIndex(argc, argv);
    if (firstParameter == 1) {
        locateDefaultSetup(platform, path);
        settleTypedPath(platform, path);
    } else {
        settleNamedPath(platform, argv[1], path);
    }
    return firstParameter;
}

void settleNamedPath(Platform& platform, const char* argument, PathText& path) {
    copyCut(path, argument, kMaxArgumentPath);
    settleTypedPath(platform, path);
}

void requireSetupFile(Platform& platform, const char* path) {
    if (!platform.pathExists(path)) fail("Can't locate setup file %s\a\n", path);
}

int runTwtune(Platform& platform, int argc, const char* const* argv) {
    int status = 1;
    try {
        status = run(platform, argc, argv);
    } catch (const Failure& failure) {
        platform.setQuiet(false);  // a failure is said even in a quiet run
        platform.writeOut(failure.message);
    }
    platform.flushOutput();
    return status;
}

}  // namespace tw

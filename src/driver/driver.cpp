#include "driver/driver.h"

#include <cstring>

#include "driver/usage.h"
#include "items/item_table.h"
#include "params/apply_parameter.h"
#include "params/parameter_source.h"
#include "platform/console.h"
#include "platform/typed_names.h"
#include "setup/save_setup.h"
#include "setup/setup_image.h"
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

// The setup path as the user gave it, before it is put in upper case.
int typedSetupPath(Platform& platform, int argc, const char* const* argv, PathText& path) {
    if (argc < 2 || isControlCharacter(argv[1][0])) {
        locateDefaultSetup(platform, path);
        return 1;
    }
    copyCut(path, argv[1], kMaxArgumentPath);
    return 2;
}

void updateItems(Platform& platform, SetupImage& image, int argc, const char* const* argv,
                 int firstParameter) {
    platform.writeOut("Updating item(s)...\n");
    ParameterSource source(platform, argc, argv, firstParameter);
    while (char* parameter = source.nextParameter()) {
        toUpperAscii(parameter);
        applyParameter(platform, image, parameter);
    }
}

int run(Platform& platform, int argc, const char* const* argv) {
    showBanner(platform);
    const bool listMode = argc < 2;
    if (listMode && !showUsage(platform)) return 0;
    PathText typedPath;
    int firstParameter = typedSetupPath(platform, argc, argv, typedPath);
    PathText path;
    std::memcpy(path, typedPath, sizeof path);
    toUpperAscii(path);
    settleTypedName(platform, typedPath, path);
    if (!platform.pathExists(path)) fail("Can't locate setup file %s\a\n", path);
    // Static storage starts out zero without a pass over its 14,699 bytes,
    // which a run started once per setting would otherwise make; loadSetup
    // fills the whole image before anything reads it.
    static SetupImage image;
    if (listMode) {
        loadSetup(platform, image, path);
        verifySetup(image);
        listItems(platform, image);
        return 0;
    }
    // Update runs on one file take turns from before reading to after writing.
    if (platform.lockForUpdate(path) == LockResult::TimedOut) {
        fail("Setup file %s is in use by another update, try again later\a\n", path);
    }
    loadSetup(platform, image, path);
    verifySetup(image);
    updateItems(platform, image, argc, argv, firstParameter);
    backupSetup(platform, path);
    saveSetup(platform, image, path);
    platform.writeOut("Done...\n");
    return 0;
}

}  // namespace

int settleSetupPath(Platform& platform, int argc, const char* const* argv, PathText& path) {
    int firstParameter = typedSetupPath(platform, argc, argv, path);
    toUpperAscii(path);
    return firstParameter;
}

int runTwtune(Platform& platform, int argc, const char* const* argv) {
    int status = 1;
    try {
        status = run(platform, argc, argv);
    } catch (const Failure& failure) {
        platform.writeOut(failure.message);
    }
    platform.flushOutput();
    return status;
}

}  // namespace tw

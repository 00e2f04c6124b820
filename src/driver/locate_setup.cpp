#include "driver/locate_setup.h"

#include <cstring>

#include "shared/fail.h"
#include "shared/text.h"
#include "shared/typed_names.h"

namespace tw {
namespace {

constexpr char kDefaultSetupName[] = "SETUP.TW";
constexpr std::size_t kMaxArgumentPath = 79;
constexpr std::size_t kMaxTwDirectory = 71;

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

void requireSetupFile(FileSystem& files, const char* path, HeldSetup& held) {
    HostPath host;
    if (!files.hostPathOf(path, host)) fail("Can't locate setup file %s\a\n", path);
    holdSetupFile(files, path, host, held);
}

}  // namespace tw

#include "driver/locate_setup.h"

#include <cstring>
#include <string>

#include "shared/fail.h"
#include "shared/text.h"
#include "shared/typed_names.h"

namespace tw {
namespace {

constexpr char kDefaultSetupName[] = "SETUP.TW";
constexpr char kNotLocated[] = "Can't locate setup file ";

bool isControlCharacter(char first) {
    return first != '\0' && std::strchr("@=+-", first) != nullptr;
}

// A name is never cut, since what is left may name another file.  One longer
// than any the host can name is told whole, with the host's reason.
void requireHostLength(FileSystem& files, const std::string& name) {
    if (name.size() <= kMaxPath) return;
    std::string shown = name;
    toUpperAscii(shown.data());
    HostPath host;
    const Status status = files.hostPathOf(name.c_str(), host);
    char reason[256] = "File name too long";
    if (status.hasReason()) status.describe(reason, sizeof reason);
    Failure failure{};
    std::snprintf(failure.message, sizeof failure.message, "%s%s\a\n", kNotLocated, shown.c_str());
    failure.cause = "twtune: " + name + ": " + reason + "\n";
    throw failure;
}

void locateDefaultSetup(FileSystem& files, Environment& environment, PathText& path) {
    std::string name;
    if (const char* directory = environment.getEnv("TW")) {
        name = directory;
        // Only a backslash at the end counts as a separator here.
        if (!name.empty() && name.back() != '\\') name += '\\';
    }
    name += kDefaultSetupName;
    requireHostLength(files, name);
    std::memcpy(path, name.c_str(), name.size() + 1);
}

// Puts a path as the user gave it in upper case, after settling which file
// it means where several differ from it only in case.
void settleTypedPath(FileSystem& files, PathText& path) {
    PathText typed;
    std::memcpy(typed, path, std::strlen(path) + 1);
    toUpperAscii(path);
    settleTypedName(files, typed, path);
}

// Where the tool looked, and how to name the file, after "Can't locate
// setup file": a run from cron or a script shows no current directory.
std::string whereItLooked(FileSystem& files, const char* path, SetupOrigin origin) {
    HostPath host;
    const char* looked = files.hostPathOf(path, host) ? host.c_str() : path;
    std::string note = "twtune: looked for ";
    note += *looked != '\0' ? looked : "an empty name";
    switch (origin) {
        case SetupOrigin::Argument:
            note += ", as the first argument names it";
            break;
        case SetupOrigin::TwDirectory:
            note += ", in the directory that TW names";
            break;
        case SetupOrigin::CurrentDirectory:
            note += ", in the current directory, as TW is not set";
            break;
        case SetupOrigin::Other:
            return {};
    }
    note += "; name the setup file as the first argument, or its directory in TW\n";
    return note;
}

}  // namespace

int firstParameterIndex(int argc, const char* const* argv) {
    return argc < 2 || isControlCharacter(argv[1][0]) ? 1 : 2;
}

SetupOrigin setupOrigin(Environment& environment, int argc, const char* const* argv) {
    if (firstParameterIndex(argc, argv) == 2) return SetupOrigin::Argument;
    return environment.getEnv("TW") != nullptr ? SetupOrigin::TwDirectory
                                               : SetupOrigin::CurrentDirectory;
}

int settleSetupPath(FileSystem& files, Environment& environment, int argc, const char* const* argv,
                    PathText& path) {
    const int firstParameter = firstParameterIndex(argc, argv);
    if (firstParameter == 1) {
        locateDefaultSetup(files, environment, path);
        settleTypedPath(files, path);
    } else {
        settleNamedPath(files, argv[1], path);
    }
    return firstParameter;
}

void settleNamedPath(FileSystem& files, const char* argument, PathText& path) {
    requireHostLength(files, argument);
    std::memcpy(path, argument, std::strlen(argument) + 1);
    settleTypedPath(files, path);
}

void requireSetupFile(FileSystem& files, const char* path, HeldSetup& held, SetupOrigin origin) {
    try {
        HostPath host;
        const Status named = files.hostPathOf(path, host);
        if (!named) fail("%s%s\a\n", kNotLocated, path);
        holdSetupFile(files, path, host, held);
    } catch (Failure& failure) {
        // Only a file not found gets the note; any other failure of holding
        // it names its own cause.
        if (std::strncmp(failure.message, kNotLocated, sizeof kNotLocated - 1) == 0) {
            failure.cause += whereItLooked(files, path, origin);
        }
        throw;
    }
}

}  // namespace tw

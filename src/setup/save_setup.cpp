#include "setup/save_setup.h"

#include <cstring>

#include "platform/console.h"
#include "shared/fail.h"

namespace tw {
namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

}  // namespace

void makeBackupPath(const char* setupPath, BackupPathText& backupPath) {
    // Leading blanks are not part of a DOS path's pieces.
    while (*setupPath == ' ') ++setupPath;
    std::size_t length = strnlen(setupPath, kMaxPath);
    // The last component starts after the last separator or the drive's colon.
    std::size_t nameStart = 0;
    if (length >= 2 && setupPath[1] == ':') nameStart = 2;
    for (std::size_t index = 0; index < length; ++index) {
        if (isSeparator(setupPath[index])) nameStart = index + 1;
    }
    std::size_t end = length;
    for (std::size_t index = length; index > nameStart; --index) {
        if (setupPath[index - 1] == '.') {
            end = index - 1;
            break;
        }
    }
    std::memcpy(backupPath, setupPath, end);
    std::memcpy(backupPath + end, ".BAK", 5);
}

void checkBackupPath(Platform& platform, const char* setupPath, const char* backupPath) {
    // Backing a file up onto itself would destroy it: refuse before anything.
    // A backup that is only a further name of the setup file (a run killed
    // before its new file took the old one's place leaves it so) is replaced.
    if (platform.sameFile(setupPath, backupPath) &&
        !platform.isFurtherName(setupPath, backupPath)) {
        fail("Can't keep a backup of %s in itself (%s)\a\n", setupPath, backupPath);
    }
}

void backupSetup(Platform& platform, const char* setupPath) {
    BackupPathText backupPath;
    makeBackupPath(setupPath, backupPath);
    checkBackupPath(platform, setupPath, backupPath);
    if (platform.pathExists(backupPath) && !platform.deleteFile(backupPath)) {
        fail("Can't delete old backup file %s\a\n", backupPath);
    }
    // The old file stays at the setup path until the new one replaces it.
    if (!platform.keepCopy(setupPath, backupPath)) {
        fail("Can't rename %s to %s\a\n", setupPath, backupPath);
    }
    printOut(platform, "Old setup saved in %s\n", backupPath);
}

void saveSetup(Platform& platform, SetupImage& image, const char* setupPath) {
    sealSetup(image);
    printOut(platform, "Writing file %s\n", setupPath);
    File file = platform.createReplacement(setupPath);
    if (!file) fail("Can't open: %s\a\n", setupPath);
    IoResult written = platform.writeBytes(file, image.bytes, kSetupSize);
    if (!written.ok || written.count != kSetupSize || !platform.syncFile(file)) {
        platform.discardReplacement(file);
        fail("Can't write: %s\a\n", setupPath);
    }
    if (!platform.commitReplacement(file, setupPath)) fail("Can't write: %s\a\n", setupPath);
}

}  // namespace tw

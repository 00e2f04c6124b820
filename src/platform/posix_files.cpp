// Binary and text files, deleting and comparing names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/posix_io.h"
#include "platform/posix_names.h"
#include "platform/posix_platform.h"

namespace tw {

namespace {

int fdOf(File file) {
    return static_cast<int>(file.handle);
}

File fileOf(int fd) {
    return File{fd < 0 ? -1 : fd};
}

bool sameInode(const struct stat& first, const struct stat& second) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool statResolved(const char* path, struct stat& status) {
    HostPath host;
    return resolveHostPath(path, host) && stat(host, &status) == 0;
}

// A text file's bytes come one read at a time, as the line reader asks.
IoResult readTextBytes(void* context, void* buffer, std::size_t count) {
    const int fd = *static_cast<const int*>(context);
    for (;;) {
        const ssize_t got = read(fd, buffer, count);
        if (got >= 0) return IoResult{true, static_cast<std::size_t>(got)};
        if (errno != EINTR) return IoResult{false, 0};
    }
}

}  // namespace

bool PosixPlatform::pathExists(const char* path) {
    struct stat status;
    return statResolved(path, status);
}

File PosixPlatform::openRead(const char* path) {
    HostPath host;
    if (!resolveHostPath(path, host)) return File{};
    return fileOf(openRegularFile(host));
}

bool PosixPlatform::fileLength(File file, std::uint32_t& length) {
    struct stat status;
    if (fstat(fdOf(file), &status) != 0 || status.st_size < 0 ||
        static_cast<std::uintmax_t>(status.st_size) > std::numeric_limits<std::uint32_t>::max()) {
        return false;
    }
    length = static_cast<std::uint32_t>(status.st_size);
    return true;
}

IoResult PosixPlatform::readBytes(File file, void* buffer, std::size_t count) {
    return readFully(fdOf(file), buffer, count);
}

IoResult PosixPlatform::writeBytes(File file, const void* buffer, std::size_t count) {
    return writeFully(fdOf(file), buffer, count);
}

bool PosixPlatform::closeFile(File file) {
    return file && close(fdOf(file)) == 0;
}

bool PosixPlatform::deleteFile(const char* path) {
    HostPath host;
    struct stat status;
    if (!resolveHostPath(path, host) || stat(host, &status) != 0) return false;
    // Root could unlink a file without write permission, but DOS would not.
    if (S_ISDIR(status.st_mode) || (status.st_mode & 0222) == 0) return false;
    return unlink(host) == 0;
}

bool PosixPlatform::sameFile(const char* first, const char* second) {
    struct stat firstStatus;
    struct stat secondStatus;
    return statResolved(first, firstStatus) && statResolved(second, secondStatus) &&
           sameInode(firstStatus, secondStatus);
}

bool PosixPlatform::isFurtherName(const char* path, const char* other) {
    HostPath host;
    HostPath target;
    HostPath otherHost;
    if (!resolveHostPath(path, host) || !followLinks(host, target) ||
        !resolveHostPath(other, otherHost)) {
        return false;
    }
    // `other` is a regular file of its own, not a symbolic link: no chain of
    // links from `path` passes through it.
    struct stat file;
    struct stat name;
    if (lstat(target, &file) != 0 || lstat(otherHost, &name) != 0 || !S_ISREG(name.st_mode) ||
        !sameInode(file, name) || file.st_nlink < 2) {
        return false;
    }
    // Two entries of one file differ in their directory or in their name.
    HostPath targetDirectory;
    HostPath otherDirectory;
    directoryOf(target, targetDirectory);
    directoryOf(otherHost, otherDirectory);
    struct stat first;
    struct stat second;
    return stat(targetDirectory, &first) == 0 && stat(otherDirectory, &second) == 0 &&
           (!sameInode(first, second) ||
            std::strcmp(lastComponent(target), lastComponent(otherHost)) != 0);
}

File PosixPlatform::openText(const char* path) {
    TextFile* text = findText(File{});
    HostPath host;
    if (text == nullptr || !resolveHostPath(path, host)) return File{};
    text->fd = openRegularFile(host);
    if (text->fd < 0) return File{};
    text->reader.reset(readTextBytes, &text->fd);
    return fileOf(text->fd);
}

IoResult PosixPlatform::readLine(File file, char* line, std::size_t room) {
    TextFile* text = file ? findText(file) : nullptr;
    if (text == nullptr) {
        line[0] = '\0';
        return IoResult{};
    }
    return text->reader.readLine(line, room);
}

void PosixPlatform::closeText(File file) {
    TextFile* text = file ? findText(file) : nullptr;
    if (text == nullptr) return;
    close(text->fd);
    text->fd = -1;
}

PosixPlatform::TextFile* PosixPlatform::findText(File file) {
    for (TextFile& text : texts_) {
        if (text.fd == fdOf(file)) return &text;
    }
    return nullptr;
}

}  // namespace tw

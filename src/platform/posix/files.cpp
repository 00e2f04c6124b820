// Names, what they lead to, and open files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/posix/directory.h"
#include "platform/posix/host.h"
#include "platform/posix/io.h"
#include "platform/posix/names.h"

namespace tw {

namespace {

// Wraps a descriptor as an OpenFile and carries out the file system's path operations. A DOS path
// goes through hostPathOf first, and the host path it yields is what the other path calls take.
// settleSpelling and hostPathOf share names_, so a spelling has to be settled before the path is
// resolved for the choice to count. Failures come back as a Status or inside the File, mostly
// taken from errno.
class PosixFile final : public OpenFile {
  public:
    PosixFile(int fd, bool owned) : fd_(fd), owned_(owned) {}
    ~PosixFile() override { close(); }
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;

    EntryFacts facts() override {
        struct stat status;
        return fstat(fd_, &status) == 0 ? factsOfStatus(status) : EntryFacts{};
    }
    // A read broken off by a signal before any byte arrived is made again. A short count goes to
    // the caller as it is, and 0 means the end of the file.
    IoResult readSome(void* buffer, std::size_t count) override {
        for (;;) {
            const ssize_t got = read(fd_, buffer, count);
            if (got >= 0) return IoResult{true, static_cast<std::size_t>(got), {}};
            if (errno != EINTR) return IoResult{false, 0, lastError()};
        }
    }
    IoResult writeSome(const void* buffer, std::size_t count) override {
        for (;;) {
            const ssize_t put = write(fd_, buffer, count);
            if (put >= 0) return IoResult{true, static_cast<std::size_t>(put), {}};
            if (errno != EINTR) return IoResult{false, 0, lastError()};
        }
    }
    Status giveAttributes(const OpenFile* like, KeptAttributes& kept) override {
        return giveAttributesOf(fd_, like == nullptr ? -1 : fdOf(like->handle()), kept);
    }
    Status sync() override { return syncDescriptor(fd_, false); }
    Status close() override {
        if (fd_ < 0 || !owned_) return Status{};
        const int fd = fd_;
        // Cleared before the descriptor is closed, so the destructor's own close does nothing,
        // even after a failure; the number may by then belong to another file.
        fd_ = -1;
        return ::close(fd) == 0 ? Status{} : lastError();
    }
    std::intptr_t handle() const override { return fd_; }

  private:
    int fd_;
    bool owned_;  // standard input stays open
};

}  // namespace

File posixFile(int fd, bool owned) {
    return File(std::make_unique<PosixFile>(fd, owned));
}

Status PosixFileSystem::hostPathOf(const char* dosPath, HostPath& host) {
    // resolve also returns false for an empty path, which would otherwise be reported as too long.
    if (*dosPath == '\0') return posixFailure(ENOENT);
    return names_.resolve(dosPath, host.buffer()) ? Status{} : posixFailure(ENAMETOOLONG);
}

bool PosixFileSystem::settleSpelling(const char* typed, char* candidates, std::size_t room) {
    return names_.settle(typed, candidates, room);
}

Status PosixFileSystem::finalPath(const HostPath& path, HostPath& target) {
    return followLinks(path.c_str(), target.buffer()) ? Status{} : posixFailure(ELOOP);
}

FileKind PosixFileSystem::kindOf(const HostPath& path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) {
        // stat follows links, so a dangling link counts as Missing, as does "a.txt/b" where a.txt
        // is a file. Other errors, such as EACCES, leave open whether the file exists.
        return errno == ENOENT || errno == ENOTDIR ? FileKind::Missing : FileKind::Unknown;
    }
    return S_ISREG(status.st_mode) ? FileKind::Regular : FileKind::Other;
}

std::unique_ptr<Directory> PosixFileSystem::holdDirectory(const HostPath& path, HostPath& name,
                                                          Status& status) {
    NameBuffer directory;
    directoryOf(path.c_str(), directory);
    if (!name.assign(lastComponent(path.c_str()))) {
        status = posixFailure(ENAMETOOLONG);
        return nullptr;
    }
    const int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        status = lastError();
        return nullptr;
    }
    status = Status{};
    // The returned Directory now owns the descriptor and closes it.
    return heldDirectory(fd);
}

File PosixFileSystem::openExisting(const HostPath& path) {
    struct stat status;
    const int fd = openRegularFile(path.c_str(), status);
    // For something opened but not regular, openRegularFile sets errno itself: EISDIR for a
    // directory, otherwise 0.
    if (fd < 0) return File(lastError());
    return posixFile(fd);
}

File PosixFileSystem::openStandardInput() {
    return posixFile(STDIN_FILENO, false);
}

}  // namespace tw

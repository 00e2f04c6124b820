// A directory held open, every call relative to it (openat, linkat,
// renameat, unlinkat, fstatat), so that no change to the names on its path
// can send a call elsewhere.
#include "platform/posix/directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/io.h"
#include "platform/posix/names.h"

namespace tw {

namespace {

class PosixDirectory final : public Directory {
  public:
    // Takes over the open directory `fd`.
    explicit PosixDirectory(int fd) : fd_(fd) {}
    ~PosixDirectory() override { close(fd_); }
    PosixDirectory(const PosixDirectory&) = delete;
    PosixDirectory& operator=(const PosixDirectory&) = delete;

    EntryFacts entryFacts(const char* name) override {
        struct stat status;
        if (fstatat(fd_, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return EntryFacts{};
        return factsOfStatus(status);
    }

    File openExisting(const char* name, EntryFacts& facts) override {
        // Non-blocking, so that opening a FIFO does not wait for a writer; the
        // flag means nothing for the reads of a regular file, so it stays.
        const int fd = openat(fd_, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
        if (fd < 0) return File(lastError());
        struct stat status;
        if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
            facts = factsOfStatus(status);
            return posixFile(fd);
        }
        // A directory is told as such; for a device or a pipe the host has no
        // word, and none is given.
        const int error = S_ISDIR(status.st_mode) ? EISDIR : 0;
        close(fd);
        return File(error == 0 ? Status::failure() : posixFailure(error));
    }

    File createNew(const char* name) override {
        // Private until giveAttributes: whoever opens a file keeps the access
        // it was opened with, even after its bits are changed.
        const int fd = openat(fd_, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd < 0) return File(lastError());
        return posixFile(fd);
    }

    Status mayWrite(const char* name) override {
        // As this run's effective user, as the kernel will judge the writes.
        return faccessat(fd_, name, W_OK, AT_EACCESS) == 0 ? Status{} : lastError();
    }

    LinkResult linkFile(const char* from, Directory& target, const char* to,
                        Status& status) override {
        status = Status{};
        const int targetFd = static_cast<PosixDirectory&>(target).fd_;
        if (linkat(fd_, from, targetFd, to, 0) == 0) return LinkResult::Linked;
        status = lastError();
        // Why a hard link may fail where a copy would still do.
        const int error = errno;
        return error == EXDEV || error == EPERM || error == ENOTSUP || error == EOPNOTSUPP ||
                       error == EMLINK
                   ? LinkResult::NotPossible
                   : LinkResult::Failed;
    }

    Status moveFile(const char* from, const char* to) override {
        return renameat(fd_, from, fd_, to) == 0 ? Status{} : lastError();
    }

    Status removeFile(const char* name) override {
        return unlinkat(fd_, name, 0) == 0 ? Status{} : lastError();
    }

    Status listNames(EntryNameVisitor visit, void* context) override {
        // The held descriptor is read itself; a second listing starts it over.
        if (listed_ && lseek(fd_, 0, SEEK_SET) != 0) return lastError();
        listed_ = true;
        const bool read = visitEntriesOf(fd_, [&](const char* name) {
            visit(context, name);
            return false;
        });
        return read ? Status{} : lastError();
    }

    Status sync() override { return syncDescriptor(fd_, true); }

  private:
    int fd_;
    bool listed_ = false;  // whether the descriptor has been read to its end
};

}  // namespace

std::unique_ptr<Directory> heldDirectory(int fd) {
    return std::make_unique<PosixDirectory>(fd);
}

}  // namespace tw

// A directory held open, every call relative to it (openat, linkat,
// renameat, unlinkat, fstatat), so that no change to the names on its path
// can send a call elsewhere.
#include "platform/posix/directory.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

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

    Status mayChangeEntries() override {
        return faccessat(fd_, ".", W_OK | X_OK, AT_EACCESS) == 0 ? Status{} : lastError();
    }

    Status mayReplace(const char* name) override {
        struct stat entry;
        struct stat directory;
        if (fstatat(fd_, name, &entry, AT_SYMLINK_NOFOLLOW) != 0) return lastError();
        if (fstat(fd_, &directory) != 0) return lastError();
        if (isImmutable(name)) return posixFailure(EPERM);
        // In a sticky directory only the entry's owner, the directory's
        // owner and root may remove or replace an entry.
        const uid_t self = geteuid();
        if ((directory.st_mode & S_ISVTX) != 0 && self != 0 && entry.st_uid != self &&
            directory.st_uid != self) {
            return posixFailure(EPERM);
        }
        return Status{};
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

    Status exchangeFiles(const char* first, const char* second, bool& possible) override {
        possible = true;
#if defined(__linux__) && defined(RENAME_EXCHANGE)
        if (renameat2(fd_, first, fd_, second, RENAME_EXCHANGE) == 0) return Status{};
        // Neither the kernel nor the file system may know the swap.
        possible = errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP;
        return lastError();
#else
        (void)first;
        (void)second;
        possible = false;
        return Status::failure();
#endif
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

    Status sync() override {
        return syncDescriptor(fd_, true);
    }

  private:
    // Whether no one may change the file `name` (its immutable or
    // append-only flag), where the host tells.
    bool isImmutable(const char* name) {
#if defined(__linux__) && defined(STATX_ATTR_IMMUTABLE)
        struct statx facts;
        if (statx(fd_, name, AT_SYMLINK_NOFOLLOW, 0, &facts) != 0) return false;
        const std::uint64_t fixed = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
        return (facts.stx_attributes & facts.stx_attributes_mask & fixed) != 0;
#else
        (void)name;
        return false;
#endif
    }

    int fd_;
    bool listed_ = false;  // whether the descriptor has been read to its end
};

}  // namespace

std::unique_ptr<Directory> heldDirectory(int fd) {
    return std::make_unique<PosixDirectory>(fd);
}

}  // namespace tw

#include "platform/posix_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "platform/posix_host.h"
#include "platform/posix_names.h"

namespace tw {

namespace {

// One write to a standard stream, made again where a signal broke it off; a
// non-blocking stream that is full is waited on.
IoResult writeToStream(int fd, const char* bytes, std::size_t count) {
    for (;;) {
        const ssize_t put = write(fd, bytes, count);
        if (put >= 0) return IoResult{true, static_cast<std::size_t>(put), 0};
        if (errno == EINTR) continue;
        pollfd ready{fd, POLLOUT, 0};
        if ((errno != EAGAIN && errno != EWOULDBLOCK) ||
            (poll(&ready, 1, -1) < 0 && errno != EINTR))
            return IoResult{false, 0, errno};
    }
}

}  // namespace

PosixStreams::PosixStreams() {
    // A standard stream that was closed when the process began is opened on
    // the null device, so that no file the run opens takes its number and is
    // read or written as that stream.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        }
    }
    // Output to a pipe whose reader has gone (such as a pager that was quit)
    // then fails with its error instead of ending the process in the middle
    // of a save.
    std::signal(SIGPIPE, SIG_IGN);
}

Status PosixStreams::writeOutput(std::string_view text) {
    return writeAll(text.data(), text.size(), [](const char* bytes, std::size_t count) {
        return writeToStream(STDOUT_FILENO, bytes, count);
    });
}

Status PosixStreams::writeError(std::string_view text) {
    return writeAll(text.data(), text.size(), [](const char* bytes, std::size_t count) {
        return writeToStream(STDERR_FILENO, bytes, count);
    });
}

int openRegularFile(const char* hostPath, struct stat& status) {
    // Non-blocking, so that opening a FIFO does not wait for a writer; the
    // flag means nothing for the reads of a regular file, so it stays.
    const int fd = open(hostPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) return fd;
    // A directory is told as such; for a device or a pipe the host has no
    // word, and none is given.
    const int error = S_ISDIR(status.st_mode) ? EISDIR : 0;
    close(fd);
    errno = error;
    return -1;
}

bool renameWithoutReplacing(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    // Only where the file system cannot refuse to replace is the caller's own
    // check that `to` does not exist all there is.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
#endif
    return rename(from, to) == 0;
}

Status syncDirectoryOf(const char* hostPath) {
    NameBuffer directory;
    directoryOf(hostPath, directory);
    const int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Status::failure(errno);
    // A file system that cannot sync directories counts as done.
    const bool synced = fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
    const int error = errno;
    close(fd);
    return synced ? Status{} : Status::failure(error);
}

}  // namespace tw

#include "platform/posix/io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/posix/host.h"
#include "platform/posix/names.h"

namespace tw {

namespace {

// One write to a standard stream, made again where a signal broke it off; a
// non-blocking stream that is full is waited on.
IoResult writeToStream(int fd, const char* bytes, std::size_t count) {
    for (;;) {
        const ssize_t put = write(fd, bytes, count);
        if (put >= 0) return IoResult{true, static_cast<std::size_t>(put), {}};
        if (errno == EINTR) continue;
        pollfd ready{fd, POLLOUT, 0};
        if ((errno != EAGAIN && errno != EWOULDBLOCK) ||
            (poll(&ready, 1, -1) < 0 && errno != EINTR))
            return IoResult{false, 0, lastError()};
    }
}

}  // namespace

PosixStreams::PosixStreams() {
    // A standard stream that was closed when the process began is opened on
    // the null device, so that no file the run opens takes its number and is
    // read or written as that stream.
    // One poll asks after all three: a closed one answers POLLNVAL.
    pollfd streams[] = {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
    if (poll(streams, 3, 0) >= 0) {
        for (const pollfd& stream : streams) {
            if ((stream.revents & POLLNVAL) != 0) {
                open("/dev/null", stream.fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
                outputClosed_ = outputClosed_ || stream.fd == STDOUT_FILENO;
                errorClosed_ = errorClosed_ || stream.fd == STDERR_FILENO;
            }
        }
    }
    // Output to a pipe whose reader has gone (such as a pager that was quit)
    // then fails with its error instead of ending the process in the middle
    // of a save.
    std::signal(SIGPIPE, SIG_IGN);
}

Status PosixStreams::writeOutput(std::string_view text) {
    if (outputClosed_) return posixFailure(EBADF);
    return writeAll(text.data(), text.size(), [](const char* bytes, std::size_t count) {
        return writeToStream(STDOUT_FILENO, bytes, count);
    });
}

Status PosixStreams::writeError(std::string_view text) {
    if (errorClosed_) return posixFailure(EBADF);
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

void describeErrno(int error, char* text, std::size_t room) {
    std::snprintf(text, room, "%s", std::strerror(error));
}

EntryFacts factsOfStatus(const struct stat& status) {
    EntryFacts facts;
    facts.kind = S_ISREG(status.st_mode) ? FileKind::Regular : FileKind::Other;
    facts.link = S_ISLNK(status.st_mode);
    facts.readOnly = !facts.link && (status.st_mode & 0222) == 0;
    facts.names = static_cast<std::uint32_t>(status.st_nlink);
    facts.owner = status.st_uid;
    facts.group = status.st_gid;
    facts.size = status.st_size < 0 ? 0 : static_cast<std::uint64_t>(status.st_size);
    facts.identity = FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                                  static_cast<std::uint64_t>(status.st_ino)};
    facts.modified = static_cast<std::int64_t>(status.st_mtime);
    return facts;
}

Status syncDescriptor(int fd, bool directory) {
#ifdef F_FULLFSYNC
    // Where plain fsync stops at the drive's cache, this goes through it.
    if (fcntl(fd, F_FULLFSYNC) == 0) return Status{};
#endif
    if (fsync(fd) == 0) return Status{};
    if (directory && (errno == EINVAL || errno == ENOTSUP)) return Status{};
    return lastError();
}

}  // namespace tw

// Files by host path: the primitives from which the setup file is read and
// saved whole (see setup/safe_files.h), and the reading of response files.
// Each primitive does one thing; none of them alone keeps a file whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "shared/host_path.h"

namespace tw {

class FileSystem;

// An open file that closes itself.  Failures of the close that matter (a file
// written) are asked for with close().
class File {
  public:
    File() = default;
    // An open handle of `files`; `owned` is false for standard input, which
    // stays open.
    File(FileSystem& files, std::intptr_t handle, bool owned = true)
        : files_(&files), handle_(handle), owned_(owned) {}
    // No file, and why opening it failed.
    explicit File(Status failure) : failure_(failure) {}
    File(File&& other) noexcept { *this = std::move(other); }
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() { close(); }

    explicit operator bool() const { return files_ != nullptr; }
    // Why the file could not be opened.
    Status failure() const { return failure_; }
    std::intptr_t handle() const { return handle_; }

    // The file's length; fails when it cannot be told or exceeds 32 bits.
    inline Status length(std::uint32_t& length);
    // Reads until `count` bytes, the end of the file or an error.
    inline IoResult read(void* buffer, std::size_t count);
    // Reads what one read of the host gives, at most `count` bytes: a pipe or
    // a terminal gives what has come so far.  Count 0 at the end of the file.
    inline IoResult readSome(void* buffer, std::size_t count);
    // Writes all `count` bytes unless an error stops it.
    inline IoResult write(const void* buffer, std::size_t count);
    // Gives a new file the permission bits (and owner, where this run may give
    // it away) or the attributes of the file `like`, or the ordinary ones of a
    // new file when `like` is nullptr.
    inline Status giveAttributes(const HostPath* like);
    // Puts the file's contents on disk.
    inline Status sync();
    // Fails when the file could not be closed cleanly, as when data written to
    // it could not be stored after all.  Closing no file succeeds.
    inline Status close();

  private:
    FileSystem* files_ = nullptr;
    std::intptr_t handle_ = -1;
    bool owned_ = true;
    Status failure_;
};

// How making a further name of a file ended.
enum class LinkResult {
    Linked,
    NotPossible,  // the file system has no such names, or not across devices
    Failed,
};

// What a name itself is, a symbolic link not followed.
struct EntryFacts {
    FileKind kind = FileKind::Missing;  // Regular, or Other for anything else
    bool link = false;                  // a symbolic link
    bool readOnly = false;              // no one may write it, as DOS's read-only attribute says
    std::uint32_t names = 0;            // how many names (hard links) the file has
    std::uint64_t owner = 0;            // the owner and group, where the host has them
    std::uint64_t group = 0;
};

// Called with each name that listFiles finds.
using NameVisitor = void (*)(void* context, const HostPath& found);

class FileSystem {
  public:
    virtual ~FileSystem() = default;

    // The host's name for a DOS path text.  Where names are matched without
    // regard to case, each component takes the name of the entry that answers
    // to it (see settleSpelling), or stays as written when none does.
    virtual Status hostPathOf(const char* dosPath, HostPath& host) = 0;
    // Where names are matched without regard to case, several directory
    // entries may answer to one path.  settleSpelling takes a path as the user
    // typed it, before it was put in upper case: where one of its components
    // matches several entries, the one spelled exactly as typed is meant, and
    // every later hostPathOf of the path (in upper case) or of a path beside it
    // reaches that one.  False when no entry of several is spelled so; then
    // `candidates` (`room` bytes) names them.  A host whose names ignore case
    // has one entry for every spelling and nothing to settle.
    virtual bool settleSpelling(const char* typed, char* candidates, std::size_t room) {
        (void)typed;
        (void)candidates;
        (void)room;
        return true;
    }
    // Puts a DOS path text in the form the host resolves it to, where the
    // host drops parts of a name (trailing dots and blanks on Windows), so
    // that a name made from it (the backup's) is the one the host would use.
    virtual void resolveName(char* dosPath) { (void)dosPath; }
    // The name that `path` finally leads to through symbolic links (or would
    // lead to, when nothing is there yet).
    virtual Status finalPath(const HostPath& path, HostPath& target) = 0;
    // What a name leads to, through symbolic links.
    virtual FileKind kindOf(const HostPath& path) = 0;
    // What the name `path` itself is; a symbolic link there is not followed.
    virtual EntryFacts entryFacts(const HostPath& path) = 0;
    // Whether this run may write the file that `path` leads to; why not.
    virtual Status mayWrite(const HostPath& path) = 0;
    // The system's own words for why an operation failed, NUL-terminated in
    // `text` (`room` bytes).
    virtual void describe(const Status& status, char* text, std::size_t room) = 0;
    // Whether two names lead to one and the same existing file.
    virtual bool sameFile(const HostPath& first, const HostPath& second) = 0;
    // Whether `other` is a further name (a hard link) of the file that `path`
    // leads to, so that removing `other` leaves that file in its place.  A run
    // killed between keeping its backup and replacing the setup file leaves
    // its backup so.
    bool isFurtherName(const HostPath& path, const HostPath& other);

    // Opens an existing regular file for reading; others may read and write it
    // meanwhile.  Anything that is not a regular file is refused.
    virtual File openExisting(const HostPath& path) = 0;
    // Creates a file that does not exist yet, for writing, with no one else
    // let in and no one else allowed to read it.
    virtual File createNew(const HostPath& path) = 0;
    // Standard input, read as a file; it stays open when the File goes.  None
    // where there is no standard input to read.
    virtual File openStandardInput() { return File{}; }

    // Puts the entries of the directory that holds `path` on disk: names made,
    // moved and removed there survive a power cut only after this.
    virtual Status syncDirectory(const HostPath& path) = 0;
    // Makes `to`, which must not exist, a further name of the file `from`.
    virtual LinkResult linkFile(const HostPath& from, const HostPath& to, Status& status) = 0;
    // Gives the file `from` the name `to` in one step.  With `replace` an
    // existing file `to` is replaced (even a read-only one), else it is left
    // alone and the move fails.
    virtual Status moveFile(const HostPath& from, const HostPath& to, bool replace) = 0;
    // Removes a file, read-only or not; never a directory.
    virtual Status removeFile(const HostPath& path) = 0;
    // Calls `visit` with the host name of every regular file (not a symbolic
    // link) whose name starts with `prefix`, in the directory that the prefix
    // names.  Fails when the directory cannot be read.
    virtual Status listFiles(const HostPath& prefix, NameVisitor visit, void* context) = 0;
    // A number that differs from run to run and from call to call.
    virtual std::uint64_t uniqueNumber() = 0;

  protected:
    // Whether two names of existing files are one and the same directory
    // entry, however each is spelled.
    virtual bool sameEntry(const HostPath& first, const HostPath& second) = 0;

    friend class File;
    // The operations on an open handle, reached through File.
    virtual Status fileLength(std::intptr_t handle, std::uint32_t& length) = 0;
    // One read or write of the host, retried only where a signal broke it
    // off; it may move fewer bytes than asked.  A read that gives 0 bytes
    // (also a pipe whose writer has gone) is at the end of the file.
    virtual IoResult readFile(std::intptr_t handle, void* buffer, std::size_t count) = 0;
    virtual IoResult writeFile(std::intptr_t handle, const void* buffer, std::size_t count) = 0;
    virtual Status giveAttributes(std::intptr_t handle, const HostPath* like) = 0;
    virtual Status syncFile(std::intptr_t handle) = 0;
    virtual Status closeFile(std::intptr_t handle) = 0;
};

inline File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        files_ = std::exchange(other.files_, nullptr);
        handle_ = std::exchange(other.handle_, -1);
        owned_ = other.owned_;
        failure_ = other.failure_;
    }
    return *this;
}

Status File::length(std::uint32_t& length) {
    return files_->fileLength(handle_, length);
}

IoResult File::read(void* buffer, std::size_t count) {
    IoResult result{true, 0, 0};
    while (result.count < count) {
        const IoResult got = files_->readFile(handle_, static_cast<char*>(buffer) + result.count,
                                              count - result.count);
        if (!got.ok) return IoResult{false, result.count, got.hostError};
        if (got.count == 0) break;
        result.count += got.count;
    }
    return result;
}

IoResult File::readSome(void* buffer, std::size_t count) {
    return files_->readFile(handle_, buffer, count);
}

IoResult File::write(const void* buffer, std::size_t count) {
    IoResult result{true, 0, 0};
    while (result.count < count) {
        const IoResult put = files_->writeFile(
            handle_, static_cast<const char*>(buffer) + result.count, count - result.count);
        if (!put.ok) return IoResult{false, result.count, put.hostError};
        // A write that moves nothing would never end.
        if (put.count == 0) return IoResult{false, result.count, 0};
        result.count += put.count;
    }
    return result;
}

Status File::giveAttributes(const HostPath* like) {
    return files_->giveAttributes(handle_, like);
}

Status File::sync() {
    return files_->syncFile(handle_);
}

Status File::close() {
    FileSystem* files = std::exchange(files_, nullptr);
    if (files == nullptr || !owned_) return Status{};
    return files->closeFile(std::exchange(handle_, -1));
}

}  // namespace tw

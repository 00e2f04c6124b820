// Files by host path: the primitives from which the setup file is read and
// saved whole (see setup/safe_files.h), and the reading of response files.
// Each primitive does one thing; none of them alone keeps a file whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/roles/host_path.h"

namespace tw {

// How making a further name of a file ended.
enum class LinkResult {
    Linked,
    NotPossible,  // the file system has no such names, or not across devices
    Failed,
};

// What tells one file from every other, whatever name it is reached by.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileIdentity& other) const = default;
};

// What giving a new file the attributes of an old one could not carry over.
struct KeptAttributes {
    bool owner = true;  // only root may give a file away
    bool group = true;  // only root or one of its members may give a file a group
    // The group's permission bits (read 4, write 2, run 1) that were taken
    // away because the group could not be kept: no one else gets them.
    unsigned groupAccessLost = 0;
};

// What a name itself is (a symbolic link not followed), or an open file.
struct EntryFacts {
    FileKind kind = FileKind::Missing;  // Regular, or Other for anything else
    bool link = false;                  // a symbolic link
    bool readOnly = false;              // no one may write it, as DOS's read-only attribute says
    std::uint32_t names = 0;            // how many names (hard links) the file has
    std::uint64_t owner = 0;            // the owner and group, where the host has them
    std::uint64_t group = 0;
    std::uint64_t size = 0;
    FileIdentity identity;
    std::int64_t modified = 0;  // when its contents last changed: seconds since 1970, UTC
};

// A file the host has open: its descriptor or handle, which it owns and
// closes when it goes, and the operations on it.  Each read or write is one
// call of the host, retried only where a signal broke it off; it may move
// fewer bytes than asked.  A read that gives 0 bytes (also a pipe whose
// writer has gone) is at the end of the file.
class OpenFile {
  public:
    virtual ~OpenFile() = default;
    // What the open file is: its kind, size, names, owner and identity.
    virtual EntryFacts facts() = 0;
    virtual IoResult readSome(void* buffer, std::size_t count) = 0;
    virtual IoResult writeSome(const void* buffer, std::size_t count) = 0;
    // Gives a new file, once its data is written, the owner, group,
    // permission bits and further attributes (its access list exactly, no
    // more and no less) of the open file `like`, or the ordinary ones of a new
    // file when `like` is nullptr.  What cannot be given is said in `kept`;
    // where that would let anyone in whom the old file kept out, or drop a
    // set-user-ID or set-group-ID bit, it fails instead.
    virtual Status giveAttributes(const OpenFile* like, KeptAttributes& kept) = 0;
    // Puts the file's contents on disk.
    virtual Status sync() = 0;
    // Fails when the file could not be closed cleanly, as when data written
    // to it could not be stored after all.  Only the first close closes.
    virtual Status close() = 0;
    // The host's descriptor or handle, for the host's own update lock.
    virtual std::intptr_t handle() const = 0;
};

// A file as the tool holds it: open, or why it could not be opened.  It
// closes itself; failures of the close that matter (a file written) are
// asked for with close().
class File {
  public:
    File() = default;
    explicit File(std::unique_ptr<OpenFile> open) : open_(std::move(open)) {}
    // No file, and why opening it failed.
    explicit File(Status failure) : failure_(failure) {}

    explicit operator bool() const { return open_ != nullptr; }
    // Why the file could not be opened.
    Status failure() const { return failure_; }
    std::intptr_t handle() const { return open_ ? open_->handle() : -1; }

    EntryFacts facts() { return open_->facts(); }
    // Reads until `count` bytes, the end of the file or an error.
    IoResult read(void* buffer, std::size_t count) {
        IoResult result{true, 0, {}};
        while (result.count < count) {
            const IoResult got =
                open_->readSome(static_cast<char*>(buffer) + result.count, count - result.count);
            if (!got.ok) return IoResult{false, result.count, got.failure};
            if (got.count == 0) break;
            result.count += got.count;
        }
        return result;
    }
    // Reads what one read of the host gives, at most `count` bytes: a pipe or
    // a terminal gives what has come so far.  Count 0 at the end of the file.
    IoResult readSome(void* buffer, std::size_t count) { return open_->readSome(buffer, count); }
    // Writes all `count` bytes unless an error stops it.
    IoResult write(const void* buffer, std::size_t count) {
        IoResult result{true, 0, {}};
        while (result.count < count) {
            const IoResult put = open_->writeSome(static_cast<const char*>(buffer) + result.count,
                                                  count - result.count);
            if (!put.ok) return IoResult{false, result.count, put.failure};
            // A write that moves nothing would never end.
            if (put.count == 0) return IoResult{false, result.count, Status::failure()};
            result.count += put.count;
        }
        return result;
    }
    Status giveAttributes(const File* like, KeptAttributes& kept) {
        return open_->giveAttributes(like == nullptr ? nullptr : like->open_.get(), kept);
    }
    Status sync() { return open_->sync(); }
    // Closing no file succeeds.
    Status close() {
        if (!open_) return Status{};
        const Status status = open_->close();
        open_.reset();
        return status;
    }

  private:
    std::unique_ptr<OpenFile> open_;
    Status failure_;
};

// Called with the name of each entry that Directory::listNames finds.
using EntryNameVisitor = void (*)(void* context, const char* name);

// A directory held open for the whole run.  Every call names an entry of it
// by its name alone and reaches it through the directory held, never by a
// path looked up again: nothing done meanwhile to the directories on the way
// to it (a symbolic link flipped, a directory renamed) can send a call to
// another directory.  Names are the host's own, one component each.
class Directory {
  public:
    virtual ~Directory() = default;

    // What the entry `name` itself is; a symbolic link there is not followed.
    virtual EntryFacts entryFacts(const char* name) = 0;
    // Opens the regular file `name` for reading, others letting read and
    // write it meanwhile, and gives what the open file is in `facts`.  A
    // symbolic link there is not followed, and anything but a regular file
    // is refused.
    virtual File openExisting(const char* name, EntryFacts& facts) = 0;
    // Creates the file `name`, which must not exist yet, for writing, with no
    // one else let in and no one else allowed to read it.
    virtual File createNew(const char* name) = 0;
    // Whether this run may write the file `name`; why not.
    virtual Status mayWrite(const char* name) = 0;
    // Whether this run may make and remove entries in this directory, as far
    // as the host can tell without doing it; why not.
    virtual Status mayChangeEntries() { return Status{}; }
    // Whether this run may put another file in the place of the entry
    // `name`, as far as the host can tell without doing it: not where no one
    // may change the entry (an immutable file) or where the directory keeps
    // it for its owner (a sticky directory); why not.
    virtual Status mayReplace(const char* name) {
        (void)name;
        return Status{};
    }
    // Makes `to`, which must not exist, in the directory `target` a further
    // name of the file `from` of this one.
    virtual LinkResult linkFile(const char* from, Directory& target, const char* to,
                                Status& status) = 0;
    // Gives the file `from` the name `to` in one step, replacing a file there
    // (a read-only one too).
    virtual Status moveFile(const char* from, const char* to) = 0;
    // Swaps the files of the names `first` and `second`, both of which must
    // exist, in one step.  Where the host cannot, `possible` is false and
    // nothing changed.
    virtual Status exchangeFiles(const char* first, const char* second, bool& possible) {
        (void)first;
        (void)second;
        possible = false;
        return Status::failure();
    }
    // Removes a file, read-only or not; never a directory.
    virtual Status removeFile(const char* name) = 0;
    // Calls `visit` with the name of every entry.  Fails when the directory
    // cannot be read.
    virtual Status listNames(EntryNameVisitor visit, void* context) = 0;
    // Puts the directory's entries on disk: names made, moved and removed in
    // it survive a power cut only after this.
    virtual Status sync() = 0;
};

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

    // Holds open the directory that holds the entry `path` (a symbolic link
    // at its end is not followed) and gives the entry's name in it.
    virtual std::unique_ptr<Directory> holdDirectory(const HostPath& path, HostPath& name,
                                                     Status& status) = 0;
    // Opens an existing regular file for reading; others may read and write it
    // meanwhile.  Anything that is not a regular file is refused.
    virtual File openExisting(const HostPath& path) = 0;
    // Standard input, read as a file; it stays open when the File goes.  None
    // where there is no standard input to read.
    virtual File openStandardInput() { return File{}; }
    // A number that differs from run to run and from call to call.
    virtual std::uint64_t uniqueNumber() = 0;
    // Whether a file that is open cannot be moved, replaced or removed, so
    // that a file read must be closed before another takes its name.
    virtual bool replacesOnlyClosedFiles() { return false; }
};

}  // namespace tw

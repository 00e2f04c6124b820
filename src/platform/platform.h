// The operating-system boundary of twtune: console, keys, screen, environment
// and files.  Everything above this folder reaches the host only through this
// interface, so the tool's logic runs unchanged on a POSIX host, on Windows,
// and against the in-memory double that the unit tests use.
//
// Paths given to these operations are DOS-style texts as the tool shows them
// (upper case, "\" or "/" as separators).  Each implementation resolves them
// to host names its own way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tw {

// An open file.  The value is the implementation's own handle; -1 means none.
struct File {
    std::intptr_t handle = -1;
    explicit operator bool() const { return handle != -1; }
};

// What a read or write achieved: whether the call failed, and how many bytes
// it moved before it stopped.
struct IoResult {
    bool ok = false;
    std::size_t count = 0;
};

// The longest path text the tool handles, and a buffer that holds one.
inline constexpr std::size_t kMaxPath = 80;
using PathText = char[kMaxPath + 1];

// A host path may be longer than a DOS path once names are resolved.
inline constexpr std::size_t kMaxHostPath = 4096;
using HostPathText = char[kMaxHostPath + 1];

// What a name leads to.
enum class FileKind { Missing, Regular, Other };

// How making a further name of a file ended.
enum class LinkResult {
    Linked,
    NotPossible,  // the file system has no such names, or not across devices
    Failed,
};

// Called with each name that listFiles finds.
using NameVisitor = void (*)(void* context, const char* host);

// The code readKey gives for the Enter key.
inline constexpr int kEnterKey = 13;

// How waiting for the update lock of a setup file ended.
enum class LockResult {
    Locked,    // this run holds the lock until the process exits
    NoFile,    // the file could not be opened to lock it; the caller goes on
    TimedOut,  // another run kept it for longer than the bounded wait
};

class Platform {
  public:
    virtual ~Platform() = default;

    // Console.  Banner and usage go to standard error, everything else to
    // standard output.  Output may be buffered; flushOutput writes it all out.
    virtual void writeOut(std::string_view text) = 0;
    virtual void writeErr(std::string_view text) = 0;
    virtual void flushOutput() = 0;

    // One key press without echo, waiting for it; Enter gives kEnterKey.
    // Input that is not a console gives one byte per call, line feed and
    // carriage return as kEnterKey, and a key other than Enter at its end.
    virtual int readKey() = 0;
    // Whether a key press is already waiting (type-ahead).
    virtual bool keyWaiting() = 0;
    // Text rows on screen minus one; 24 when output is not a console.
    virtual int screenRows() = 0;
    // Whether standard output is a terminal (a console) that a person reads,
    // rather than a file or a pipe.  Hosts without consoles have none.
    virtual bool outputIsTerminal() { return false; }

    // The value of an environment variable, or nullptr when it is not set.
    virtual const char* getEnv(const char* name) = 0;

    // Whether a file or directory of that name exists.
    virtual bool pathExists(const char* path) = 0;

    // Binary files.  openRead lets others read and write meanwhile and refuses
    // anything that is not a regular file.
    virtual File openRead(const char* path) = 0;
    // The file's length; false when it cannot be told or exceeds 32 bits.
    virtual bool fileLength(File file, std::uint32_t& length) = 0;
    virtual IoResult readBytes(File file, void* buffer, std::size_t count) = 0;
    virtual IoResult writeBytes(File file, const void* buffer, std::size_t count) = 0;
    // False when the file could not be closed cleanly, as when data written
    // to it could not be stored after all.
    virtual bool closeFile(File file) = 0;

    // Deleting refuses a read-only file (one that no one may write) and a
    // directory, as DOS does.
    virtual bool deleteFile(const char* path) = 0;

    // Whether two paths lead to one and the same existing file.
    virtual bool sameFile(const char* first, const char* second) = 0;
    // Whether `other` is a further name (a hard link) of the file that `path`
    // leads to, so that deleting `other` leaves that file in its place.  A run
    // killed between keeping its backup and replacing the setup file leaves
    // its backup so.  Hosts without such names have none.
    virtual bool isFurtherName(const char* path, const char* other) {
        (void)path;
        (void)other;
        return false;
    }

    // File primitives from which a file is saved so that it survives a crash
    // or a power cut whole (see setup/safe_files.h).  They work on host names:
    // hostPath gives the host's name for a path text, finalPath the name that
    // the path finally leads to through symbolic links (or would lead to,
    // when nothing is there yet).  Each primitive does one thing, and none of
    // them alone keeps a file whole.
    virtual bool hostPath(const char* path, HostPathText& host) = 0;
    virtual bool finalPath(const char* path, HostPathText& host) = 0;
    // What a host name leads to, through symbolic links.
    virtual FileKind kindOf(const char* host) = 0;
    // Opens an existing regular file for reading, as openRead does.
    virtual File openExisting(const char* host) = 0;
    // Creates a file that does not exist yet, for writing, with no one else
    // let in and no one else allowed to read it.
    virtual File createNew(const char* host) = 0;
    // Gives a new file the permission bits (and owner, where this run may
    // give it away) or the attributes of the file `likeHost`, or the ordinary
    // ones of a new file when `likeHost` is nullptr.
    virtual bool giveAttributes(File file, const char* likeHost) = 0;
    // Puts the file's contents on disk.
    virtual bool syncFile(File file) = 0;
    // Puts the entries of the directory that holds `host` on disk: names made,
    // moved and removed there survive a power cut only after this.
    virtual bool syncDirectory(const char* host) = 0;
    // Makes `to`, which must not exist, a further name of the file `from`.
    virtual LinkResult linkFile(const char* from, const char* to) = 0;
    // Gives the file `from` the name `to` in one step.  With `replace` an
    // existing file `to` is replaced (even a read-only one), else it is left
    // alone and the move fails.
    virtual bool moveFile(const char* from, const char* to, bool replace) = 0;
    // Removes a file, read-only or not; never a directory.
    virtual bool removeFile(const char* host) = 0;
    // Calls `visit` with the host name of every regular file (not a symbolic
    // link) whose host name starts with `hostPrefix`, in the directory that
    // the prefix names.  False when the directory cannot be read.
    virtual bool listFiles(const char* hostPrefix, NameVisitor visit, void* context) = 0;
    // A number that differs from run to run and from call to call.
    virtual std::uint64_t uniqueNumber() = 0;

    // An advisory lock that makes update runs on one file take turns.  It is
    // held from lockForUpdate until process exit; it waits at most
    // `waitSeconds` for another run to let it go.
    virtual LockResult lockForUpdate(const char* path, unsigned long waitSeconds) = 0;

    // Text files, for response files: read-only, carriage returns dropped and
    // Ctrl-Z taken as the end of the file.
    virtual File openText(const char* path) = 0;
    // Reads one line of at most `room` characters, its line feed included, or
    // a shorter piece of a longer line, into `line` (NUL-terminated, so `line`
    // holds room + 1 bytes).  Returns the result of the underlying read: ok
    // with count 0 at the end of the file.
    virtual IoResult readLine(File file, char* line, std::size_t room) = 0;
    virtual void closeText(File file) = 0;
};

}  // namespace tw

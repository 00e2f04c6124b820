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

    // One key press without echo, waiting for it; Enter gives 13.  Input that
    // is not a console gives one byte per call, line feed and carriage return
    // as 13, and a key other than Enter at its end.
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
    // anything that is not a regular file.  createWrite creates or truncates,
    // lets no one else in, and gives ordinary read-write permission.
    virtual File openRead(const char* path) = 0;
    virtual File createWrite(const char* path) = 0;
    // The file's length; false when it cannot be told or exceeds 32 bits.
    virtual bool fileLength(File file, std::uint32_t& length) = 0;
    virtual IoResult readBytes(File file, void* buffer, std::size_t count) = 0;
    virtual IoResult writeBytes(File file, const void* buffer, std::size_t count) = 0;
    virtual void closeFile(File file) = 0;

    // Deleting refuses a read-only file (one that no one may write) and a
    // directory, as DOS does.  Renaming does not replace an existing target.
    virtual bool deleteFile(const char* path) = 0;
    virtual bool renameFile(const char* from, const char* to) = 0;

    // Whether two paths lead to one and the same existing file.
    virtual bool sameFile(const char* first, const char* second) = 0;
    // Whether `other` is a further name (a hard link) of the file that `path`
    // leads to, so that deleting `other` leaves that file in its place.  A run
    // killed between keepCopy and commitReplacement leaves its backup so.
    // Hosts without such names have none.
    virtual bool isFurtherName(const char* path, const char* other) {
        (void)path;
        (void)other;
        return false;
    }

    // Operations for saving a file so that its path never goes missing or
    // holds a partial file:
    // keepCopy makes `to` a complete copy of the existing file `from` without
    // taking `from` away (a hard link, or a flushed copy where links are not
    // to be had), with the same permission bits.
    virtual bool keepCopy(const char* from, const char* to) = 0;
    // createReplacement opens a new, empty temporary file beside the file that
    // `path` finally leads to (through symbolic links), with that file's
    // permission bits, letting no one else in.
    virtual File createReplacement(const char* path) = 0;
    // syncFile puts the file's contents on disk.
    virtual bool syncFile(File file) = 0;
    // commitReplacement closes the replacement and puts it, in one step, in
    // the place of the file that `path` leads to, then flushes the directory.
    virtual bool commitReplacement(File file, const char* path) = 0;
    // discardReplacement closes and removes a replacement that is not wanted.
    virtual void discardReplacement(File file) = 0;

    // An advisory lock that makes update runs on one file take turns.  It is
    // held from lockForUpdate until process exit; it waits a bounded time.
    virtual LockResult lockForUpdate(const char* path) = 0;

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

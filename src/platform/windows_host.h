// The host's roles on Windows, through the Win32 API.  Standard output is
// written as raw bytes, key presses are read from the console (or one byte at
// a time when standard input is not a console), files are opened with the
// sharing modes DOS programs expect, and the update lock is a named mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/console.h"
#include "shared/environment.h"
#include "shared/file_system.h"
#include "shared/terminal.h"
#include "shared/update_lock.h"

namespace tw {

// Each "\n" goes out as "\r\n", as DOS wrote text; every other byte as it is.
class WindowsStreams final : public StandardStreams {
  public:
    Status writeOutput(std::string_view text) override;
    Status writeError(std::string_view text) override;
};

// Paging asks in this order: whether output is a console, how many rows it
// shows, and then, at the end of a page, for type-ahead and a key.
class WindowsTerminal final : public Terminal {
  public:
    bool outputIsTerminal() override;
    int screenRows() override;  // of the console window, not its buffer
    bool keyWaiting() override;
    int readKey() override;
};

// Host names are the UTF-8 texts of Windows' own wide names, so that no name
// is lost to a code page; DOS path texts are UTF-8 too, as WindowsHost and
// WindowsEnvironment give them.  The operations on directory entries and on
// open files stand in the order a save takes them, a load's after.
class WindowsFileSystem final : public FileSystem {
  public:
    Status hostPathOf(const char* dosPath, HostPath& host) override;
    // Drops what Windows drops from a name: the dots and blanks that end the
    // last component, unless nothing else is left of it.
    void resolveName(char* dosPath) override;
    // FormatMessage's text, without its line end.
    void describe(const Status& status, char* text, std::size_t room) override;
    FileKind kindOf(const HostPath& path) override;
    EntryFacts entryFacts(const HostPath& path) override;
    Status mayWrite(const HostPath& path) override;
    Status finalPath(const HostPath& path, HostPath& target) override;
    bool sameFile(const HostPath& first, const HostPath& second) override;

    // Readers let others read and write meanwhile; a new file lets no one in.
    File openExisting(const HostPath& path) override;
    File createNew(const HostPath& path) override;
    File openStandardInput() override;

    Status listFiles(const HostPath& prefix, NameVisitor visit, void* context) override;
    Status removeFile(const HostPath& path) override;
    std::uint64_t uniqueNumber() override;
    LinkResult linkFile(const HostPath& from, const HostPath& to, Status& status) override;
    Status moveFile(const HostPath& from, const HostPath& to, bool replace) override;
    Status syncDirectory(const HostPath& path) override;

  private:
    bool sameEntry(const HostPath& first, const HostPath& second) override;
    Status giveAttributes(std::intptr_t handle, const HostPath* like) override;
    IoResult writeFile(std::intptr_t handle, const void* buffer, std::size_t count) override;
    Status syncFile(std::intptr_t handle) override;
    Status closeFile(std::intptr_t handle) override;
    Status fileLength(std::intptr_t handle, std::uint32_t& length) override;
    IoResult readFile(std::intptr_t handle, void* buffer, std::size_t count) override;

    Status unflushed_;  // why a replacement may not survive a power cut
};

// A named mutex for each file locked; the locks are let go when the object
// goes.  Windows mutexes belong to a thread: the one that took a lock lets it
// go.  The operations stand in the order the driver's wait takes them.
class WindowsUpdateLock final : public UpdateLock {
  public:
    WindowsUpdateLock() = default;
    ~WindowsUpdateLock() override;
    WindowsUpdateLock(const WindowsUpdateLock&) = delete;
    WindowsUpdateLock& operator=(const WindowsUpdateLock&) = delete;

    std::uint64_t milliseconds() override;  // GetTickCount64
    LockAttempt tryLock(const HostPath& path, FileIdentity& locked) override;
    bool identityOf(const HostPath& path, FileIdentity& identity) override;
    void release(const FileIdentity& locked) override;
    void pause(unsigned milliseconds) override;

  private:
    HeldLocks<void*> held_;  // each lock's mutex
};

// The environment in UTF-8, so that a directory named in TW is reached by
// its Unicode name.  A value stays until the next call.
class WindowsEnvironment final : public Environment {
  public:
    const char* getEnv(const char* name) override;

  private:
    std::string value_;
};

class WindowsHost {
  public:
    // Puts the command line as Windows keeps it, in Unicode, in place of the
    // C runtime's: the arguments that `namesFile` picks in UTF-8, as the file
    // system takes them, every other one in code page 437, as a DOS command
    // line gave parameter texts, with "?" for a character that has no form
    // there.
    void takeArguments(int& argc, char**& argv, bool (*namesFile)(const char* const*, int));

    WindowsStreams streams;
    WindowsTerminal terminal;
    WindowsFileSystem files;
    WindowsUpdateLock lock;
    WindowsEnvironment environment;

  private:
    std::vector<std::string> arguments_;
    std::vector<char*> argumentList_;
};

}  // namespace tw

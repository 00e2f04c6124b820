// The host's roles on Windows, through the Win32 API.  Standard output is
// written as raw bytes, key presses are read from the console (or one byte at
// a time when standard input is not a console), files are opened with the
// sharing modes DOS programs expect, and the update lock is a named mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shared/console.h"
#include "shared/file_system.h"
#include "shared/terminal.h"
#include "shared/update_lock.h"

namespace tw {

// The bytes go out as they are, "\n" included, with no text-mode translation.
class WindowsStreams final : public StandardStreams {
  public:
    void writeOutput(std::string_view text) override;
    void writeError(std::string_view text) override;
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
// is lost to the ANSI code page.  The operations on directory entries and on
// open files stand in the order a save takes them, a load's after.
class WindowsFileSystem final : public FileSystem {
  public:
    // DOS path texts are widened from the ANSI code page, as the command line
    // and the environment give them.
    Status hostPathOf(const char* dosPath, HostPath& host) override;
    FileKind kindOf(const HostPath& path) override;
    Status finalPath(const HostPath& path, HostPath& target) override;
    bool sameFile(const HostPath& first, const HostPath& second) override;
    bool isFurtherName(const HostPath& path, const HostPath& other) override;

    // Readers let others read and write meanwhile; a new file lets no one in.
    File openExisting(const HostPath& path) override;
    File createNew(const HostPath& path) override;
    File openStandardInput() override;

    Status listFiles(const HostPath& prefix, NameVisitor visit, void* context) override;
    Status removeFile(const HostPath& path, Removal removal) override;
    std::uint64_t uniqueNumber() override;
    LinkResult linkFile(const HostPath& from, const HostPath& to, Status& status) override;
    Status moveFile(const HostPath& from, const HostPath& to, bool replace) override;
    Status syncDirectory(const HostPath& path) override;

  private:
    Status giveAttributes(std::intptr_t handle, const HostPath* like) override;
    IoResult writeFile(std::intptr_t handle, const void* buffer, std::size_t count) override;
    Status syncFile(std::intptr_t handle) override;
    Status closeFile(std::intptr_t handle) override;
    Status fileLength(std::intptr_t handle, std::uint32_t& length) override;
    IoResult readFile(std::intptr_t handle, void* buffer, std::size_t count) override;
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
    struct HeldLock {
        void* mutex = nullptr;
        FileIdentity file;
    };

    HeldLock locks_[2];  // a run locks its setup file; room for one more
};

class WindowsHost {
  public:
    WindowsStreams streams;
    WindowsTerminal terminal;
    WindowsFileSystem files;
    WindowsUpdateLock lock;
};

}  // namespace tw

// The host's roles on Windows, through the Win32 API.  Standard output is
// written as raw bytes, key presses are read from the console (or one byte at
// a time when standard input is not a console), files are opened with the
// sharing modes DOS programs expect, and the update lock is a named mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/terminal.h"
#include "platform/update_lock.h"

namespace tw {

// The bytes go out as they are, "\n" included, with no text-mode translation.
class WindowsStreams final : public StandardStreams {
  public:
    void writeOutput(std::string_view text) override;
    void writeError(std::string_view text) override;
};

class WindowsTerminal final : public Terminal {
  public:
    int readKey() override;
    bool keyWaiting() override;
    int screenRows() override;
    bool outputIsTerminal() override;
};

// Host names are the UTF-8 texts of Windows' own wide names, so that no name
// is lost to the ANSI code page.
class WindowsFileSystem final : public FileSystem {
  public:
    // DOS path texts are widened from the ANSI code page, as the command line
    // and the environment give them.
    Status hostPathOf(const char* dosPath, HostPath& host) override;
    // Through symbolic links and junctions, as GetFinalPathNameByHandle
    // normalizes names: long names, in the case they have on disk.
    Status finalPath(const HostPath& path, HostPath& target) override;
    FileKind kindOf(const HostPath& path) override;
    // By volume serial number and file index.
    bool sameFile(const HostPath& first, const HostPath& second) override;
    bool isFurtherName(const HostPath& path, const HostPath& other) override;

    // Readers let others read and write meanwhile; a new file lets no one in.
    File openExisting(const HostPath& path) override;
    File createNew(const HostPath& path) override;
    File openStandardInput() override;

    // Moves are written through, so a directory has nothing left to flush.
    Status syncDirectory(const HostPath& path) override;
    LinkResult linkFile(const HostPath& from, const HostPath& to, Status& status) override;
    // A move over a file that another program has open for a moment is tried
    // again for a while; a read-only target is replaced all the same.
    Status moveFile(const HostPath& from, const HostPath& to, bool replace) override;
    Status removeFile(const HostPath& path, Removal removal) override;
    Status listFiles(const HostPath& prefix, NameVisitor visit, void* context) override;
    std::uint64_t uniqueNumber() override;

  protected:
    Status fileLength(std::intptr_t handle, std::uint32_t& length) override;
    // One ReadFile or WriteFile; a pipe whose writer has gone has ended.
    IoResult readFile(std::intptr_t handle, void* buffer, std::size_t count) override;
    IoResult writeFile(std::intptr_t handle, const void* buffer, std::size_t count) override;
    // The attributes are set through the handle, which may write even once
    // the file is read-only.
    Status giveAttributes(std::intptr_t handle, const HostPath* like) override;
    Status syncFile(std::intptr_t handle) override;
    Status closeFile(std::intptr_t handle) override;
};

// A named mutex for each file locked; the locks are let go when the object
// goes.  Windows mutexes belong to a thread: the one that took a lock lets it
// go.
class WindowsUpdateLock final : public UpdateLock {
  public:
    WindowsUpdateLock() = default;
    ~WindowsUpdateLock() override;
    WindowsUpdateLock(const WindowsUpdateLock&) = delete;
    WindowsUpdateLock& operator=(const WindowsUpdateLock&) = delete;

    LockAttempt tryLock(const HostPath& path, FileIdentity& locked) override;
    bool identityOf(const HostPath& path, FileIdentity& identity) override;
    void release(const FileIdentity& locked) override;
    std::uint64_t milliseconds() override;
    void pause(unsigned milliseconds) override;

  private:
    static constexpr std::size_t kMaxLocks = 2;

    struct HeldLock {
        void* mutex = nullptr;
        FileIdentity file;
    };

    HeldLock locks_[kMaxLocks];
};

class WindowsHost {
  public:
    WindowsStreams streams;
    WindowsTerminal terminal;
    WindowsFileSystem files;
    WindowsUpdateLock lock;
};

}  // namespace tw

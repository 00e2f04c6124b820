// The host's roles on Windows, through the Win32 API.  Standard output is
// written as characters to a console and as bytes elsewhere, key presses are read from the console
// (or one byte at a time when standard input is not a console), files are opened with the sharing
// modes DOS programs expect, and the update lock is a named mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/roles/console.h"
#include "platform/roles/environment.h"
#include "platform/roles/file_system.h"
#include "platform/roles/interruptions.h"
#include "platform/roles/terminal.h"
#include "platform/roles/update_lock.h"

namespace tw {

// Each "\n" goes out as "\r\n", as DOS wrote text.  Redirected, every other
// byte goes out as it is; to a console, as the character it stands for (see
// consoleTextOf).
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
    int windowRows() override;  // of the console window, not its buffer
    bool keyWaiting() override;
    // From input that is no console, CR LF is one Enter.
    int readKey() override;

  private:
    bool afterReturn_ = false;  // the last key read from such input was CR
};

// What a File's handle points to on this host.  Most files keep their
// handle open until they close.  A file read from a held directory keeps
// none between calls: Windows lets no one replace a file that anyone holds
// open, whatever sharing was granted, so a run waiting for the update lock
// with its setup file open would keep the run that holds the lock from
// saving.  Such a file is opened again by its path for each call, and that
// path must still lead to it.
struct WindowsFile {
    void* handle = nullptr;      // the open HANDLE; none for a file opened for each call
    std::wstring path;           // where such a file is opened
    FileIdentity identity;       // the file that the path must lead to
    std::uint64_t position = 0;  // where its next read starts
    std::uint64_t lockKey = 0;   // its name's, for the update lock; 0 where not known yet
    bool reopened() const { return !path.empty(); }
};

// A file open on Windows (see WindowsFile), which closes its handle when it
// goes unless `owned` is false (standard input).
class WindowsOpenFile final : public OpenFile {
  public:
    explicit WindowsOpenFile(WindowsFile file, bool owned = true)
        : file_(std::move(file)), owned_(owned) {}
    ~WindowsOpenFile() override { close(); }
    WindowsOpenFile(const WindowsOpenFile&) = delete;
    WindowsOpenFile& operator=(const WindowsOpenFile&) = delete;

    EntryFacts facts() override;
    IoResult readSome(void* buffer, std::size_t count) override;
    IoResult writeSome(const void* buffer, std::size_t count) override;
    // Windows gives a new file its maker as owner, and has no group to keep:
    // the old file's access list is what carries who may use it, and `kept`
    // says that all was kept.
    Status giveAttributes(const OpenFile* like, KeptAttributes& kept) override;
    Status sync() override;
    Status close() override;
    // The WindowsFile itself, which the update lock finds the file's name by.
    std::intptr_t handle() const override { return reinterpret_cast<std::intptr_t>(&file_); }

  private:
    WindowsFile file_;
    bool owned_;
    bool closed_ = false;
};

// How a new file takes an existing one's place (see WindowsDirectory::
// moveFile): ReplaceFileW, which gives it what protects the old one, or a
// plain move.  Either leaves the new file's bytes and attributes under the
// old name and no file under the new one's.
enum class Replacement { ReplaceFile, Move };

// Host names are the UTF-8 texts of Windows' own wide names, so that no name
// is lost to a code page; DOS path texts are UTF-8 too, as WindowsHost and
// WindowsEnvironment give them.  Files are held in directories (see
// WindowsDirectory).
class WindowsFileSystem final : public FileSystem {
  public:
    WindowsFileSystem();

    // ReplaceFileW on Windows.  Under wine a move: wine's ReplaceFileW is no
    // replacement in one step (it deletes the old file before it moves the
    // new one in, leaves a file "rf*.tmp" behind when the old one is open,
    // and keeps nothing of it).  Tests take either way.
    Replacement replacement() const { return replacement_; }
    void useReplacement(Replacement way) { replacement_ = way; }

    Status hostPathOf(const char* dosPath, HostPath& host) override;
    // Drops what Windows drops from a name: the dots and blanks that end the
    // last component, unless nothing else is left of it.
    void resolveName(char* dosPath) override;
    FileKind kindOf(const HostPath& path) override;
    Status finalPath(const HostPath& path, HostPath& target) override;

    // The directory of a path is what comes before its last separator, or
    // before the name after a drive's colon ("C:NAME"): the current one where
    // nothing does.
    std::unique_ptr<Directory> holdDirectory(const HostPath& path, HostPath& name,
                                             Status& status) override;
    // Readers let others read and write meanwhile.
    File openExisting(const HostPath& path) override;
    File openStandardInput() override;
    std::uint64_t uniqueNumber() override;

    // A File of the open `handle`, which closes it; where there is none, the
    // failure that GetLastError tells.
    File fileOf(void* handle);
    // A File read by opening `path` again for each call, which fails where
    // the path no longer leads to the file `identity` (see WindowsFile);
    // `lockKey` names its update lock.
    File reopenedFile(const wchar_t* path, const FileIdentity& identity, std::uint64_t lockKey);

  private:
    std::uint64_t uniqueCalls_ = 0;
    Replacement replacement_;
};

// The update locks a run holds, each by the key of the name locked with its
// mutex: a run locks its setup file, with room for one more.
template <class Handle>
class HeldLocks {
  public:
    bool holds(std::uint64_t key) { return find(key) != nullptr; }
    bool full() { return find(kFree) == nullptr; }
    void keep(std::uint64_t key, Handle handle) { *find(kFree) = Held{key, handle}; }
    // Takes out the handle of any lock held; false when none is.
    bool takeAny(Handle& handle) {
        for (Held& held : held_) {
            if (held.key == kFree) continue;
            handle = held.handle;
            held = Held{};
            return true;
        }
        return false;
    }

  private:
    static constexpr std::uint64_t kFree = 0;  // no name's key (see lockKeyOf)
    struct Held {
        std::uint64_t key = kFree;
        Handle handle{};
    };
    Held* find(std::uint64_t key) {
        for (Held& held : held_) {
            if (held.key == key) return &held;
        }
        return nullptr;
    }
    Held held_[2];
};

// A named mutex for each file locked, named after the file's name as Windows
// resolves it (its volume and its final path, case-folded), which a new file
// put in its place keeps: a run that waits gets its turn however often the
// file is replaced meanwhile.  The file need not stay open while a run
// waits; the locks are let go when the object goes.  Windows mutexes belong
// to a thread: the one that took a lock lets it go.  The operations stand in
// the order the driver's wait takes them.
class WindowsUpdateLock final : public UpdateLock {
  public:
    WindowsUpdateLock() = default;
    ~WindowsUpdateLock() override;
    WindowsUpdateLock(const WindowsUpdateLock&) = delete;
    WindowsUpdateLock& operator=(const WindowsUpdateLock&) = delete;

    std::uint64_t milliseconds() override;  // GetTickCount64
    LockAttempt tryLock(File& file, const FileIdentity& identity) override;
    // The lock is the name's, and the file put in place of the one locked
    // has the same name: the lock is kept for it.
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

// Stop requests from the console held by a control handler (see
// interruptions.cpp).
class WindowsInterruptions final : public Interruptions {
  public:
    void hold() override;
    void letThrough() override;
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
    WindowsInterruptions interruptions;

  private:
    std::vector<std::string> arguments_;
    std::vector<char*> argumentList_;
};

}  // namespace tw

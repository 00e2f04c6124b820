// The host roles on a POSIX system.  DOS names are matched against the file
// system without regard to case (see case_blind_names.h), and key
// presses are read from the terminal in raw mode, or one byte at a time when
// standard input is not a terminal.
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdlib>

#include "platform/posix/names.h"
#include "platform/roles/console.h"
#include "platform/roles/environment.h"
#include "platform/roles/file_system.h"
#include "platform/roles/interruptions.h"
#include "platform/roles/terminal.h"
#include "platform/roles/update_lock.h"

namespace tw {

class PosixStreams final : public StandardStreams {
  public:
    PosixStreams();
    Status writeOutput(std::string_view text) override;
    Status writeError(std::string_view text) override;

  private:
    // Standard output and error were closed when the process began: what is
    // written to them is lost, and each write says so.
    bool outputClosed_ = false;
    bool errorClosed_ = false;
};

class PosixTerminal final : public Terminal {
  public:
    int readKey() override;
    bool keyWaiting() override;
    int windowRows() override;
    bool outputIsTerminal() override;

  private:
    // Whether standard input is a terminal, asked of the host once.
    bool inputIsTerminal();
    int inputIsTerminal_ = -1;  // not asked yet
};

class PosixFileSystem final : public FileSystem {
  public:
    Status hostPathOf(const char* dosPath, HostPath& host) override;
    bool settleSpelling(const char* typed, char* candidates, std::size_t room) override;
    Status finalPath(const HostPath& path, HostPath& target) override;
    FileKind kindOf(const HostPath& path) override;
    std::unique_ptr<Directory> holdDirectory(const HostPath& path, HostPath& name,
                                             Status& status) override;
    File openExisting(const HostPath& path) override;
    File openStandardInput() override;
    std::uint64_t uniqueNumber() override;

  private:
    std::uint64_t uniqueCalls_ = 0;
    std::uint64_t uniqueSeed_ = 0;
    PosixDirectoryEntries entries_;
    CaseBlindNames names_{entries_};
};

// An advisory lock (flock) on the setup file itself, held open by the run; no
// lock file is made.  The lock goes when the file is closed.
class PosixUpdateLock final : public UpdateLock {
  public:
    LockAttempt tryLock(File& file, const FileIdentity& identity) override;
    void release(const FileIdentity&) override {}
    std::uint64_t milliseconds() override;
    void pause(unsigned milliseconds) override;
};

// The environment as the C library keeps it.
class PosixEnvironment final : public Environment {
  public:
    const char* getEnv(const char* name) override { return std::getenv(name); }
};

// Stop requests held by blocking their signals (see interruptions.cpp).
class PosixInterruptions final : public Interruptions {
  public:
    void hold() override;
    void letThrough() override;

  private:
    bool held_ = false;
    sigset_t before_{};  // the signal mask to go back to
};

class PosixHost {
  public:
    // The command line arrives as the user's text already.
    void takeArguments(int&, char**&, bool (*)(const char* const*, int)) {}

    PosixStreams streams;
    PosixTerminal terminal;
    PosixEnvironment environment;
    PosixFileSystem files;
    PosixUpdateLock lock;
    PosixInterruptions interruptions;
};

}  // namespace tw

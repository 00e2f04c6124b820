// An in-memory host for unit tests, in every role: files live in a map,
// console output is collected, keys come from a queue, the update lock and
// its clock are simulated, and any file or lock operation can be made to
// fail, or the power cut just before it.
//
// It models what survives a power cut the way a journaling file system
// promises it: the contents of each file as last flushed with syncFile, and
// the entries of each directory as last flushed with syncDirectory.  Many
// file systems also write some later directory operations early, in their
// order, so a cut may keep any prefix of those not yet flushed.  A file's
// attributes count as stored at once.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "driver/driver.h"
#include "driver/lock_wait.h"
#include "params/line_reader.h"
#include "platform/roles/console.h"
#include "platform/roles/environment.h"
#include "platform/roles/file_system.h"
#include "platform/roles/interruptions.h"
#include "platform/roles/terminal.h"
#include "platform/roles/update_lock.h"

namespace tw {

// Thrown by the operation at which the power is cut.
struct PowerCut {};

class MemoryFile;

class MemoryPlatform final : public Console,
                             public Terminal,
                             public Environment,
                             public FileSystem,
                             public UpdateLock,
                             public Interruptions {
  public:
    struct Node {
        std::string bytes;    // as the running system sees them
        std::string stored;   // as a power cut leaves them
        std::string symlink;  // where a symbolic link leads; empty for others
        bool directory = false;
        bool readOnly = false;  // no one may write it
        bool writable = true;   // this run may write it
        unsigned mode = 0644;
        int openCount = 0;
        std::int64_t modified = 0;  // seconds since 1970
    };
    using Entries = std::map<std::string, std::shared_ptr<Node>>;

    // Files and directories by exact path, as the running system sees them;
    // hard links share one node.  The directory of a path is its part up to
    // the last "/" or "\".
    Entries files;
    std::map<std::string, std::string> environment;
    std::deque<int> keys;  // an empty queue answers with a key other than Enter
    int waitingKeys = 0;   // how many of `keys` count as typed ahead
    int rows = 25;         // of the window; 0: not known
    std::string out, err;  // everything written, in order per stream
    std::string console;   // both streams interleaved as a terminal shows them
    // What each attempt at the update lock gives: Busy while another run
    // holds it.  Waiting moves the simulated clock on at once.
    LockAttempt lockAttempt = LockAttempt::Locked;
    std::uint64_t clock = 0;  // milliseconds

    // The host's ways: whether files can have further names (not on FAT, nor
    // across devices), and whether a file that is open cannot be moved,
    // replaced or removed (as on Windows).
    bool hardLinks = true;
    bool openFilesStayPut = false;
    // Whether two names can swap their files in one step.
    bool exchanges = true;
    // Whether stop requests are held now, and how many times they were.
    bool interruptionsHeld = false;
    int holds = 0;

    // Fault injection.  Every file and lock operation is one call, counted in
    // `calls`.  The call numbered failCall, and every call of the operation
    // named `failing` ("writeFile", "syncFile", "tryLock", ...), reports
    // failure; writeFile with shortWrite stores one byte fewer.  At the call numbered cutAtCall
    // the power is cut: it throws PowerCut before it does anything.
    std::string failing;
    bool shortWrite = false;
    int failCall = -1;
    int cutAtCall = -1;
    int calls = 0;
    std::string failedOperation;  // the operation of the call numbered failCall
    // Called with the name of each file and lock operation before it runs.
    std::function<void(const std::string& operation)> beforeCall;

    void addFile(const std::string& path, std::string bytes, unsigned mode = 0644);
    void addDirectory(const std::string& path);
    void addSymlink(const std::string& path, const std::string& target);
    std::string contents(const std::string& path) const;

    // Directory operations not yet flushed, in their order.
    std::size_t unflushedOperations() const { return unflushed_.size(); }
    // The power comes back after a cut: the files are what was flushed, and
    // the first `keptOperations` directory operations not flushed.
    void restorePower(std::size_t keptOperations);
    // The process died, the host did not: every file stays as it was seen.
    void endProcess();

    // The roles of this host, as a run takes them.
    Host host() { return Host{*this, *this, *this, *this, *this, *this}; }

    void writeOut(std::string_view text) override;
    void writeErr(std::string_view text) override;
    void flush() override {}
    int readKey() override;
    bool keyWaiting() override { return waitingKeys > 0 && !keys.empty(); }
    int windowRows() override { return rows; }
    bool outputIsTerminal() override { return false; }
    const char* getEnv(const char* name) override;

    Status hostPathOf(const char* dosPath, HostPath& host) override;
    Status finalPath(const HostPath& path, HostPath& target) override;
    FileKind kindOf(const HostPath& path) override;
    std::unique_ptr<Directory> holdDirectory(const HostPath& path, HostPath& name,
                                             Status& status) override;
    File openExisting(const HostPath& path) override;
    std::uint64_t uniqueNumber() override { return nextUnique_++; }
    bool replacesOnlyClosedFiles() override { return openFilesStayPut; }

    LockAttempt tryLock(File& file, const FileIdentity& identity) override;
    void release(const FileIdentity&) override {}
    std::uint64_t milliseconds() override { return clock; }
    void pause(unsigned milliseconds) override { clock += milliseconds; }
    void hold() override {
        interruptionsHeld = true;
        ++holds;
    }
    void letThrough() override { interruptionsHeld = false; }

  private:
    // One directory operation: names that change together, each to a node
    // or (nullptr) to nothing.
    using Operation = std::vector<std::pair<std::string, std::shared_ptr<Node>>>;

    // Counts a call; true when it is to fail.
    bool call(const char* operation);
    // The node a path finally leads to through symbolic links, or nullptr.
    std::shared_ptr<Node> follow(std::string path) const;
    std::string followedPath(std::string path) const;
    void change(Operation operation);
    void closeAll();
    File open(std::shared_ptr<Node> node);
    // What the entry `path` itself is.
    EntryFacts factsOf(const std::shared_ptr<Node>& node) const;

    friend class MemoryDirectory;
    friend class MemoryFile;

    Entries stored_;  // the entries as a power cut leaves them
    std::vector<Operation> unflushed_;
    std::set<MemoryFile*> open_;  // the files open now, each owned by its File
    std::uint64_t nextUnique_ = 1;
};

// A whole run of the tool on this host.
inline int runTwtune(MemoryPlatform& platform, int argc, const char* const* argv) {
    Host host = platform.host();
    const auto image = std::make_unique<SetupImage>();
    return runTwtune(host, *image, argc, argv);
}

// The host name of a path, for tests that call a file operation directly.
inline HostPath hostPath(const std::string& path) {
    HostPath host;
    host.assign(path);
    return host;
}

}  // namespace tw

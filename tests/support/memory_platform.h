// An in-memory platform for unit tests: files live in a map, console output
// is collected, keys come from a queue, and any file operation can be made to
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
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/line_reader.h"
#include "platform/platform.h"

namespace tw {

// Thrown by the operation at which the power is cut.
struct PowerCut {};

class MemoryPlatform final : public Platform {
  public:
    struct Node {
        std::string bytes;    // as the running system sees them
        std::string stored;   // as a power cut leaves them
        std::string symlink;  // where a symbolic link leads; empty for others
        bool directory = false;
        bool readOnly = false;
        unsigned mode = 0644;
        int openCount = 0;
    };
    using Entries = std::map<std::string, std::shared_ptr<Node>>;

    // Files and directories by exact path, as the running system sees them;
    // hard links share one node.  The directory of a path is its part up to
    // the last "/" or "\".
    Entries files;
    std::map<std::string, std::string> environment;
    std::deque<int> keys;  // an empty queue answers with a key other than Enter
    int waitingKeys = 0;   // how many of `keys` count as typed ahead
    int rows = 24;
    std::string out, err;  // everything written, in order per stream
    std::string console;   // both streams interleaved as a terminal shows them
    LockResult lockResult = LockResult::Locked;
    unsigned long lockWait = 0;  // the wait that lockForUpdate was given last

    // The host's ways: whether files can have further names (not on FAT, nor
    // across devices), and whether a file that is open cannot be moved,
    // replaced or removed (as on Windows).
    bool hardLinks = true;
    bool openFilesStayPut = false;

    // Fault injection.  Every file operation is one call, counted in `calls`.
    // The call numbered failCall, and every call of the operation named
    // `failing` ("writeBytes", "syncFile", ...), reports failure; writeBytes
    // with shortWrite stores one byte fewer.  At the call numbered cutAtCall
    // the power is cut: it throws PowerCut before it does anything.
    std::string failing;
    bool shortWrite = false;
    int failCall = -1;
    int cutAtCall = -1;
    int calls = 0;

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

    void writeOut(std::string_view text) override;
    void writeErr(std::string_view text) override;
    void flushOutput() override {}
    int readKey() override;
    bool keyWaiting() override { return waitingKeys > 0 && !keys.empty(); }
    int screenRows() override { return rows; }
    const char* getEnv(const char* name) override;
    bool pathExists(const char* path) override;
    File openRead(const char* path) override;
    bool fileLength(File file, std::uint32_t& length) override;
    IoResult readBytes(File file, void* buffer, std::size_t count) override;
    IoResult writeBytes(File file, const void* buffer, std::size_t count) override;
    bool closeFile(File file) override;
    bool deleteFile(const char* path) override;
    bool sameFile(const char* first, const char* second) override;
    bool isFurtherName(const char* path, const char* other) override;
    bool hostPath(const char* path, HostPathText& host) override;
    bool finalPath(const char* path, HostPathText& host) override;
    FileKind kindOf(const char* host) override;
    File openExisting(const char* host) override;
    File createNew(const char* host) override;
    bool giveAttributes(File file, const char* likeHost) override;
    bool syncFile(File file) override;
    bool syncDirectory(const char* host) override;
    LinkResult linkFile(const char* from, const char* to) override;
    bool moveFile(const char* from, const char* to, bool replace) override;
    bool removeFile(const char* host) override;
    bool listFiles(const char* hostPrefix, NameVisitor visit, void* context) override;
    std::uint64_t uniqueNumber() override { return nextUnique_++; }
    LockResult lockForUpdate(const char* path, unsigned long waitSeconds) override;
    File openText(const char* path) override;
    IoResult readLine(File file, char* line, std::size_t room) override;
    void closeText(File file) override;

  private:
    struct Open {
        std::shared_ptr<Node> node;
        std::size_t position = 0;
        LineReader reader;
    };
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
    Open* find(File file);
    static IoResult readFromOpen(void* context, void* buffer, std::size_t count);

    Entries stored_;  // the entries as a power cut leaves them
    std::vector<Operation> unflushed_;
    std::map<std::intptr_t, std::unique_ptr<Open>> open_;
    std::intptr_t nextHandle_ = 3;
    std::uint64_t nextUnique_ = 1;
};

}  // namespace tw

// An in-memory platform for unit tests: files live in a map, console output
// is collected, keys come from a queue, and any operation can be made to
// fail, or the "process" made to crash just before a chosen operation runs.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>

#include "platform/line_reader.h"
#include "platform/platform.h"

namespace tw {

// Thrown by an operation chosen to simulate the process dying at that point.
struct SimulatedCrash {};

class MemoryPlatform final : public Platform {
  public:
    struct Node {
        std::string bytes;
        bool directory = false;
        bool readOnly = false;
        unsigned mode = 0644;
    };

    // Files and directories by exact path; hard links share one node.
    std::map<std::string, std::shared_ptr<Node>> files;
    std::map<std::string, std::string> environment;
    std::deque<int> keys;  // an empty queue answers with a key other than Enter
    int waitingKeys = 0;   // how many of `keys` count as typed ahead
    int rows = 24;
    std::string out, err;  // everything written, in order per stream
    std::string console;   // both streams interleaved as a terminal shows them
    LockResult lockResult = LockResult::Locked;

    // Fault injection: the named operation ("writeBytes", "syncFile", ...)
    // reports failure; writeBytes with shortWrite stores one byte fewer.
    std::string failing;
    bool shortWrite = false;
    // Every file-changing operation counts as one step; the step numbered
    // crashAtStep throws SimulatedCrash before it does anything.
    int crashAtStep = -1;
    int steps = 0;

    void addFile(const std::string& path, std::string bytes, unsigned mode = 0644);
    void addDirectory(const std::string& path);
    std::string contents(const std::string& path) const;

    void writeOut(std::string_view text) override;
    void writeErr(std::string_view text) override;
    void flushOutput() override {}
    int readKey() override;
    bool keyWaiting() override { return waitingKeys > 0 && !keys.empty(); }
    int screenRows() override { return rows; }
    const char* getEnv(const char* name) override;
    bool pathExists(const char* path) override { return files.count(path) != 0; }
    File openRead(const char* path) override;
    File createWrite(const char* path) override;
    bool fileLength(File file, std::uint32_t& length) override;
    IoResult readBytes(File file, void* buffer, std::size_t count) override;
    IoResult writeBytes(File file, const void* buffer, std::size_t count) override;
    void closeFile(File file) override;
    bool deleteFile(const char* path) override;
    bool renameFile(const char* from, const char* to) override;
    bool sameFile(const char* first, const char* second) override;
    bool isFurtherName(const char* path, const char* other) override;
    bool keepCopy(const char* from, const char* to) override;
    File createReplacement(const char* path) override;
    bool syncFile(File file) override;
    bool commitReplacement(File file, const char* path) override;
    void discardReplacement(File file) override;
    LockResult lockForUpdate(const char* path) override;
    File openText(const char* path) override;
    IoResult readLine(File file, char* line, std::size_t room) override;
    void closeText(File file) override;

  private:
    struct Open {
        std::string path;  // where the node lives, or the replacement's temp name
        std::shared_ptr<Node> node;
        std::size_t position = 0;
        LineReader reader;
    };
    bool fails(const char* operation) const { return failing == operation; }
    void step();
    File open(const std::string& path, std::shared_ptr<Node> node);
    Open* find(File file);
    static IoResult readFromOpen(void* context, void* buffer, std::size_t count);

    std::map<std::intptr_t, std::unique_ptr<Open>> open_;
    std::intptr_t nextHandle_ = 3;
};

}  // namespace tw

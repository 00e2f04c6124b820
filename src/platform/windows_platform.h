// The platform on a Windows host, through the Win32 API.  Paths are DOS paths
// already, so they are only widened for the W functions.  Standard output is
// buffered and written as raw bytes, key presses are read from the console
// (or one byte at a time when standard input is not a console), and files are
// opened with the sharing modes DOS programs expect.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/line_reader.h"
#include "platform/platform.h"

namespace tw {

class WindowsPlatform final : public Platform {
  public:
    WindowsPlatform() = default;
    ~WindowsPlatform() override;
    WindowsPlatform(const WindowsPlatform&) = delete;
    WindowsPlatform& operator=(const WindowsPlatform&) = delete;

    void writeOut(std::string_view text) override;
    void writeErr(std::string_view text) override;
    void flushOutput() override;
    int readKey() override;
    bool keyWaiting() override;
    int screenRows() override;
    bool outputIsTerminal() override;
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
    std::uint64_t uniqueNumber() override;

    LockResult lockForUpdate(const char* path, unsigned long waitSeconds) override;

    File openText(const char* path) override;
    IoResult readLine(File file, char* line, std::size_t room) override;
    void closeText(File file) override;

  private:
    static constexpr std::size_t kOutputSize = 8192;
    static constexpr std::size_t kMaxTextFiles = 2;
    static constexpr std::size_t kMaxLocks = 2;

    struct TextFile {
        std::intptr_t handle = -1;
        LineReader reader;
    };

    // An update lock held: a mutex named after the file it stands for.
    struct HeldLock {
        void* mutex = nullptr;
        unsigned long volume = 0;
        std::uint64_t index = 0;
    };

    TextFile* findText(File file);
    // Whether this run holds the update lock for the file `path` names.
    bool holdsUpdateLock(const wchar_t* path) const;

    char output_[kOutputSize] = {};
    std::size_t outputUsed_ = 0;
    TextFile texts_[kMaxTextFiles];
    HeldLock locks_[kMaxLocks];
};

}  // namespace tw

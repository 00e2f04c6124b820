// The platform on a POSIX host.  DOS names are matched against the file
// system without regard to case (see posix_names.h), standard output is
// buffered, and key presses are read from the terminal in raw mode, or one
// byte at a time when standard input is not a terminal.
#pragma once

#include <sys/stat.h>

#include <cstddef>

#include "platform/line_reader.h"
#include "platform/platform.h"

namespace tw {

class PosixPlatform final : public Platform {
  public:
    PosixPlatform();
    ~PosixPlatform() override;
    PosixPlatform(const PosixPlatform&) = delete;
    PosixPlatform& operator=(const PosixPlatform&) = delete;

    void writeOut(std::string_view text) override;
    void writeErr(std::string_view text) override;
    void flushOutput() override;
    int readKey() override;
    bool keyWaiting() override;
    int screenRows() override;
    bool outputIsTerminal() override;
    const char* getEnv(const char* name) override;

    bool pathExists(const char* path) override;
    bool settleSpelling(const char* typed, char* candidates, std::size_t room) override;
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
    File openInputText() override;
    IoResult readLine(File file, char* line, std::size_t room) override;
    void closeText(File file) override;

  private:
    static constexpr std::size_t kOutputSize = 8192;
    static constexpr std::size_t kMaxTextFiles = 2;
    static constexpr std::size_t kMaxLocks = 2;

    struct TextFile {
        int fd = -1;
        bool keepOpen = false;  // standard input
        LineReader reader;
    };

    TextFile* findText(File file);
    // Whether this run holds the update lock on the file that `file` describes.
    bool holdsUpdateLock(const struct stat& file) const;
    // Whether standard input is a terminal, asked of the host once.
    bool inputIsTerminal();

    char output_[kOutputSize];  // the first outputUsed_ bytes are waiting
    std::size_t outputUsed_ = 0;
    TextFile texts_[kMaxTextFiles];
    int lockFds_[kMaxLocks] = {-1, -1};
    int inputIsTerminal_ = -1;  // not asked yet
};

}  // namespace tw

// The POSIX host's held directory (see Directory in shared/file_system.h).
#pragma once

#include "shared/file_system.h"

namespace tw {

class PosixDirectory final : public Directory {
  public:
    // Takes over the open directory `fd`.
    explicit PosixDirectory(int fd) : fd_(fd) {}
    ~PosixDirectory() override;
    PosixDirectory(const PosixDirectory&) = delete;
    PosixDirectory& operator=(const PosixDirectory&) = delete;

    EntryFacts entryFacts(const char* name) override;
    File openExisting(const char* name, EntryFacts& facts) override;
    File createNew(const char* name) override;
    Status mayWrite(const char* name) override;
    LinkResult linkFile(const char* from, Directory& target, const char* to,
                        Status& status) override;
    Status moveFile(const char* from, const char* to) override;
    Status removeFile(const char* name) override;
    Status listNames(EntryNameVisitor visit, void* context) override;
    Status sync() override;

  private:
    int fd_;
    bool listed_ = false;  // whether the descriptor has been read to its end
};

}  // namespace tw

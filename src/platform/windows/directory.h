// The Windows host's held directory (see Directory in platform/roles/file_system.h).
#pragma once

#include <string>

#include "platform/roles/file_system.h"
#include "platform/windows/io.h"

namespace tw {

class WindowsFileSystem;

// A directory held by an open handle that lets no one delete it, so that
// neither it nor any directory above it can be renamed or removed while it
// is held.  Each call reaches its entry through the directory's final path,
// which GetFinalPathNameByHandle gave once: a junction or a link on the way
// was resolved then and is not looked at again.
class WindowsDirectory final : public Directory {
  public:
    // Takes over the open directory `handle`, whose final path is `path`;
    // files it opens belong to `files`.
    WindowsDirectory(WindowsFileSystem& files, HANDLE handle, const wchar_t* path);
    ~WindowsDirectory() override;
    WindowsDirectory(const WindowsDirectory&) = delete;
    WindowsDirectory& operator=(const WindowsDirectory&) = delete;

    EntryFacts entryFacts(const char* name) override;
    // The file holds no handle between calls (see WindowsFile).
    File openExisting(const char* name, EntryFacts& facts) override;
    File createNew(const char* name) override;
    Status mayWrite(const char* name) override;
    LinkResult linkFile(const char* from, Directory& target, const char* to,
                        Status& status) override;
    Status moveFile(const char* from, const char* to) override;
    Status removeFile(const char* name) override;
    Status listNames(EntryNameVisitor visit, void* context) override;
    Status sync() override;

    // The path of the entry `name` (one component) in `path`.  It is written
    // as any path is, so that Windows takes the name as it takes every name
    // (dropping the dots and blanks that end it, a device name meaning the
    // device); where that would be too long for Win32, with the "\\?\"
    // prefix, and the name resolved the same way first.
    bool entryPath(const char* name, WidePath& path) const;

  private:
    WindowsFileSystem& files_;
    HANDLE handle_;
    std::wstring path_;     // with the "\\?\" prefix, as Windows gave it
    std::wstring dosPath_;  // without it; empty where the path has no such form
    Status unflushed_;      // why a replacement may not survive a power cut
};

}  // namespace tw

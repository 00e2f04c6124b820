// What the file operations of every host speak in: host paths, and results
// that keep the host's own error code for the messages that name a cause.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tw {

// The longest path text the tool takes as typed or shown (a DOS path), and a
// buffer that holds one: as long as the longest host path, so that every name
// the host can open is taken whole.  DOS paths are plain texts: upper case,
// "\" or "/" between components.  The file system turns one into a HostPath
// once, at the edge (FileSystem::hostPathOf), and every file operation takes
// only that.
inline constexpr std::size_t kMaxPath = 4096;
using PathText = char[kMaxPath + 1];

// A name of the host's own: what its system calls take (on Windows, the
// UTF-8 text of the wide name).  A type of its own, so that a DOS path cannot
// be passed where a host name belongs, nor the other way round.
class HostPath {
  public:
    static constexpr std::size_t kMaxLength = 4096;

    // Only the first byte is set: a path is a few dozen bytes of its 4 KiB,
    // and a run makes several.
    HostPath() { text_[0] = '\0'; }
    HostPath(const HostPath& other) { assign(other.view()); }
    HostPath& operator=(const HostPath& other) {
        if (this != &other) assign(other.view());
        return *this;
    }
    // False, leaving the path empty, when the text does not fit.
    bool assign(std::string_view text) {
        text_[0] = '\0';
        if (text.size() > kMaxLength || text.find('\0') != std::string_view::npos) return false;
        std::memcpy(text_, text.data(), text.size());
        text_[text.size()] = '\0';
        return true;
    }
    const char* c_str() const { return text_; }
    std::string_view view() const { return text_; }
    bool empty() const { return text_[0] == '\0'; }
    // The buffer, for a host that writes a name into it in place; it must
    // stay NUL-terminated.
    using Buffer = char[kMaxLength + 1];
    Buffer& buffer() { return text_; }
    bool operator==(const HostPath& other) const { return view() == other.view(); }

  private:
    Buffer text_;
};

// How a host operation ended: success, or the host's own error code (errno,
// GetLastError) with the host's way of putting it into words, so that a
// failure can be told in the system's own words wherever it is met.
class Status {
  public:
    // Puts the host's own words for one of its error codes in `text`.
    using Describer = void (*)(int hostError, char* text, std::size_t room);

    Status() = default;
    // A failure for which the host gave no reason.
    static Status failure() { return Status(-1, nullptr); }
    static Status failure(int hostError, Describer describer) {
        return hostError == 0 ? failure() : Status(hostError, describer);
    }
    bool ok() const { return error_ == 0; }
    explicit operator bool() const { return ok(); }
    // The host's error code; -1 where the host gave none.
    int hostError() const { return error_; }
    // Whether the host told why it failed.
    bool hasReason() const { return describer_ != nullptr; }
    // The host's words for why it failed, NUL-terminated in `text` (`room`
    // bytes).
    void describe(char* text, std::size_t room) const {
        if (room == 0) return;
        text[0] = '\0';
        if (describer_ != nullptr) describer_(error_, text, room);
    }

  private:
    Status(int error, Describer describer) : error_(error), describer_(describer) {}
    int error_ = 0;
    Describer describer_ = nullptr;
};

// What a read or write achieved: how many bytes it moved, and why it stopped
// short where it failed.
struct IoResult {
    bool ok = false;
    std::size_t count = 0;
    Status failure;
};

// What a name leads to, through symbolic links.
enum class FileKind {
    Missing,  // nothing of that name
    Regular,  // a regular file
    Other,    // a directory, a device, a pipe
    Unknown,  // it cannot be told: no permission to look, a loop of links
};

// Whether something of that name is known to be there.
inline bool exists(FileKind kind) {
    return kind == FileKind::Regular || kind == FileKind::Other;
}

}  // namespace tw

// The console's two output streams.  Banner and usage go to standard error,
// everything else to standard output.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/roles/host_path.h"

namespace tw {

class Console {
  public:
    virtual ~Console() = default;
    // Output may be buffered; flush writes it all out.  Standard error is
    // written at once, after what standard output holds, so that both keep
    // their order on one terminal.
    virtual void writeOut(std::string_view text) = 0;
    virtual void writeErr(std::string_view text) = 0;
    virtual void flush() = 0;
    // Why standard output could not all be written (a closed pipe, a full
    // disk), or success.  The run goes on; what it says is dropped.
    virtual Status outputStatus() const { return Status{}; }
};

// Writes all `count` bytes through `writeSome`, one write of the host that may
// take fewer, unless an error stops it.
template <class WriteSome>
Status writeAll(const char* bytes, std::size_t count, WriteSome writeSome) {
    for (std::size_t done = 0; done < count;) {
        const IoResult put = writeSome(bytes + done, count - done);
        // A write that moves nothing would never end.
        if (!put.ok || put.count == 0) return put.ok ? Status::failure() : put.failure;
        done += put.count;
    }
    return Status{};
}

// The host's standard streams, unbuffered: what a Console is built on.
class StandardStreams {
  public:
    virtual ~StandardStreams() = default;
    // Writes all of `text` unless an error stops it, and tells which.
    virtual Status writeOutput(std::string_view text) = 0;
    virtual Status writeError(std::string_view text) = 0;
};

}  // namespace tw

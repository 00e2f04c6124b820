// Turns raw byte reads into text-mode lines, the way DOS reads a text file:
// carriage returns are dropped wherever they stand and Ctrl-Z ends the file.
// The bytes come from a read function, so any host (or a test double) can
// feed it; it buffers them in a fixed buffer of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/roles/host_path.h"

namespace tw {

class LineReader {
  public:
    // Reads up to `count` bytes into `buffer`.  ok with count 0 means the end
    // of the file; ok == false means a read error, with nothing read.
    using ReadFunction = IoResult (*)(void* context, void* buffer, std::size_t count);

    static constexpr std::size_t kBufferSize = 512;

    LineReader() = default;
    LineReader(ReadFunction read, void* context) { reset(read, context); }

    // Starts over on a new source, forgetting anything still buffered.
    void reset(ReadFunction read, void* context);

    // Copies one line, its line feed included, or the next `room` characters
    // of a longer line, into `line` and NUL-terminates it (`line` holds room +
    // 1 bytes).  ok with count 0 at the end of the file; ok == false on a read
    // error, with count telling what was stored before it.
    IoResult readLine(char* line, std::size_t room);

    // How many of the source's bytes the lines read so far took: the offset
    // of the next line's first byte in the source.
    std::uint64_t position() const { return received_ - (end_ - next_); }

  private:
    // Takes the buffered bytes up to the next line feed, or all of them when
    // there is none, at once when they fit the room and hold nothing to drop
    // or stop at.  True when that ended the line.
    bool takePlainRun(char* line, std::size_t room, std::size_t& count);

    ReadFunction read_ = nullptr;
    void* context_ = nullptr;
    char buffer_[kBufferSize] = {};
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    std::uint64_t received_ = 0;  // bytes the source has handed over
    bool finished_ = false;       // end of file or Ctrl-Z seen: read nothing more
};

}  // namespace tw

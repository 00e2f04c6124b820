/*
 * Output collects in an 8192-byte buffer and goes to the streams when the next text does not fit,
 * on a flush or before error text.
 */
#include "shared/buffered_console.h"

#include <cstring>

namespace tw {

void BufferedConsole::writeOut(std::string_view text) {
    if (text.size() > kSize - used_) flush();
    // Nothing is waiting here, since so long a text fits beside no buffered byte.
    if (text.size() >= kSize) {
        put(text);
        return;
    }
    std::memcpy(buffer_ + used_, text.data(), text.size());
    used_ += text.size();
}

void BufferedConsole::writeErr(std::string_view text) {
    // Standard output goes first, so both keep their order on one terminal.
    flush();
    streams_.writeError(text);
}

void BufferedConsole::flush() {
    if (used_ != 0) put(std::string_view(buffer_, used_));
    used_ = 0;
}

void BufferedConsole::put(std::string_view text) {
    const Status status = streams_.writeOutput(text);
    if (!status && outputStatus_) outputStatus_ = status;
}

}  // namespace tw

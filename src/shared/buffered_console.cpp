#include "shared/buffered_console.h"

#include <cstring>

namespace tw {

void BufferedConsole::writeOut(std::string_view text) {
    if (text.size() > kSize - used_) flush();
    if (text.size() >= kSize) {
        streams_.writeOutput(text);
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
    if (used_ != 0) streams_.writeOutput(std::string_view(buffer_, used_));
    used_ = 0;
}

}  // namespace tw

#include "platform/line_reader.h"

namespace tw {

namespace {

constexpr char kCarriageReturn = 13;
constexpr char kLineFeed = 10;
constexpr char kEndOfText = 26;  // Ctrl-Z

}  // namespace

void LineReader::reset(ReadFunction read, void* context) {
    read_ = read;
    context_ = context;
    next_ = 0;
    end_ = 0;
    finished_ = false;
}

IoResult LineReader::readLine(char* line, std::size_t room) {
    IoResult result{true, 0};
    while (result.count < room) {
        if (next_ == end_) {
            if (finished_ || read_ == nullptr) break;
            const IoResult got = read_(context_, buffer_, sizeof buffer_);
            if (!got.ok) {
                result.ok = false;
                break;
            }
            if (got.count == 0) {
                // Once the source said end of file, it is not asked again: a
                // terminal or pipe would otherwise wait for more input.
                finished_ = true;
                break;
            }
            next_ = 0;
            end_ = got.count < sizeof buffer_ ? got.count : sizeof buffer_;
        }
        const char c = buffer_[next_++];
        if (c == kCarriageReturn) continue;
        if (c == kEndOfText) {
            finished_ = true;
            next_ = end_;
            break;
        }
        line[result.count++] = c;
        if (c == kLineFeed) break;
    }
    line[result.count] = '\0';
    return result;
}

}  // namespace tw

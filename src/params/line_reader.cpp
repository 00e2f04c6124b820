/*
 * Buffers blocks from the read function and hands them out as lines across calls, with next_ and
 * end_ marking the unread part. Each readLine first tries to copy a whole stretch through
 * takePlainRun and falls back to single bytes when that stretch needs filtering or does not fit. A
 * source must be set through reset, or readLine reports end of file.
 */
#include "params/line_reader.h"

#include <cstring>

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
    received_ = 0;
    finished_ = false;
}

bool LineReader::takePlainRun(char* line, std::size_t room, std::size_t& count) {
    const char* run = buffer_ + next_;
    std::size_t length = end_ - next_;
    const void* lineFeed = std::memchr(run, kLineFeed, length);
    // The line feed is part of the run: with "AB\nC" buffered, length becomes 3 and C waits for
    // the next call.
    if (lineFeed != nullptr)
        length = static_cast<std::size_t>(static_cast<const char*>(lineFeed) - run) + 1;
    // The caller keeps count below room, so the subtraction cannot wrap. A refusal leaves next_
    // and count untouched, so the byte loop starts from the same place.
    if (length > room - count || std::memchr(run, kCarriageReturn, length) != nullptr ||
        std::memchr(run, kEndOfText, length) != nullptr) {
        return false;
    }
    std::memcpy(line + count, run, length);
    count += length;
    next_ += length;
    return lineFeed != nullptr;
}

IoResult LineReader::readLine(char* line, std::size_t room) {
    IoResult result{true, 0, {}};
    bool runTried = false;  // once for each buffer: a line with CR goes byte by byte
    while (result.count < room) {
        if (next_ == end_) {
            if (finished_ || read_ == nullptr) break;
            const IoResult got = read_(context_, buffer_, sizeof buffer_);
            if (!got.ok) {
                result.ok = false;
                result.failure = got.failure;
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
            received_ += end_;
            runTried = false;
        }
        if (!runTried) {
            runTried = true;
            if (takePlainRun(line, room, result.count)) break;
            // The whole buffer was copied without a line feed, so the line goes on in the next
            // block.
            if (next_ == end_) continue;
        }
        const char c = buffer_[next_++];
        if (c == kCarriageReturn) continue;
        if (c == kEndOfText) {
            finished_ = true;
            // Dropping the buffered rest makes later calls return count 0, while text before
            // Ctrl-Z is still returned now.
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

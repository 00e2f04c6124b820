/*
 * Checks how LineReader cuts a byte stream into lines, using an in-memory source that decides how
 * many bytes each read returns and where reading fails. The reader pulls bytes through a callback
 * with a context pointer, and readLine fills the caller's buffer with a line or a piece of a long
 * one. An ok result with a count of 0 means the end, while a result that is not ok means a read
 * error.
 */
#include "params/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace tw {
namespace {

// Hands out `data` at most `chunk` bytes per read, fails every read that
// starts at `failAt`, and counts reads made after it reported the end.
struct ByteSource {
    std::string data;
    std::size_t chunk = 512;
    std::size_t failAt = std::string::npos;
    std::size_t position = 0;
    bool ended = false;
    int readsAfterEnd = 0;

    static IoResult read(void* context, void* buffer, std::size_t count) {
        auto& self = *static_cast<ByteSource*>(context);
        if (self.ended) ++self.readsAfterEnd;
        // An error leaves ended alone, so a failed read is never counted as the end. The default
        // npos equals no position, so such a source never fails.
        if (self.position == self.failAt) return IoResult{false, 0, {}};
        std::size_t size = std::min({count, self.chunk, self.data.size() - self.position});
        // Cuts short a read that would cross failAt, so that the next one starts exactly there and
        // fails. With failAt 5 and position 3, at most 2 bytes are handed out.
        if (self.failAt != std::string::npos && self.position < self.failAt) {
            size = std::min(size, self.failAt - self.position);
        }
        std::memcpy(buffer, self.data.data() + self.position, size);
        self.position += size;
        self.ended = size == 0;
        return IoResult{true, size, {}};
    }
};

// Reads lines until the end or an error, with a sentinel past `room` to catch
// writes beyond the promised room + 1 bytes.
std::vector<std::string> readAll(ByteSource& source, std::size_t room, bool* failed = nullptr) {
    LineReader reader(ByteSource::read, &source);
    std::vector<std::string> lines;
    std::vector<char> line(room + 2, '#');
    // The bound keeps a reader that never reports the end from hanging the test.
    for (int guard = 0; guard < 1000; ++guard) {
        const IoResult result = reader.readLine(line.data(), room);
        EXPECT_EQ(line[room + 1], '#') << "wrote past room + 1";
        // strlen stops at the first NUL, so this check only suits data without NUL bytes.
        EXPECT_EQ(std::strlen(line.data()), result.count);
        if (!result.ok || result.count == 0) {
            // After an error the buffer still holds the text read before it; the prefix tells that
            // text from a completed line.
            if (!result.ok) lines.push_back("ERROR:" + std::string(line.data()));
            if (failed != nullptr) *failed = !result.ok;
            break;
        }
        lines.emplace_back(line.data());
    }
    return lines;
}

struct LineCase {
    const char* name;
    std::string data;
    std::size_t room;
    std::vector<std::string> lines;
};

TEST(LineReader, SplitsTextIntoLinesWhateverSizeTheReadsCome) {
    const std::string hundred(100, 'x');
    const std::string thousand(1000, 'y');
    const LineCase cases[] = {
        {"empty file", "", 79, {}},
        {"carriage returns dropped anywhere", "ab\r\n\rc\rd\r\n", 79, {"ab\n", "cd\n"}},
        {"last line without line feed", "ab\ncd", 79, {"ab\n", "cd"}},
        {"empty lines kept", "\n\r\n\n", 79, {"\n", "\n", "\n"}},
        {"Ctrl-Z ends the file",
         "ab\n\x1a"
         "cd\n",
         79,
         {"ab\n"}},
        {"Ctrl-Z inside a line",
         "ab\x1a"
         "cd\n",
         79,
         {"ab"}},
        {"long line in pieces",
         hundred + "\r\nz\n",
         79,
         {std::string(79, 'x'), std::string(21, 'x') + "\n", "z\n"}},
        {"line feed after a full piece comes alone", "ab\r\ncd\n", 2, {"ab", "\n", "cd", "\n"}},
        {"line longer than the reader's buffer", thousand + "\n", 1001, {thousand + "\n"}},
    };
    for (const LineCase& test : cases) {
        // Single-byte reads separate every CR from its LF, reads of 3 move the breaks elsewhere,
        // and 4096 is more than any text here holds.
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
            ByteSource source{test.data, chunk};
            EXPECT_EQ(readAll(source, test.room), test.lines)
                << test.name << ", reads of " << chunk;
            EXPECT_EQ(source.readsAfterEnd, 0) << test.name << ", reads of " << chunk;
        }
    }
}

TEST(LineReader, ReadsNothingPastCtrlZ) {
    ByteSource source{
        "ab\n\x1a"
        "cd\n",
        1};
    // With one byte per read, position shows exactly how far the reader went; larger reads would
    // fetch bytes after Ctrl-Z along with it.
    LineReader reader(ByteSource::read, &source);
    char line[80];
    EXPECT_EQ(reader.readLine(line, 79).count, 3u);
    // The end must last: a second call may not go on to the "cd" behind the Ctrl-Z.
    for (int call = 0; call < 2; ++call) {
        const IoResult result = reader.readLine(line, 79);
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.count, 0u);
    }
    EXPECT_EQ(source.position, 4u);
}

TEST(LineReader, TellsReadErrorFromEndOfFile) {
    // Offset 5 is the line feed after "cd", so the error strikes while that line is unfinished.
    ByteSource source{"ab\ncd\nef\n", 1, 5};
    bool failed = false;
    EXPECT_EQ(readAll(source, 79, &failed), (std::vector<std::string>{"ab\n", "ERROR:cd"}));
    EXPECT_TRUE(failed);

    // failed is still true from the run above, so a normal end has to set it back to false.
    ByteSource whole{"ab\n", 1};
    EXPECT_EQ(readAll(whole, 79, &failed), std::vector<std::string>{"ab\n"});
    EXPECT_FALSE(failed);
}

TEST(LineReader, ResetStartsOverOnANewSource) {
    ByteSource first{"one\ntwo\n"};
    ByteSource second{"three\n"};
    LineReader reader(ByteSource::read, &first);
    char line[80];
    reader.readLine(line, 79);
    // The first source can hand over both its lines in one read, so a reset that kept buffered
    // bytes would return "two" here.
    reader.reset(ByteSource::read, &second);
    reader.readLine(line, 79);
    EXPECT_STREQ(line, "three\n");
}

}  // namespace
}  // namespace tw

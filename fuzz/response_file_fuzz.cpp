// An arbitrary response file read through ParameterSource, named by "@FILE"
// and perhaps followed or preceded by a plain argument.  The first byte
// chooses the argument's presence and place and the spelling of the name;
// with an argument, the next byte is its length and the argument follows.
// The rest is the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "memory_platform.h"
#include "params/parameter_source.h"
#include "params/text_decoder.h"
#include "shared/fail.h"
#include "shared/text.h"

namespace tw {
namespace {

const std::string kReading = "Reading response file FILE\n";
const std::string kClosing = "Closing response file\n";
const std::string kNesting = "Nesting response files are not allowed\a\n";

struct Input {
    bool withArgument = false;
    bool argumentFirst = false;
    std::string name = "@FILE";
    std::string argument;  // as argv holds it: up to its first NUL
    std::string file;
};

Input split(const std::uint8_t* data, std::size_t size) {
    Input input;
    const char* bytes = reinterpret_cast<const char*>(data);
    const std::uint8_t mode = size == 0 ? 0 : data[0];
    std::size_t next = size == 0 ? 0 : 1;
    input.withArgument = (mode & 1) != 0 && next < size;
    input.argumentFirst = (mode & 2) != 0;
    if ((mode & 4) != 0) input.name = "@file";
    if (input.withArgument) {
        std::size_t length = data[next++];
        if (length > size - next) length = size - next;
        input.argument.assign(bytes + next, strnlen(bytes + next, length));
        // A plain argument: one beginning with '@' would name a second file.
        if (!input.argument.empty() && input.argument[0] == '@') input.argument[0] = '=';
        next += length;
    }
    input.file.assign(bytes + next, size - next);
    return input;
}

// The file's bytes as the line reader gets them: after a byte-order mark,
// decoded into code page 437 (the decoder's own tests check how).
std::string decodedBytes(const std::string& file) {
    struct Whole {
        const std::string& bytes;
        std::size_t position = 0;
        static IoResult read(void* context, void* buffer, std::size_t count) {
            auto& self = *static_cast<Whole*>(context);
            const std::size_t size = std::min(count, self.bytes.size() - self.position);
            std::memcpy(buffer, self.bytes.data() + self.position, size);
            self.position += size;
            return IoResult{true, size, {}};
        }
    } whole{file};
    TextDecoder decoder;
    decoder.reset(Whole::read, &whole);
    std::string decoded;
    char buffer[LineReader::kBufferSize];
    for (IoResult got; (got = TextDecoder::read(&decoder, buffer, sizeof buffer)).count != 0;) {
        decoded.append(buffer, got.count);
    }
    return decoded;
}

// The file as a text-mode read sees it: carriage returns dropped, the end at
// the first Ctrl-Z.
std::string textOf(const std::string& file) {
    std::string text;
    for (char c : decodedBytes(file)) {
        if (c == '\x1A') break;
        if (c != '\r') text += c;
    }
    return text;
}

// How many pieces of at most 79 characters (a line feed included) the lines
// of the text come in.
std::size_t pieceCount(const std::string& text) {
    std::size_t pieces = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t lineFeed = text.find('\n', start);
        std::size_t end = lineFeed == std::string::npos ? text.size() : lineFeed + 1;
        pieces += (end - start + kMaxResponseLine - 1) / kMaxResponseLine;
        start = end;
    }
    return pieces;
}

bool isLeadingSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

void checkFileParameter(const std::string& parameter, const std::string& text) {
    require(!parameter.empty(), "no empty parameter from a file");
    require(parameter.size() <= kMaxResponseLine, "a file parameter has at most 79 characters");
    require(!isLeadingSpace(parameter[0]) && parameter[0] != ';' && parameter[0] != '@',
            "a file parameter starts with no blank, comment or '@'");
    require(parameter.find_first_of("\r\n\x1A") == std::string::npos,
            "no line end or Ctrl-Z in a parameter");
    require(text.find(parameter) != std::string::npos, "a file parameter is text of the file");
}

void readAll(const Input& input) {
    MemoryPlatform platform;
    platform.addFile("FILE", input.file);
    std::vector<const char*> argv{"twtune"};
    if (input.withArgument && input.argumentFirst) argv.push_back(input.argument.c_str());
    argv.push_back(input.name.c_str());
    if (input.withArgument && !input.argumentFirst) argv.push_back(input.argument.c_str());

    std::vector<std::string> parameters;
    std::string failure;
    try {
        ParameterSource source(platform, platform, static_cast<int>(argv.size()), argv.data(), 1);
        while (const char* parameter = source.nextParameter()) parameters.emplace_back(parameter);
    } catch (const Failure& caught) {
        failure = caught.message;
    }

    char cutArgument[kMaxParameter + 1];
    copyCut(cutArgument, input.argument.c_str(), kMaxParameter);
    std::size_t fromFile = parameters.size();
    if (input.withArgument && input.argumentFirst) {
        require(!parameters.empty() && parameters.front() == cutArgument,
                "the first argument comes first, cut to 80");
        parameters.erase(parameters.begin());
        --fromFile;
    }
    if (input.withArgument && !input.argumentFirst && failure.empty()) {
        require(!parameters.empty() && parameters.back() == cutArgument,
                "the last argument comes last, cut to 80");
        parameters.pop_back();
        --fromFile;
    }
    const std::string text = textOf(input.file);
    require(fromFile <= pieceCount(text), "no more parameters than pieces");
    for (const std::string& parameter : parameters) checkFileParameter(parameter, text);

    if (failure.empty()) {
        require(platform.out == kReading + kClosing, "a read file is opened and closed");
    } else {
        require(failure == kNesting, "the only failure is a nested response file");
        require(text.find('@') != std::string::npos, "nesting is reported only for an '@'");
        require(platform.out == kReading, "a failed file is not reported closed");
    }
}

}  // namespace
}  // namespace tw

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tw::readAll(tw::split(data, size));
    return 0;
}

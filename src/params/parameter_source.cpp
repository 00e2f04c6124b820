#include "params/parameter_source.h"

#include <cstdio>
#include <cstring>

#include "shared/code_page_437.h"
#include "shared/fail.h"
#include "shared/print.h"
#include "shared/text.h"
#include "shared/typed_names.h"

namespace tw {
namespace {

// A response file's bytes come one read at a time, as the line reader asks.
IoResult readSome(void* context, void* buffer, std::size_t count) {
    return static_cast<File*>(context)->readSome(buffer, count);
}

bool holdsOnlyWhiteSpace(const char* text) {
    while (isWhiteSpace(*text)) ++text;
    return *text == '\0';
}

}  // namespace

ParameterSource::ParameterSource(Console& console, FileSystem& files, int argc,
                                 const char* const* argv, int firstIndex, const SourceRules& rules)
    : console_(console),
      files_(files),
      argc_(argc),
      argv_(argv),
      nextIndex_(firstIndex),
      rules_(rules) {
    context_.withSecrets = rules.withSecrets;
}

void ParameterSource::readStandardInputAhead() {
    bool asked = false;
    for (int index = nextIndex_; index < argc_; ++index) {
        asked = asked || std::strcmp(argv_[index], "@-") == 0;
    }
    if (!asked) return;
    File input = files_.openStandardInput();
    if (!input) return;  // met where "@-" stands, as it was before
    readAhead_ = true;
    char chunk[4096];
    for (;;) {
        const IoResult got = input.readSome(chunk, sizeof chunk);
        if (!got.ok) {
            inputFailure_ = got.failure.ok() ? Status::failure() : got.failure;
            break;
        }
        if (got.count == 0) break;
        input_.append(chunk, got.count);
        if (input_.size() > kMaxStandardInput) {
            failOnStandardError(
                "Standard input is longer than 16 MiB; no response file is that long\n");
        }
    }
}

IoResult ParameterSource::readAhead(void* context, void* buffer, std::size_t count) {
    auto* source = static_cast<ParameterSource*>(context);
    const std::size_t left = source->input_.size() - source->inputTaken_;
    // What came before a read error is still read, as it was from the stream.
    if (left == 0 && !source->inputFailure_) return IoResult{false, 0, source->inputFailure_};
    const std::size_t moved = count < left ? count : left;
    std::memcpy(buffer, source->input_.data() + source->inputTaken_, moved);
    source->inputTaken_ += moved;
    return IoResult{true, moved, {}};
}

char* ParameterSource::nextParameter() {
    for (;;) {
        if (responseFile_) {
            if (char* line = nextResponseLine()) return line;
            continue;
        }
        if (nextIndex_ >= argc_) return nullptr;
        const char* argument = argv_[nextIndex_++];
        if (argument[0] == '@') {
            openResponseFile(argument + 1);
            continue;
        }
        takeArgument(argument);
        return buffer_;
    }
}

void ParameterSource::takeArgument(const char* argument) {
    context_.asBytes = !rules_.unicodeArguments;
    context_.secret = false;
    context_.missingCount = 0;
    std::string converted;
    if (rules_.unicodeArguments) {
        // The characters beyond the parameter's room are not stored.
        converted = codePage437Replacing(argument, [this](std::size_t at, std::uint32_t character) {
            if (at < kMaxParameter) context_.missing[context_.missingCount++] = character;
        });
        argument = converted.c_str();
    }
    copyCut(buffer_, argument, kMaxParameter);
    if (strnlen(argument, kMaxParameter + 1) <= kMaxParameter) return;
    const std::string shown = shownParameter(buffer_, context_);
    if (rules_.strict) {
        failOnStandardError(
            "Refused by --strict: an argument is longer than 80 characters and would be cut to "
            "its first 80: %s\n",
            shown.c_str());
    }
    printErr(console_,
             "Warning: an argument is longer than 80 characters and was cut to its first 80: %s\n",
             shown.c_str());
}

void ParameterSource::markPlace(Failure& failure) const {
    if (!responseFile_ || currentLine() == 0) return;
    std::snprintf(failure.place, sizeof failure.place, "%s:%lu", responseName_, currentLine());
}

char* ParameterSource::nextResponseLine() {
    for (;;) {
        IoResult read = reader_.readLine(buffer_, kMaxResponseLine);
        context_.asBytes = !decoder_.decoding();
        context_.missingCount = 0;
        decoder_.takeMissingBefore(reader_.position(), [this](std::uint32_t character) {
            if (context_.missingCount < ParameterContext::kMaxMissing) {
                context_.missing[context_.missingCount++] = character;
            }
        });
        if (!read.ok) {
            failBecause(responseHost_, read.failure, "Can't read response file\a\n");
        }
        if (read.count == 0) {
            console_.writeOut("Closing response file\n");
            responseFile_.close();
            return nullptr;
        }
        // The line feed, when the piece has one, is its last byte.  A NUL byte
        // in the file ends the text there, as it ends any C text.
        std::size_t end = read.count;
        // A piece without a line feed ends the file or is followed by the
        // rest of its line, which tells that the line was longer than a
        // parameter when it holds more than white space.  The rest of a line
        // that set the password may be the password's.
        context_.secret = false;
        if (pieceOpen_) [[unlikely]] {
            if (!holdsOnlyWhiteSpace(buffer_)) tellLongLine();
            pieceOpen_ = false;
            context_.secret = secretLine_;
        }
        if (buffer_[end - 1] == '\n') {
            buffer_[--end] = '\0';
            ++linesEnded_;
        } else {
            pieceOpen_ = true;
        }
        std::size_t start = 0;
        while (isWhiteSpace(buffer_[start])) ++start;
        if (start != 0) std::memmove(buffer_, buffer_ + start, end - start + 1);
        if (pieceOpen_) [[unlikely]] {
            secretLine_ = context_.secret || namesPasswordItem(buffer_);
        }
        if (buffer_[0] == '@') fail("Nesting response files are not allowed\a\n");
        if (buffer_[0] == '\0' || buffer_[0] == ';') continue;
        return buffer_;
    }
}

void ParameterSource::tellLongLine() {
    if (rules_.strict) {
        failOnStandardError(
            "Refused by --strict: the line is longer than 79 characters, and what follows its "
            "first 79 would be read as a parameter of its own\n");
    }
    printErr(console_,
             "Warning: %s:%lu: the line is longer than 79 characters, and what follows its first "
             "79 is read as a parameter of its own\n",
             responseName_, linesEnded_ + 1);
}

void ParameterSource::openResponseFile(const char* name) {
    // Names are paths like the setup path: upper case, at most 80 characters.
    PathText typedName;
    PathText upperName;
    copyCut(typedName, name, kMaxPath);
    std::memcpy(upperName, typedName, sizeof upperName);
    toUpperAscii(upperName);
    // A name is never cut to fit: the part that fits may name another file.
    if (std::strlen(name) > kMaxPath) {
        printErr(console_, "twtune: a response file name is at most %lu characters\n",
                 static_cast<unsigned long>(kMaxPath));
        fail("Can't open response file %s\a\n", upperName);
    }
    // "-" alone is standard input; a file of that name is reached as "./-".
    if (std::strcmp(name, "-") == 0) {
        responseFile_ = files_.openStandardInput();
        responseHost_.assign("-");
    } else {
        settleTypedName(files_, typedName, upperName);
        const Status named = files_.hostPathOf(upperName, responseHost_);
        if (named) responseFile_ = files_.openExisting(responseHost_);
        if (!responseFile_) {
            failBecause(responseHost_, named ? responseFile_.failure() : named,
                        "Can't open response file %s\a\n", upperName);
        }
    }
    if (!responseFile_) fail("Can't open response file %s\a\n", upperName);
    if (readAhead_ && std::strcmp(name, "-") == 0) {
        decoder_.reset(readAhead, this);
    } else {
        decoder_.reset(readSome, &responseFile_);
    }
    reader_.reset(TextDecoder::read, &decoder_);
    secretLine_ = false;
    std::memcpy(responseName_, typedName, sizeof responseName_);
    linesEnded_ = 0;
    pieceOpen_ = false;
    printOut(console_, "Reading response file %s\n", upperName);
}

}  // namespace tw

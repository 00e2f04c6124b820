// Where an update run's parameters come from: the command-line arguments
// after the setup path, and response files named by "@" arguments.
#pragma once

#include <cstddef>
#include <string>

#include "params/line_reader.h"
#include "params/parameter_context.h"
#include "params/text_decoder.h"
#include "platform/roles/console.h"
#include "platform/roles/file_system.h"
#include "shared/fail.h"

namespace tw {

inline constexpr std::size_t kMaxParameter = 80;     // from the command line
inline constexpr std::size_t kMaxResponseLine = 79;  // one piece of a response file line
// The most of standard input that "@-" reads: far more than any real response
// file holds, and a bound on the memory a run takes.
inline constexpr std::size_t kMaxStandardInput = 16u << 20;

// How a run takes its parameters.
struct SourceRules {
    // An argument cut to its first 80 characters, or a response file line
    // read in pieces, fails the run instead of being warned about.
    bool strict = false;
    // Messages show the password as it is.
    bool withSecrets = false;
    // The arguments are UTF-8, as a Unicode command line gives them, and are
    // taken into code page 437 here, each character it lacks given as "?".
    bool unicodeArguments = false;
};

class ParameterSource {
  public:
    // Parameters start at argv[firstIndex].  A response file that begins
    // with a UTF-8 or UTF-16 byte-order mark is taken into code page 437;
    // one without is read as its bytes.
    ParameterSource(Console& console, FileSystem& files, int argc, const char* const* argv,
                    int firstIndex, const SourceRules& rules = {});
    ParameterSource(const ParameterSource&) = delete;
    ParameterSource& operator=(const ParameterSource&) = delete;

    // Reads standard input whole now when an "@-" argument will ask for it
    // later, so that the run does not hold the update lock while it waits for
    // input.  What it read, or its failure, is met where "@-" stands.
    void readStandardInputAhead();

    // The next parameter, or nullptr when all sources are used up.  The text
    // stays valid until the next call; the caller may change it in place.
    char* nextParameter();

    // What is known of the last parameter's characters beyond its bytes.
    const ParameterContext& context() const { return context_; }

    // Puts into the failure where the last parameter came from, when that
    // was a response file: its name as typed and the line's number.
    void markPlace(Failure& failure) const;

  private:
    // The next parameter line of the open response file, or nullptr at its end.
    char* nextResponseLine();
    void openResponseFile(const char* name);
    // Warns about a response file line that is read in pieces, or fails.
    void tellLongLine();
    // An argument as the parameter buffer takes it, with what is known of
    // its characters.
    void takeArgument(const char* argument);
    // Gives the line reader the bytes of standard input read ahead.
    static IoResult readAhead(void* context, void* buffer, std::size_t count);

    Console& console_;
    FileSystem& files_;
    int argc_;
    const char* const* argv_;
    int nextIndex_;
    SourceRules rules_;
    ParameterContext context_;
    File responseFile_;      // the open response file, read in text mode by reader_
    HostPath responseHost_;  // its host name, for the reason of a failure
    TextDecoder decoder_;    // between the file and reader_
    LineReader reader_;
    PathText responseName_ = {};    // as typed, for the places of failures
    unsigned long linesEnded_ = 0;  // the lines whose line feed has been read
    bool pieceOpen_ = false;        // the last piece ended without a line feed
    bool secretLine_ = false;       // the line of the last piece set the password
    // The number of the line the last piece came from.
    unsigned long currentLine() const { return linesEnded_ + (pieceOpen_ ? 1u : 0u); }
    bool readAhead_ = false;  // standard input is in `input_`, or its failure in `inputFailure_`
    std::string input_;
    std::size_t inputTaken_ = 0;
    Status inputFailure_;
    // Aligned as the library's word-at-a-time string calls read it best.
    alignas(64) char buffer_[kMaxParameter + 1] = {};
};

}  // namespace tw

// Where an update run's parameters come from: the command-line arguments
// after the setup path, and response files named by "@" arguments.
#pragma once

#include <cstddef>
#include <string>

#include "params/line_reader.h"
#include "platform/roles/console.h"
#include "platform/roles/file_system.h"
#include "shared/fail.h"

namespace tw {

inline constexpr std::size_t kMaxParameter = 80;     // from the command line
inline constexpr std::size_t kMaxResponseLine = 79;  // one piece of a response file line
// The most of standard input that "@-" reads: far more than any real response
// file holds, and a bound on the memory a run takes.
inline constexpr std::size_t kMaxStandardInput = 16u << 20;

class ParameterSource {
  public:
    // Parameters start at argv[firstIndex].  An argument cut to its first 80
    // characters, or a response file line read in pieces, is warned about on
    // standard error; with `strict` it fails the run instead.
    ParameterSource(Console& console, FileSystem& files, int argc, const char* const* argv,
                    int firstIndex, bool strict = false);
    ParameterSource(const ParameterSource&) = delete;
    ParameterSource& operator=(const ParameterSource&) = delete;

    // Reads standard input whole now when an "@-" argument will ask for it
    // later, so that the run does not hold the update lock while it waits for
    // input.  What it read, or its failure, is met where "@-" stands.
    void readStandardInputAhead();

    // The next parameter, or nullptr when all sources are used up.  The text
    // stays valid until the next call; the caller may change it in place.
    char* nextParameter();

    // Puts into the failure where the last parameter came from, when that
    // was a response file: its name as typed and the line's number.
    void markPlace(Failure& failure) const;

  private:
    // The next parameter line of the open response file, or nullptr at its end.
    char* nextResponseLine();
    void openResponseFile(const char* name);
    // Warns about a response file line that is read in pieces, or fails.
    void tellLongLine();
    // Gives the line reader the bytes of standard input read ahead.
    static IoResult readAhead(void* context, void* buffer, std::size_t count);

    Console& console_;
    FileSystem& files_;
    int argc_;
    const char* const* argv_;
    int nextIndex_;
    bool strict_;
    File responseFile_;      // the open response file, read in text mode by reader_
    HostPath responseHost_;  // its host name, for the reason of a failure
    LineReader reader_;
    PathText responseName_ = {};    // as typed, for the places of failures
    unsigned long linesEnded_ = 0;  // the lines whose line feed has been read
    bool pieceOpen_ = false;        // the last piece ended without a line feed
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

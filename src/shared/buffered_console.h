// The console over the host's standard streams: standard output is gathered
// in a buffer, since a listing or a long response file writes many short
// lines; standard error is written at once, after what output is waiting.
#pragma once

#include <cstddef>

#include "platform/roles/console.h"

namespace tw {

class BufferedConsole final : public Console {
  public:
    explicit BufferedConsole(StandardStreams& streams) : streams_(streams) {}
    ~BufferedConsole() override { flush(); }
    BufferedConsole(const BufferedConsole&) = delete;
    BufferedConsole& operator=(const BufferedConsole&) = delete;

    void writeOut(std::string_view text) override;
    void writeErr(std::string_view text) override;
    void flush() override;
    Status outputStatus() const override { return outputStatus_; }

  private:
    static constexpr std::size_t kSize = 8192;

    // Writes to standard output, keeping the first failure.
    void put(std::string_view text);

    StandardStreams& streams_;
    Status outputStatus_;
    char buffer_[kSize];  // the first used_ bytes are waiting
    std::size_t used_ = 0;
};

// A quiet run's console: standard output is dropped, standard error kept.
class QuietConsole final : public Console {
  public:
    explicit QuietConsole(Console& console) : console_(console) {}
    void writeOut(std::string_view) override {}
    void writeErr(std::string_view text) override { console_.writeErr(text); }
    void flush() override { console_.flush(); }
    Status outputStatus() const override { return console_.outputStatus(); }

  private:
    Console& console_;
};

}  // namespace tw

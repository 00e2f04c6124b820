// Keys and screen: what paging and the list mode's prompt need.
#pragma once

namespace tw {

// The code readKey gives for the Enter key.
inline constexpr int kEnterKey = 13;

class Terminal {
  public:
    virtual ~Terminal() = default;
    // One key press without echo, waiting for it; Enter gives kEnterKey.
    // Input that is not a console gives one byte per call, line feed and
    // carriage return as kEnterKey, and a key other than Enter at its end.
    virtual int readKey() = 0;
    // Whether a key press is already waiting (type-ahead).
    virtual bool keyWaiting() = 0;
    // Text rows on screen minus one; 24 when output is not a console.
    virtual int screenRows() = 0;
    // Whether standard output is a terminal (a console) that a person reads,
    // rather than a file or a pipe.
    virtual bool outputIsTerminal() = 0;
};

}  // namespace tw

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
    // How many text rows the window that shows standard output has, as the
    // host reports them; 0 when output is not a console or it cannot tell.
    virtual int windowRows() = 0;
    // Whether standard output is a terminal (a console) that a person reads,
    // rather than a file or a pipe.
    virtual bool outputIsTerminal() = 0;
};

// The text rows on screen minus one, as DOS kept them (24 on a screen of 25
// lines): what paging counts with.  24 where the host cannot tell; a window
// of a single row still pages one row at a time.
inline int screenRows(Terminal& terminal) {
    constexpr int kUnknownRows = 24;
    const int rows = terminal.windowRows();
    if (rows <= 0) return kUnknownRows;
    return rows > 1 ? rows - 1 : 1;
}

}  // namespace tw

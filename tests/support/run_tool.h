// Runs the built tool as a child process in a chosen directory, with a
// chosen environment and standard input, and collects what it printed.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tw {

struct ToolRun {
    std::string out;
    std::string err;
    int status = -1;  // the exit status, or 128 + signal number
};

struct ToolOptions {
    std::string directory = ".";
    std::string input;           // fed to standard input through a pipe
    bool inputFromNull = false;  // standard input is /dev/null instead
    // Variables set for the run, and variables removed from it.
    std::vector<std::pair<std::string, std::string>> environment;
    std::vector<std::string> unset = {"TW"};
    int timeoutSeconds = 20;
    // POSIX only: a command the tool is started through (such as setpriv
    // with another user), standard output sent to a file instead (such as
    // /dev/full), and standard input or output closed.
    std::vector<std::string> prefix;
    std::string outputPath;
    bool closeInput = false;
    bool closeOutput = false;
};

ToolRun runTool(const std::string& binary, const std::vector<std::string>& arguments,
                const ToolOptions& options = {});

// Starts one run of the tool for each argument list, all at once, in
// options.directory with options' environment and the null device for all
// its standard streams.  Returns their exit statuses in the same order: -1
// for a run that could not be started, 128 + 9 for one still going after
// options.timeoutSeconds, which is then killed.
std::vector<int> runToolsAtOnce(const std::string& binary,
                                const std::vector<std::vector<std::string>>& argumentLists,
                                const ToolOptions& options);

// A fresh temporary directory, removed with everything in it on destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// The file's bytes, or "<missing>" where it cannot be read.
std::string readHostFile(const std::string& path);
void writeHostText(const std::string& path, const std::string& bytes);

// Makes a file read-only the host's own way: no write permission for anyone
// on POSIX, the read-only attribute on Windows.
void makeReadOnly(const std::string& path);

}  // namespace tw

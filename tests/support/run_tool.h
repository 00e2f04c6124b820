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
};

ToolRun runTool(const std::string& binary, const std::vector<std::string>& arguments,
                const ToolOptions& options = {});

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

std::string readHostFile(const std::string& path);
void writeHostText(const std::string& path, const std::string& bytes);

}  // namespace tw

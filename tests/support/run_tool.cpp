/*
 * Runs a program in forked children and turns how each ended into one status number. Both entry
 * points share execChild, which sets up streams, directory and environment in the child and then
 * replaces it with the program. runTool feeds the input first, then collects both outputs with
 * poll until they close, and reaps the child last. runToolsAtOnce forks the whole batch before it
 * waits for the first child, so that the runs overlap.
 */
#include "run_tool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "tool_emulator.h"

extern char** environ;

namespace tw {
namespace {

// Reads errno, so call it directly after the operation it tests, before another call can change
// the value.
void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Runs only in the forked child and leaves by exec or _exit, so the parent's code is never
// continued there. A failed setup shows as a status: 125 for the output file, 126 for the
// directory, 127 for the exec.
[[noreturn]] void execChild(const std::string& binary, const std::vector<std::string>& arguments,
                            const ToolOptions& options, int input, int out, int err) {
    // The copies dup2 makes lack the close-on-exec flag, so streams 0 to 2 survive the exec while
    // the original descriptors vanish.
    dup2(input, 0);
    if (!options.outputPath.empty()) {
        const int file = open(options.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file < 0) _exit(125);
        dup2(file, 1);
    } else {
        dup2(out, 1);
    }
    dup2(err, 2);
    if (options.closeInput) close(0);
    if (options.closeOutput) close(1);
    // Comes after the output file is opened: a relative outputPath counts from the caller's
    // directory, a relative binary from options.directory.
    if (chdir(options.directory.c_str()) != 0) _exit(126);
    // Removal comes first, so a variable named in both lists ends up set.
    for (const auto& name : options.unset) unsetenv(name.c_str());
    for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
    // Where the host cannot start the tool itself, its emulator starts it.
    std::vector<char*> argv;
    for (const auto& word : options.prefix) argv.push_back(const_cast<char*>(word.c_str()));
    for (const char* const* word = kToolEmulator; *word != nullptr; ++word) {
        argv.push_back(const_cast<char*>(*word));
    }
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // With a prefix, its first word may be a bare command name, which execvp looks up in PATH.
    if (options.prefix.empty()) {
        execv(argv[0], argv.data());
    } else {
        execvp(argv[0], argv.data());
    }
    _exit(127);
}

// A child killed by SIGKILL, signal 9, gives 128 + 9 = 137.
int exitStatus(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits for the child to end, killing it at the deadline.
int waitUntil(pid_t child, std::chrono::steady_clock::time_point deadline) {
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(child, SIGKILL);
            // The kill is followed by a blocking wait, which reaps the child and fetches its
            // status.
            ended = waitpid(child, &status, 0);
            break;
        }
        const timespec pause{0, 10'000'000};
        nanosleep(&pause, nullptr);
    }
    return ended == child ? exitStatus(status) : -1;
}

}  // namespace

ToolRun runTool(const std::string& binary, const std::vector<std::string>& arguments,
                const ToolOptions& options) {
    int inPipe[2], outPipe[2], errPipe[2];
    // Close-on-exec keeps the child from inheriting the write end of its own input, which would
    // hide the end of file from it.
    check(pipe2(inPipe, O_CLOEXEC) == 0 && pipe2(outPipe, O_CLOEXEC) == 0 &&
              pipe2(errPipe, O_CLOEXEC) == 0,
          "pipe");
    int input = options.inputFromNull ? open("/dev/null", O_RDONLY | O_CLOEXEC) : inPipe[0];
    pid_t child = fork();
    check(child >= 0, "fork");
    if (child == 0) execChild(binary, arguments, options, input, outPipe[1], errPipe[1]);
    if (options.inputFromNull) close(input);
    close(inPipe[0]);
    // The parent must give up its write ends, or the reads below would never see the end of the
    // output.
    close(outPipe[1]);
    close(errPipe[1]);
    // Feed the input at once; a child that stops reading early just drops it.
    signal(SIGPIPE, SIG_IGN);
    std::size_t fed = 0;
    while (fed < options.input.size()) {
        ssize_t n = write(inPipe[1], options.input.data() + fed, options.input.size() - fed);
        if (n <= 0) break;
        fed += static_cast<std::size_t>(n);
    }
    close(inPipe[1]);

    ToolRun run;
    pollfd streams[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    int waitedMs = 0;
    while (open > 0) {
        int ready = poll(streams, 2, 100);
        // Only polls that stay silent for 100 ms count, and output does not reset the sum. With a
        // timeout of 20 seconds, the 201st silent poll kills the child.
        if (ready == 0 && (waitedMs += 100) > options.timeoutSeconds * 1000) {
            kill(child, SIGKILL);
            break;
        }
        for (int index = 0; index < 2; ++index) {
            if (streams[index].fd < 0 || streams[index].revents == 0) continue;
            char buffer[4096];
            ssize_t n = read(streams[index].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[index]->append(buffer, static_cast<std::size_t>(n));
            } else {
                close(streams[index].fd);
                // poll skips negative descriptors, so the finished stream stays in the array while
                // the other is still read.
                streams[index].fd = -1;
                --open;
            }
        }
    }
    for (auto& stream : streams) {
        if (stream.fd >= 0) close(stream.fd);
    }
    int status = 0;
    waitpid(child, &status, 0);
    run.status = exitStatus(status);
    return run;
}

std::vector<int> runToolsAtOnce(const std::string& binary,
                                const std::vector<std::vector<std::string>>& argumentLists,
                                const ToolOptions& options) {
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    check(null >= 0, "/dev/null");
    std::vector<pid_t> children;
    for (const auto& arguments : argumentLists) {
        const pid_t child = fork();
        if (child == 0) execChild(binary, arguments, options, null, null, null);
        children.push_back(child);
    }
    close(null);
    // One deadline serves the whole batch. A child that ended in time but is reached after it
    // still gives its own status, as waitUntil asks waitpid before it looks at the clock.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    std::vector<int> statuses;
    for (const pid_t child : children)
        statuses.push_back(child < 0 ? -1 : waitUntil(child, deadline));
    return statuses;
}

TempDir::TempDir() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/twtune-test-XXXXXX";
    check(mkdtemp(pattern) != nullptr, "mkdtemp");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Make read-only entries removable again before removing the tree.
    for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
        // Directories need this too: removing an entry takes write and search permission on its
        // parent.
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
}

void makeReadOnly(const std::string& path) {
    check(chmod(path.c_str(), 0444) == 0, "chmod");
}

}  // namespace tw

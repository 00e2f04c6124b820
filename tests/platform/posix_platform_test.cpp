// The POSIX host against the real system: names matched without regard to
// case, what is refused, saving by replacement through symbolic links, the
// update lock between processes, the standard streams and the terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/lock_wait.h"
#include "platform/posix/host.h"
#include "setup/held_setup.h"
#include "setup/safe_files.h"
#include "shared/buffered_console.h"
#include "shared/fail.h"

namespace tw {
namespace {

// A fresh directory under `base`, removed with everything in it at the end.
class TempDir {
  public:
    explicit TempDir(std::string base = "") {
        if (base.empty()) {
            const char* tmp = std::getenv("TMPDIR");
            base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
        }
        std::string pattern = base + "/twtune-test-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string host(const std::string& relative) const { return path_ + "/" + relative; }
    // The name as the tool gives it: upper case, with DOS separators.
    std::string dos(const std::string& relative) const {
        std::string text = host(relative);
        for (char& c : text) {
            c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return text;
    }

  private:
    std::string path_;
};

// Runs with `directory` as the current directory for its lifetime.
class InDirectory {
  public:
    explicit InDirectory(const std::string& directory)
        : saved_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        EXPECT_EQ(chdir(directory.c_str()), 0);
    }
    ~InDirectory() {
        EXPECT_EQ(fchdir(saved_), 0);
        close(saved_);
    }

  private:
    int saved_;
};

// A host name taken as it is.
HostPath named(const std::string& path) {
    HostPath host;
    EXPECT_TRUE(host.assign(path)) << path;
    return host;
}

void writeFile(const std::string& path, const std::string& content, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << content;
    chmod(path.c_str(), mode);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

struct stat statOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status;
}

mode_t modeOf(const std::string& path) {
    return statOf(path).st_mode & 07777;
}

std::set<std::string> entriesOf(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Reads everything from `fd` until its writers are gone.
std::string readToEnd(int fd) {
    std::string text;
    char chunk[4096];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(got));
    return text;
}

// Closes, in a child, the descriptors it inherited apart from `keep`, so that
// it holds no other child's pipe (nor a lock of the parent's) open.
void closeOtherDescriptors(std::initializer_list<int> keep) {
    for (int fd = 3; fd < 1024; ++fd) {
        if (std::find(keep.begin(), keep.end(), fd) == keep.end()) close(fd);
    }
}

// The exit code of a finished child, or -signal when a signal ended it.
int waitForChild(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1000;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

class PosixPlatformTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(dir.path().empty()); }

    // The host name of a DOS path text, as the tool comes by it.
    HostPath host(const std::string& dosPath) {
        HostPath host;
        EXPECT_TRUE(files.hostPathOf(dosPath.c_str(), host).ok()) << dosPath;
        return host;
    }

    // The name that the DOS path finally leads to.
    HostPath final(const std::string& dosPath) {
        HostPath target;
        EXPECT_TRUE(files.finalPath(host(dosPath), target).ok()) << dosPath;
        return target;
    }

    // Holds the directory of the host path `path` and gives the name in it.
    std::unique_ptr<Directory> holdOf(const HostPath& path, HostPath& name) {
        Status status;
        auto held = files.holdDirectory(path, name, status);
        EXPECT_TRUE(held && status.ok()) << path.c_str();
        return held;
    }

    // Keeps a copy of the file that the DOS name `original` (in dir) leads to
    // under the host name `copy`, as the backup does: staged beside it, then
    // moved into place.
    bool keepCopyOf(const std::string& original, const std::string& copy) {
        HostPath from;
        HostPath to;
        const auto source = holdOf(final(dir.dos(original)), from);
        const auto target = holdOf(named(copy), to);
        HostPath staged;
        bool linked = false;
        return source && target &&
               stageCopy(files, *source, from.c_str(), *target, to.c_str(), staged, linked).ok() &&
               target->moveFile(staged.c_str(), to.c_str()).ok();
    }

    TempDir dir;
    PosixFileSystem files;
};

TEST_F(PosixPlatformTest, ResolvesDosNamesWithoutRegardToCase) {
    writeFile(dir.host("setup.tw"), "lower");
    writeFile(dir.host("SETUP.TW"), "upper");
    writeFile(dir.host("Mixed.Tw"), "");
    std::filesystem::create_directories(dir.host("srv/fido"));
    writeFile(dir.host("srv/fido/setup.tw"), "");
    std::filesystem::create_directory(dir.host("c:"));
    writeFile(dir.host("c:/setup.tw"), "");

    struct Case {
        std::string dosPath;
        std::string hostPath;
    };
    const Case cases[] = {
        {"SETUP.TW", "SETUP.TW"},  // an exact match wins over the others
        {"setup.tw", "setup.tw"},
        {"MIXED.TW", "Mixed.Tw"},
        {"SRV\\FIDO/SETUP.TW", "srv/fido/setup.tw"},
        {"SRV\\\\FIDO\\\\", "srv/fido"},
        {".\\SRV\\..\\MIXED.TW", "./srv/../Mixed.Tw"},
        {"C:\\SETUP.TW", "c:/setup.tw"},
        {"NEW.TW", "NEW.TW"},
        {"SRV\\NEW.TW", "srv/NEW.TW"},
        {"NOWHERE\\NEW.TW", "NOWHERE/NEW.TW"},
        {dir.dos("SRV\\FIDO\\SETUP.TW"), dir.host("srv/fido/setup.tw")},
        {"\\", "/"},
        {"/\\", "/"},
    };
    InDirectory here(dir.path());
    for (const Case& test : cases) {
        HostPath host;
        EXPECT_TRUE(files.hostPathOf(test.dosPath.c_str(), host).ok()) << test.dosPath;
        EXPECT_EQ(host.view(), test.hostPath) << test.dosPath;
    }
    HostPath host;
    EXPECT_FALSE(files.hostPathOf("", host).ok());
    EXPECT_FALSE(files.hostPathOf(std::string(HostPath::kMaxLength + 1, 'A').c_str(), host).ok());
    // The separator counts too: "A/" and the rest fill the room exactly.
    EXPECT_TRUE(
        files.hostPathOf(("A\\" + std::string(HostPath::kMaxLength - 2, 'B')).c_str(), host).ok());
    EXPECT_EQ(host.view().size(), HostPath::kMaxLength);
    EXPECT_FALSE(
        files.hostPathOf(("A\\" + std::string(HostPath::kMaxLength - 1, 'B')).c_str(), host).ok());
}

// More entries than one read of the directory returns: the match is found
// wherever it comes.
TEST_F(PosixPlatformTest, ResolvesNamesInLargeDirectories) {
    for (int index = 0; index < 400; ++index) {
        writeFile(dir.host("a-rather-long-name-for-a-file-" + std::to_string(index)), "");
    }
    writeFile(dir.host("Setup.Tw"), "");
    InDirectory here(dir.path());
    EXPECT_EQ(host("SETUP.TW").view(), "Setup.Tw");
}

TEST_F(PosixPlatformTest, KindTellsFilesFromTheRestAndWhatCannotBeSeen) {
    writeFile(dir.host("setup.tw"), "");
    std::filesystem::create_directory(dir.host("mail"));
    symlink("missing", dir.host("dangling").c_str());
    EXPECT_EQ(files.kindOf(host(dir.dos("SETUP.TW"))), FileKind::Regular);
    EXPECT_EQ(files.kindOf(host(dir.dos("MAIL"))), FileKind::Other);
    EXPECT_EQ(files.kindOf(host(dir.dos("DANGLING"))), FileKind::Missing);
    EXPECT_EQ(files.kindOf(host(dir.dos("OTHER.TW"))), FileKind::Missing);
    EXPECT_EQ(files.kindOf(host(dir.dos("SETUP.TW\\INSIDE"))), FileKind::Missing);

    // A directory this run may not search hides whether a name is there.
    std::filesystem::create_directory(dir.host("closed"));
    writeFile(dir.host("closed/setup.tw"), "");
    chmod(dir.host("closed").c_str(), 0);
    const bool hidden = access(dir.host("closed/setup.tw").c_str(), F_OK) != 0;
    if (hidden) {
        EXPECT_EQ(files.kindOf(named(dir.host("closed/setup.tw"))), FileKind::Unknown);
    }
    chmod(dir.host("closed").c_str(), 0755);
}

TEST_F(PosixPlatformTest, ReadsAndWritesBinaryFiles) {
    writeFile(dir.host("setup.tw"), std::string("a\0b\r\n\x1a", 6));
    File in = files.openExisting(host(dir.dos("SETUP.TW")));
    ASSERT_TRUE(in);
    EXPECT_EQ(in.facts().size, 6u);
    char buffer[16] = {};
    const IoResult got = in.read(buffer, sizeof buffer);
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(std::string(buffer, got.count), std::string("a\0b\r\n\x1a", 6));
    EXPECT_TRUE(in.close().ok());

    // A new file is private until it is given the ordinary bits.
    const mode_t oldMask = umask(022);
    HostPath name;
    const auto held = holdOf(named(dir.host("NEW.TW")), name);
    File created = held->createNew(name.c_str());
    ASSERT_TRUE(created);
    EXPECT_EQ(modeOf(dir.host("NEW.TW")), 0600u);
    KeptAttributes kept;
    EXPECT_TRUE(created.giveAttributes(nullptr, kept).ok());
    umask(oldMask);
    EXPECT_TRUE(created.close().ok());
    EXPECT_EQ(entriesOf(dir.path()), (std::set<std::string>{"setup.tw", "NEW.TW"}));
    EXPECT_EQ(modeOf(dir.host("NEW.TW")), 0644u);
    const File missing = files.openExisting(host(dir.dos("MISSING.TW")));
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.failure().hostError(), ENOENT);
}

TEST_F(PosixPlatformTest, RefusesDirectoriesAndFifosWithoutWaiting) {
    std::filesystem::create_directory(dir.host("mail"));
    ASSERT_EQ(mkfifo(dir.host("pipe").c_str(), 0644), 0);
    PosixUpdateLock lock;
    // An open that waited for a writer would hang here; the alarm ends that.
    alarm(10);
    for (const char* name : {"MAIL", "PIPE"}) {
        const HostPath target = final(dir.dos(name));
        EXPECT_FALSE(files.openExisting(target)) << name;
        EXPECT_EQ(files.kindOf(target), FileKind::Other) << name;
        HostPath entry;
        EntryFacts facts;
        EXPECT_FALSE(holdOf(target, entry)->openExisting(entry.c_str(), facts)) << name;
        // Nothing opened, nothing to lock: the run goes on to say why.
        HeldSetup held;
        holdSetupFile(files, name, target, held);
        EXPECT_FALSE(held.file) << name;
        EXPECT_EQ(lockWithin(lock, held, 1000), LockResult::NoFile) << name;
    }
    alarm(0);
}

TEST_F(PosixPlatformTest, RemovalSaysWhyItFailed) {
    std::filesystem::create_directory(dir.host("mail"));
    const auto remove = [&](const char* name) {
        HostPath entry;
        return holdOf(host(dir.dos(name)), entry)->removeFile(entry.c_str());
    };
    EXPECT_EQ(remove("MAIL").hostError(), EISDIR);
    EXPECT_EQ(remove("MISSING.TW").hostError(), ENOENT);
}

TEST_F(PosixPlatformTest, EntryFactsTellTheNamesOfOneFile) {
    writeFile(dir.host("setup.tw"), "");
    writeFile(dir.host("other.tw"), "");
    link(dir.host("setup.tw").c_str(), dir.host("hard.tw").c_str());
    symlink("setup.tw", dir.host("soft.tw").c_str());
    HostPath name;
    const auto held = holdOf(host(dir.dos("SETUP.TW")), name);
    const EntryFacts setup = held->entryFacts("setup.tw");
    EXPECT_EQ(setup.names, 2u);
    EXPECT_EQ(held->entryFacts("hard.tw").identity, setup.identity);
    // A symbolic link is an entry of its own, not followed.
    const EntryFacts soft = held->entryFacts("soft.tw");
    EXPECT_TRUE(soft.link);
    EXPECT_NE(soft.identity, setup.identity);
    EXPECT_NE(held->entryFacts("other.tw").identity, setup.identity);
    EXPECT_EQ(held->entryFacts("missing.tw").kind, FileKind::Missing);
}

TEST_F(PosixPlatformTest, KeepCopyLinksTheFileASymlinkLeadsTo) {
    std::filesystem::create_directory(dir.host("real"));
    writeFile(dir.host("real/setup.tw"), "data", 0640);
    symlink("real/setup.tw", dir.host("setup.tw").c_str());
    ASSERT_TRUE(keepCopyOf("SETUP.TW", dir.host("SETUP.BAK")));
    struct stat copy {};
    ASSERT_EQ(lstat(dir.host("SETUP.BAK").c_str(), &copy), 0);
    EXPECT_TRUE(S_ISREG(copy.st_mode));
    EXPECT_EQ(copy.st_ino, statOf(dir.host("real/setup.tw")).st_ino);
    EXPECT_EQ(copy.st_mode & 07777, 0640u);
    EXPECT_EQ(files.kindOf(host(dir.dos("SETUP.TW"))), FileKind::Regular);

    // A missing original makes none.
    EXPECT_FALSE(keepCopyOf("MISSING.TW", dir.host("NEW.BAK")));
    EXPECT_EQ(files.kindOf(host(dir.dos("NEW.BAK"))), FileKind::Missing);
}

TEST_F(PosixPlatformTest, KeepCopyCopiesAcrossFileSystems) {
    TempDir other("/dev/shm");
    if (other.path().empty() || statOf(other.path()).st_dev == statOf(dir.path()).st_dev) {
        GTEST_SKIP() << "no second file system to copy to";
    }
    std::string content(100000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
    writeFile(dir.host("setup.tw"), content, 0604);
    // The copy gets the original's bits whatever the umask would give.
    const mode_t oldMask = umask(0777);
    const bool kept = keepCopyOf("SETUP.TW", other.host("SETUP.BAK"));
    umask(oldMask);
    ASSERT_TRUE(kept);
    EXPECT_EQ(readFile(other.host("SETUP.BAK")), content);
    EXPECT_EQ(modeOf(other.host("SETUP.BAK")), 0604u);
    EXPECT_EQ(readFile(dir.host("setup.tw")), content);
}

TEST_F(PosixPlatformTest, ReplacementTakesThePlaceOfASymlinksTarget) {
    for (const mode_t mode : {mode_t{0600}, mode_t{0444}}) {
        std::filesystem::create_directory(dir.host("real"));
        writeFile(dir.host("real/setup.tw"), "old", mode);
        symlink("real/setup.tw", dir.host("setup.tw").c_str());
        const int reader = open(dir.host("real/setup.tw").c_str(), O_RDONLY);

        HostPath name;
        const auto held = holdOf(final(dir.dos("SETUP.TW")), name);
        EntryFacts facts;
        const File like = held->openExisting(name.c_str(), facts);
        PendingFile pending;
        ASSERT_TRUE(startFile(files, *held, name.c_str(), TemporaryKind::NewFile, pending));
        EXPECT_EQ(entriesOf(dir.host("real")).size(), 2u) << "not beside the target";
        EXPECT_TRUE(writeToFile(pending, "new", 3));
        EXPECT_TRUE(finishFile(pending, &like));
        EXPECT_TRUE(placeFile(pending));

        EXPECT_TRUE(std::filesystem::is_symlink(dir.host("setup.tw")));
        EXPECT_EQ(readFile(dir.host("setup.tw")), "new");
        EXPECT_EQ(modeOf(dir.host("real/setup.tw")), mode);
        EXPECT_EQ(entriesOf(dir.host("real")), std::set<std::string>{"setup.tw"});
        // The old file was swapped out whole, not rewritten in place.
        EXPECT_EQ(readToEnd(reader), "old");
        close(reader);
        std::filesystem::remove_all(dir.host("real"));
        std::filesystem::remove(dir.host("setup.tw"));
    }
}

TEST_F(PosixPlatformTest, AFileThatCannotTakeItsNameLeavesNothing) {
    std::filesystem::create_directories(dir.host("setup.tw/inside"));
    HostPath name;
    const auto held = holdOf(named(dir.host("setup.tw")), name);
    PendingFile pending;
    ASSERT_TRUE(startFile(files, *held, name.c_str(), TemporaryKind::NewFile, pending));
    EXPECT_TRUE(writeToFile(pending, "new", 3));
    EXPECT_TRUE(finishFile(pending, nullptr));
    EXPECT_FALSE(placeFile(pending));
    EXPECT_EQ(entriesOf(dir.path()), std::set<std::string>{"setup.tw"});
}

// A child process that takes the update lock of the host name `path`,
// reports what it got, and keeps the lock until it is released.
class LockingChild {
  public:
    LockingChild(const std::string& path, std::uint64_t waitMilliseconds) {
        if (pipe(report_) != 0 || pipe(release_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            alarm(30);
            closeOtherDescriptors({report_[1], release_[0]});
            PosixFileSystem files;
            PosixUpdateLock lock;
            HeldSetup held;
            try {
                holdSetupFile(files, "SETUP.TW", named(path), held);
            } catch (const Failure&) {
                // Nothing there: nothing held, nothing to lock.
            }
            const LockResult first = lockWithin(lock, held, waitMilliseconds);
            // Asking again in the same run must not wait for itself.
            const LockResult again =
                first == LockResult::Locked ? lockWithin(lock, held, waitMilliseconds) : first;
            const char result = static_cast<char>(again == first ? first : LockResult{99});
            if (write(report_[1], &result, 1) != 1) _exit(1);
            char byte;
            while (read(release_[0], &byte, 1) > 0) {
            }
            _exit(0);
        }
        close(report_[1]);
        close(release_[0]);
    }
    ~LockingChild() { release(); }
    LockingChild(const LockingChild&) = delete;
    LockingChild& operator=(const LockingChild&) = delete;

    // What lockWithin gave the child; -1 when it reported nothing.
    int result() {
        char byte = 0;
        return read(report_[0], &byte, 1) == 1 ? byte : -1;
    }
    void release() {
        if (pid_ <= 0) return;
        close(release_[1]);
        close(report_[0]);
        waitForChild(pid_);
        pid_ = -1;
    }

  private:
    int report_[2] = {-1, -1};
    int release_[2] = {-1, -1};
    pid_t pid_ = -1;
};

constexpr int kLocked = static_cast<int>(LockResult::Locked);
constexpr int kTimedOut = static_cast<int>(LockResult::TimedOut);

TEST_F(PosixPlatformTest, UpdateLockMakesRunsTakeTurns) {
    writeFile(dir.host("setup.tw"), "");
    const std::string setup = dir.host("setup.tw");
    LockingChild holder(setup, 1000);
    ASSERT_EQ(holder.result(), kLocked);
    // Reading the file does not take the update lock.
    EXPECT_TRUE(files.openExisting(named(setup)));

    LockingChild waiter(setup, 1000);
    EXPECT_EQ(waiter.result(), kTimedOut);
    waiter.release();
    holder.release();
    LockingChild next(setup, 1000);
    EXPECT_EQ(next.result(), kLocked);

    LockingChild missing(dir.host("missing.tw"), 1000);
    EXPECT_EQ(missing.result(), static_cast<int>(LockResult::NoFile));
}

TEST_F(PosixPlatformTest, UpdateLockMovesToAFileThatReplacedTheLockedOne) {
    writeFile(dir.host("setup.tw"), "old");
    LockingChild holder(dir.host("setup.tw"), 1000);
    ASSERT_EQ(holder.result(), kLocked);
    LockingChild waiter(dir.host("setup.tw"), 2000);
    usleep(300000);  // the waiter opens the old file meanwhile
    // A new file, locked by this test before it takes the old one's place.
    writeFile(dir.host("new.tw"), "new");
    const int newFile = open(dir.host("new.tw").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(newFile, LOCK_EX), 0);
    ASSERT_EQ(rename(dir.host("new.tw").c_str(), dir.host("setup.tw").c_str()), 0);
    holder.release();
    // The old file's lock is free now, but the file at the path is the new
    // one, which is held.
    EXPECT_EQ(waiter.result(), kTimedOut);
    close(newFile);
}

TEST_F(PosixPlatformTest, UpdateLockIsHeldWhileTheFileIsOpen) {
    writeFile(dir.host("first.tw"), "");
    PosixUpdateLock lock;
    HeldSetup held;
    holdSetupFile(files, "FIRST.TW", named(dir.host("first.tw")), held);
    ASSERT_EQ(lock.tryLock(held.file, held.facts.identity), LockAttempt::Locked);
    // Asked again of the same open file, the lock this run holds counts.
    EXPECT_EQ(lock.tryLock(held.file, held.facts.identity), LockAttempt::Locked);

    LockingChild blocked(dir.host("first.tw"), 0);
    EXPECT_EQ(blocked.result(), kTimedOut);
    blocked.release();
    held.file.close();
    LockingChild after(dir.host("first.tw"), 0);
    EXPECT_EQ(after.result(), kLocked);
}

// Runs `body` in a child whose standard output and error both go to one pipe,
// through the console a run writes to, and gives what came out of it and how
// the child ended.
std::string outputOfChild(const std::function<void(Console&, Terminal&)>& body, int& exitCode) {
    int channel[2];
    if (pipe(channel) != 0) return "";
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(10);
        dup2(channel[1], STDOUT_FILENO);
        dup2(channel[1], STDERR_FILENO);
        close(channel[0]);
        close(channel[1]);
        {
            PosixStreams streams;
            BufferedConsole console(streams);
            PosixTerminal terminal;
            body(console, terminal);
        }
        _exit(0);
    }
    close(channel[1]);
    std::string output = readToEnd(channel[0]);
    close(channel[0]);
    exitCode = waitForChild(pid);
    return output;
}

TEST(PosixConsole, KeepsStandardOutputAndErrorInOrder) {
    const std::string big(10000, 'x');
    int exitCode = -1;
    const std::string output = outputOfChild(
        [&](Console& console, Terminal& terminal) {
            console.writeOut("out1 ");
            console.writeErr("err1 ");
            console.writeOut("out2 ");
            console.writeOut(big);
            console.writeOut(" out3 ");
            console.flush();
            console.writeErr("err2 ");
            console.writeOut(std::to_string(screenRows(terminal)));
            console.writeOut(terminal.outputIsTerminal() ? " terminal" : " pipe");
        },
        exitCode);
    EXPECT_EQ(exitCode, 0);
    // What is still buffered goes out when the console goes.
    EXPECT_EQ(output, "out1 err1 out2 " + big + " out3 err2 24 pipe");
}

TEST(PosixConsole, OutputToAClosedPipeDoesNotEndTheRun) {
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(10);
        close(channel[0]);
        dup2(channel[1], STDOUT_FILENO);
        dup2(channel[1], STDERR_FILENO);
        PosixStreams streams;
        BufferedConsole console(streams);
        console.writeOut(std::string(20000, 'x'));
        console.flush();
        console.writeErr("error");
        _exit(7);
    }
    close(channel[0]);
    close(channel[1]);
    EXPECT_EQ(waitForChild(pid), 7);
}

// Standard input comes from a pipe for the lifetime of the object; what is
// written to it can be read from standard input.
class InputFromPipe {
  public:
    InputFromPipe() {
        // A run without standard input would hand its number to the pipe.
        if (fcntl(STDIN_FILENO, F_GETFD) == -1) open("/dev/null", O_RDONLY);
        int channel[2];
        if (pipe(channel) != 0) return;
        saved_ = dup(STDIN_FILENO);
        dup2(channel[0], STDIN_FILENO);
        close(channel[0]);
        writer_ = channel[1];
    }
    ~InputFromPipe() {
        endInput();
        dup2(saved_, STDIN_FILENO);
        close(saved_);
    }
    InputFromPipe(const InputFromPipe&) = delete;
    InputFromPipe& operator=(const InputFromPipe&) = delete;

    bool type(const std::string& bytes) const {
        return write(writer_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    void endInput() {
        if (writer_ >= 0) close(writer_);
        writer_ = -1;
    }

  private:
    int saved_ = -1;
    int writer_ = -1;
};

TEST(PosixKeys, ReadsOneUnbufferedByteAtATimeFromAPipe) {
    InputFromPipe input;
    ASSERT_TRUE(input.type("a\r\nb\x03z rest"));
    input.endInput();

    PosixTerminal terminal;
    EXPECT_FALSE(terminal.keyWaiting());
    std::vector<int> keys;
    for (int i = 0; i < 6; ++i) keys.push_back(terminal.readKey());
    EXPECT_EQ(keys, (std::vector<int>{'a', 13, 13, 'b', 3, 'z'}));
    // What was not asked for stays for whoever reads next.
    EXPECT_EQ(readToEnd(STDIN_FILENO), " rest");
    EXPECT_EQ(terminal.readKey(), 0);
}

TEST(PosixStandardInput, GivesWhatHasComeAndStaysOpen) {
    InputFromPipe input;
    ASSERT_TRUE(input.type("-a\n"));
    PosixFileSystem files;
    {
        File file = files.openStandardInput();
        ASSERT_TRUE(file);
        // The writer is still there: a read that waited for more would hang.
        alarm(10);
        char bytes[64];
        const IoResult got = file.readSome(bytes, sizeof bytes);
        alarm(0);
        EXPECT_TRUE(got.ok);
        EXPECT_EQ(std::string(bytes, got.count), "-a\n");
        EXPECT_TRUE(file.close().ok());
    }
    ASSERT_TRUE(input.type("rest"));
    input.endInput();
    EXPECT_EQ(readToEnd(STDIN_FILENO), "rest");
}

// A child that reads keys from the terminal end of a pseudo-terminal.  The
// test types into the other end only once the child's terminal is in raw
// mode, which the other end can see.
class TerminalChild {
  public:
    explicit TerminalChild(int keys) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        const std::string name = ptsname(master_);
        winsize size{40, 100, 0, 0};
        ioctl(master_, TIOCSWINSZ, &size);
        // Held open here so that the terminal's mode outlives the child.
        slave_ = open(name.c_str(), O_RDWR | O_NOCTTY);
        if (pipe(results_) != 0) return;
        // Taken before the child starts, which may switch to raw mode at once.
        tcgetattr(master_, &initial_);
        pid_ = fork();
        if (pid_ == 0) {
            alarm(20);
            setsid();
            const int terminal = open(name.c_str(), O_RDWR);
            dup2(terminal, STDIN_FILENO);
            dup2(terminal, STDOUT_FILENO);
            close(master_);
            PosixTerminal host;
            report(host.outputIsTerminal() ? 1 : 0);
            report(screenRows(host));
            for (int i = 0; i < keys; ++i) report(host.readKey());
            _exit(0);
        }
        close(results_[1]);
    }
    ~TerminalChild() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitForChild(pid_);
        }
        close(results_[0]);
        close(slave_);
        close(master_);
    }
    TerminalChild(const TerminalChild&) = delete;
    TerminalChild& operator=(const TerminalChild&) = delete;

    bool available() const { return master_ >= 0; }
    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    int master() const { return master_; }

    // The terminal's mode before the child touched it.
    const termios& initialMode() const { return initial_; }

    termios mode() const {
        termios current{};
        tcgetattr(master_, &current);
        return current;
    }

    bool waitForRawMode() const {
        for (int i = 0; i < 2500; ++i) {
            if ((mode().c_lflag & ICANON) == 0) return true;
            usleep(2000);
        }
        return false;
    }

    void type(const std::string& bytes) const {
        ASSERT_TRUE(waitForRawMode());
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    int next() {
        int value = -1;
        return read(results_[0], &value, sizeof value) == sizeof value ? value : -1;
    }

    int finish() {
        const int code = waitForChild(pid_);
        pid_ = -1;
        return code;
    }

  private:
    void report(int value) {
        if (write(results_[1], &value, sizeof value) != sizeof value) _exit(1);
    }

    int master_ = -1;
    int slave_ = -1;
    int results_[2] = {-1, -1};
    pid_t pid_ = -1;
    termios initial_{};
};

TEST(PosixKeys, ReadsKeyPressesFromATerminal) {
    struct Press {
        const char* name;
        std::string bytes;
        int key;
    };
    const Press presses[] = {
        {"letter", "q", 'q'},           {"carriage return", "\r", 13},
        {"line feed", "\n", 13},        {"Ctrl-C", "\x03", 3},
        {"Ctrl-S", "\x13", 0x13},       {"cursor up", "\x1b[A", 0},
        {"lone escape", "\x1b", 27},    {"F1 (xterm)", "\x1bOP", 0},
        {"F5", "\x1b[15~", 0},          {"F1 (console)", "\x1b[[A", 0},
        {"Alt-x", "\x1bx", 0},          {"two-byte character", "\xc3\xa9", 0xc3},
        {"letter after all", "w", 'w'},
    };
    const int count = static_cast<int>(std::size(presses));
    TerminalChild child(count);
    if (!child.available()) GTEST_SKIP() << "no pseudo-terminals here";
    ASSERT_TRUE(child.started());
    const termios before = child.initialMode();
    EXPECT_EQ(child.next(), 1) << "output is a terminal";
    EXPECT_EQ(child.next(), 39) << "screen rows";
    for (const Press& press : presses) {
        child.type(press.bytes);
        EXPECT_EQ(child.next(), press.key) << press.name;
    }
    EXPECT_EQ(child.finish(), 0);
    const termios after = child.mode();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    // Nothing typed was echoed.
    pollfd echo{child.master(), POLLIN, 0};
    EXPECT_EQ(poll(&echo, 1, 100), 0);
}

TEST(PosixKeys, FatalSignalPutsTheTerminalModeBack) {
    TerminalChild child(1);
    if (!child.available()) GTEST_SKIP() << "no pseudo-terminals here";
    ASSERT_TRUE(child.started());
    const termios before = child.initialMode();
    child.next();
    child.next();
    ASSERT_TRUE(child.waitForRawMode());
    kill(child.pid(), SIGTERM);
    EXPECT_EQ(child.finish(), -SIGTERM);
    EXPECT_EQ(child.mode().c_lflag, before.c_lflag);
}

}  // namespace
}  // namespace tw

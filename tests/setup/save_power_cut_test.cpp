// An update run's save against power cuts and failing file operations, on the
// in-memory platform with the ways of a POSIX host and of a Windows one.
//
// Each scenario is run with the power cut at every file operation in turn
// (and after the last), keeping each possible part of what was not flushed;
// then with each file operation failing in turn.  Whatever happens, the setup
// path holds the whole old file or the whole new one; a message that the
// backup was kept, or that the run is done, is true even after a power cut;
// exit status 1 means the setup path holds the old file; and no run leaves a
// file of its own behind.  Only a run that holds the update lock removes the
// temporary files that killed runs left: without it, such a file may belong to
// a run that is still writing it.  Such a run first puts right what the killed
// run left: the backup then holds what it held before the killed run, or the
// setup file as that run found it where that run's new file stands.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "memory_platform.h"
#include "setup_builder.h"

namespace tw {
namespace {

constexpr char kStale[] = "SETUP.TW.twtune-Ab3Xy9";
constexpr char kNotOurs[] = "SETUP.TW.twtune-notours";

struct Scenario {
    const char* name;
    std::function<void(MemoryPlatform&, const std::string& oldFile)> prepare;
    bool completes;      // whether a run with nothing failing saves the file
    bool locked = true;  // whether the run gets the update lock
};

const Scenario kScenarios[] = {
    {"first save, no backup yet", [](MemoryPlatform&, const std::string&) {}, true},
    {"an older backup",
     [](MemoryPlatform& platform, const std::string&) {
         platform.addFile("SETUP.BAK", "an older backup");
     },
     true},
    {"a read-only backup",
     [](MemoryPlatform& platform, const std::string&) {
         platform.addFile("SETUP.BAK", "an older backup", 0444);
     },
     false},
    {"a directory named like the backup",
     [](MemoryPlatform& platform, const std::string&) { platform.addDirectory("SETUP.BAK"); },
     false},
    {"no hard links, the backup is a copy",
     [](MemoryPlatform& platform, const std::string&) {
         platform.hardLinks = false;
         platform.addFile("SETUP.BAK", "an older backup");
     },
     true},
    {"temporaries of a killed run",
     [](MemoryPlatform& platform, const std::string&) {
         platform.addFile(kStale, "part of a file");
         platform.addFile(kNotOurs, "someone else's");
     },
     true},
    {"another run's temporary, and the lock not to be had",
     [](MemoryPlatform& platform, const std::string&) {
         platform.lockAttempt = LockAttempt::NoFile;
         platform.addFile(kStale, "part of a file");
     },
     true, false},
    {"the setup path is a further name of its backup",
     [](MemoryPlatform& platform, const std::string& oldFile) {
         platform.addFile("SETUP.BAK", "");
         platform.files["SETUP.TW"] = platform.files["SETUP.BAK"];
         platform.files["SETUP.TW"]->bytes = platform.files["SETUP.TW"]->stored = oldFile;
     },
     true},
    {"the setup path is a symbolic link",
     [](MemoryPlatform& platform, const std::string& oldFile) {
         platform.files.erase("SETUP.TW");
         platform.addDirectory("REAL");
         platform.addFile("REAL/SETUP.TW", oldFile, 0640);
         platform.addSymlink("SETUP.TW", "REAL/SETUP.TW");
     },
     true},
};

struct Host {
    const char* name;
    bool hardLinks;
    bool openFilesStayPut;
    bool exchanges;  // two names swap their files in one step
};

const Host kHosts[] = {{"POSIX", true, false, true},
                       {"POSIX without swaps", true, false, false},
                       {"Windows", false, true, false}};

// The messages a failed update run may end with.
const std::set<std::string> kFailures = {
    "Can't locate setup file SETUP.TW\a\n",
    "Can't open: SETUP.TW\n",
    "Invalid setup file length: SETUP.TW\n",
    "Can't read: SETUP.TW\n",
    "Can't delete old backup file SETUP.BAK\a\n",
    "Can't rename SETUP.TW to SETUP.BAK\a\n",
    "Can't open: SETUP.TW\a\n",
    "Can't write: SETUP.TW\a\n",
};

std::string bytesOf(const SetupImage& image) {
    return std::string(reinterpret_cast<const char*>(image.bytes), kSetupSize);
}

// Which file a content is, so that a failure does not print 14,699 bytes.
std::string label(const std::string& content, const std::string& oldFile,
                  const std::string& newFile) {
    if (content == oldFile) return "the old file";
    if (content == newFile) return "the new file";
    return content.size() > 40 ? "some other file" : content;
}

std::string lastLine(const std::string& text) {
    const std::size_t start = text.rfind('\n', text.size() - 2);
    return start == std::string::npos ? text : text.substr(start + 1);
}

class SaveUnderFaults : public ::testing::Test {
  protected:
    const std::string oldFile_ = bytesOf(SetupBuilder().number("RETRYDELAY", 10).sealed());
    const std::string newFile_ = bytesOf(SetupBuilder().number("RETRYDELAY", 20).sealed());

    // A platform with the scenario's files, all of them on disk.
    MemoryPlatform prepared(const Host& host, const Scenario& scenario) const {
        MemoryPlatform platform;
        platform.hardLinks = host.hardLinks;
        platform.openFilesStayPut = host.openFilesStayPut;
        platform.exchanges = host.exchanges;
        platform.addFile("SETUP.TW", oldFile_, 0600);
        scenario.prepare(platform, oldFile_);
        platform.restorePower(0);
        return platform;
    }

    std::string fileAt(const MemoryPlatform& platform, const std::string& path) const {
        return label(platform.contents(path), oldFile_, newFile_);
    }

    static int run(MemoryPlatform& platform, const char* parameter = "=RETRYDELAY:20") {
        const char* argv[] = {"twtune", parameter};
        return runTwtune(platform, 2, argv);
    }

    static std::set<std::string> namesOf(const MemoryPlatform& platform) {
        std::set<std::string> names;
        for (const auto& [path, node] : platform.files) names.insert(path);
        return names;
    }

    // The names a run may leave: those it found, less the temporaries of
    // killed runs, and the setup file with its backup.
    static std::set<std::string> allowedNames(const MemoryPlatform& before) {
        std::set<std::string> names = namesOf(before);
        names.erase(kStale);
        names.insert("SETUP.TW");
        names.insert("SETUP.BAK");
        return names;
    }

    // Whether a run left only `allowed` names; a run without the lock may
    // also leave the temporaries of killed runs, its own among them.
    static bool within(const std::set<std::string>& names, const std::set<std::string>& allowed,
                       bool temporariesStay = false) {
        for (const std::string& name : names) {
            if (allowed.count(name) == 0 && name != kStale &&
                !(temporariesStay && name.find(".twtune-") != std::string::npos)) {
                ADD_FAILURE() << "stray file " << name;
                return false;
            }
        }
        return true;
    }

    // What must hold after the power came back (or the process died) while
    // a run printed `out`; then the next run completes.
    void checkAfterCut(MemoryPlatform& platform, const Scenario& scenario,
                       const std::set<std::string>& allowed, const std::string& oldBackup) {
        const std::string found = fileAt(platform, "SETUP.TW");
        ASSERT_TRUE(found == "the old file" || found == "the new file") << platform.out;
        // The backup path holds the old backup or the new one, never less.
        const std::string backup = fileAt(platform, "SETUP.BAK");
        EXPECT_TRUE(backup == oldBackup || backup == "the old file") << backup;
        if (platform.out.find("Old setup saved in SETUP.BAK") != std::string::npos) {
            EXPECT_EQ(fileAt(platform, "SETUP.BAK"), "the old file") << platform.out;
        }
        if (platform.out.find("Done...") != std::string::npos) {
            EXPECT_EQ(found, "the new file") << platform.out;
        }
        platform.out.clear();
        platform.cutAtCall = -1;
        // A run that holds the lock and then fails on its parameter has put
        // right what the cut left, and changed nothing else.
        EXPECT_EQ(run(platform, "=NOSUCHITEM:1"), 1);
        EXPECT_EQ(fileAt(platform, "SETUP.TW"), found);
        const std::string kept = fileAt(platform, "SETUP.BAK");
        if (found == "the new file") {
            EXPECT_EQ(kept, "the old file") << "the backup holds the setup file the run found";
        } else if (scenario.locked && oldBackup != "<missing>") {
            EXPECT_EQ(kept, oldBackup) << "the backup holds what it held";
        }
        if (scenario.locked) {
            for (const std::string& name : namesOf(platform)) {
                EXPECT_TRUE(name.find(".twtune-") == std::string::npos || name == kNotOurs)
                    << "left behind: " << name;
            }
        }
        platform.out.clear();
        const int status = run(platform);
        if (scenario.completes) {
            EXPECT_EQ(status, 0) << platform.out;
            EXPECT_EQ(fileAt(platform, "SETUP.TW"), "the new file");
            EXPECT_EQ(fileAt(platform, "SETUP.BAK"), found);
            EXPECT_EQ(platform.files.count(kStale), scenario.locked ? 0u : 1u);
        } else {
            EXPECT_EQ(status, 1) << platform.out;
            EXPECT_EQ(fileAt(platform, "SETUP.TW"), found);
        }
        EXPECT_TRUE(within(namesOf(platform), allowed, !scenario.locked));
    }
};

TEST_F(SaveUnderFaults, APowerCutAtAnyStepLeavesWholeFilesAndTrueMessages) {
    for (const Host& host : kHosts) {
        for (const Scenario& scenario : kScenarios) {
            const std::set<std::string> allowed = allowedNames(prepared(host, scenario));
            const std::string oldBackup = fileAt(prepared(host, scenario), "SETUP.BAK");
            for (int cut = 0;; ++cut) {
                // First to learn what the cut leaves unflushed, then once for
                // every part of that which may survive, then as a process
                // that died with the power on.
                MemoryPlatform probe = prepared(host, scenario);
                probe.cutAtCall = cut;
                bool cutShort = false;
                try {
                    run(probe);
                } catch (const PowerCut&) {
                    cutShort = true;
                }
                const std::size_t unflushed = probe.unflushedOperations();
                for (std::size_t kept = 0; kept <= unflushed + 1; ++kept) {
                    SCOPED_TRACE(std::string(host.name) + ", " + scenario.name + ", cut at call " +
                                 std::to_string(cut) + ", keeping " + std::to_string(kept));
                    MemoryPlatform platform = prepared(host, scenario);
                    platform.cutAtCall = cut;
                    try {
                        run(platform);
                    } catch (const PowerCut&) {
                    }
                    if (kept <= unflushed) {
                        platform.restorePower(kept);
                    } else {
                        platform.endProcess();
                    }
                    checkAfterCut(platform, scenario, allowed, oldBackup);
                }
                if (!cutShort) break;
            }
        }
    }
}

TEST_F(SaveUnderFaults, AFailingStepMeansExitOneAndTheOldFile) {
    for (const Host& host : kHosts) {
        for (const Scenario& scenario : kScenarios) {
            MemoryPlatform clean = prepared(host, scenario);
            const std::set<std::string> allowed = allowedNames(clean);
            const std::string oldBackup = fileAt(clean, "SETUP.BAK");
            run(clean);
            for (int failing = 0; failing < clean.calls; ++failing) {
                SCOPED_TRACE(std::string(host.name) + ", " + scenario.name + ", failing call " +
                             std::to_string(failing));
                MemoryPlatform platform = prepared(host, scenario);
                platform.failCall = failing;
                const int status = run(platform);
                if (status == 0) {
                    EXPECT_EQ(lastLine(platform.out), "Done...\n");
                    EXPECT_EQ(fileAt(platform, "SETUP.TW"), "the new file");
                    EXPECT_EQ(fileAt(platform, "SETUP.BAK"), "the old file");
                } else {
                    EXPECT_EQ(status, 1);
                    EXPECT_EQ(kFailures.count(lastLine(platform.out)), 1u) << platform.out;
                    // Both names hold what they held before the run.
                    EXPECT_EQ(fileAt(platform, "SETUP.TW"), "the old file");
                    EXPECT_EQ(fileAt(platform, "SETUP.BAK"), oldBackup) << platform.out;
                }
                // A temporary that could not be removed stays for the next
                // run that holds the lock.
                EXPECT_TRUE(within(namesOf(platform), allowed,
                                   !scenario.locked || platform.failedOperation == "removeFile"));
                if (!scenario.locked) {
                    EXPECT_EQ(platform.contents(kStale), "part of a file");
                }
                EXPECT_EQ(platform.files.count(kNotOurs) + platform.files.count("REAL/SETUP.TW"),
                          clean.files.count(kNotOurs) + clean.files.count("REAL/SETUP.TW"));
            }
        }
    }
}

// Saves that shift earlier generations of the backup, and restores: each
// case names what every file holds before the run and after it.
struct Rotation {
    const char* name;
    std::vector<const char*> arguments;
    std::map<std::string, std::string> before, after;  // "<missing>": no file
    // SETUP.TW a symbolic link to REAL/SETUP.TW, where the new file is made:
    // in another directory than the backup and its generations.
    bool linked = false;
};

std::vector<Rotation> rotations(const std::string& oldFile, const std::string& newFile) {
    const std::string none = "<missing>";
    return {
        {"three generations kept, two moved on",
         {"--keep", "2", "=RETRYDELAY:20"},
         {{"SETUP.TW", oldFile}, {"SETUP.BAK", "b0"}, {"SETUP.B01", "b1"}, {"SETUP.B02", "b2"}},
         {{"SETUP.TW", newFile}, {"SETUP.BAK", oldFile}, {"SETUP.B01", "b0"}, {"SETUP.B02", "b1"}}},
        {"generations moved on beside a symbolic link",
         {"--keep", "2", "=RETRYDELAY:20"},
         {{"SETUP.TW", oldFile}, {"SETUP.BAK", "b0"}, {"SETUP.B01", "b1"}, {"SETUP.B02", "b2"}},
         {{"SETUP.TW", newFile}, {"SETUP.BAK", oldFile}, {"SETUP.B01", "b0"}, {"SETUP.B02", "b1"}},
         true},
        {"a generation made where there was none",
         {"--keep", "3", "=RETRYDELAY:20"},
         {{"SETUP.TW", oldFile}, {"SETUP.BAK", "b0"}, {"SETUP.B01", "b1"}, {"SETUP.B02", none}},
         {{"SETUP.TW", newFile}, {"SETUP.BAK", oldFile}, {"SETUP.B01", "b0"}, {"SETUP.B02", "b1"}}},
        {"the backup put back",
         {"--keep", "2", "--restore"},
         {{"SETUP.TW", oldFile}, {"SETUP.BAK", newFile}, {"SETUP.B01", "b1"}},
         {{"SETUP.TW", newFile}, {"SETUP.BAK", oldFile}, {"SETUP.B01", "b1"}}},
        {"generation 2 put back",
         {"--keep", "2", "--restore", "2"},
         {{"SETUP.TW", oldFile}, {"SETUP.BAK", "b0"}, {"SETUP.B01", "b1"}, {"SETUP.B02", newFile}},
         {{"SETUP.TW", newFile}, {"SETUP.BAK", oldFile}, {"SETUP.B01", "b0"}, {"SETUP.B02", "b1"}}},
    };
}

class RotationUnderFaults : public SaveUnderFaults {
  protected:
    MemoryPlatform preparedFor(const Host& host, const Rotation& rotation) const {
        MemoryPlatform platform;
        platform.hardLinks = host.hardLinks;
        platform.openFilesStayPut = host.openFilesStayPut;
        platform.exchanges = host.exchanges;
        for (const auto& [name, bytes] : rotation.before) {
            if (bytes == "<missing>") continue;
            if (name == "SETUP.TW" && rotation.linked) {
                platform.addDirectory("REAL");
                platform.addFile("REAL/SETUP.TW", bytes, 0600);
                platform.addSymlink("SETUP.TW", "REAL/SETUP.TW");
            } else {
                platform.addFile(name, bytes, 0600);
            }
        }
        platform.restorePower(0);
        return platform;
    }

    static int runRotation(MemoryPlatform& platform, const Rotation& rotation) {
        std::vector<const char*> argv = {"twtune"};
        argv.insert(argv.end(), rotation.arguments.begin(), rotation.arguments.end());
        return runTwtune(platform, static_cast<int>(argv.size()), argv.data());
    }

    // What each name of the case holds now, labelled.
    std::map<std::string, std::string> held(const MemoryPlatform& platform,
                                            const Rotation& rotation) const {
        std::map<std::string, std::string> found;
        for (const auto& [name, bytes] : rotation.before) found[name] = fileAt(platform, name);
        return found;
    }
    std::map<std::string, std::string> labelled(
        const std::map<std::string, std::string>& files) const {
        std::map<std::string, std::string> found;
        for (const auto& [name, bytes] : files) found[name] = label(bytes, oldFile_, newFile_);
        return found;
    }

    static void expectNoTemporaries(const MemoryPlatform& platform) {
        for (const std::string& name : namesOf(platform)) {
            EXPECT_EQ(name.find(".twtune-"), std::string::npos) << "left behind: " << name;
        }
    }
};

TEST_F(RotationUnderFaults, APowerCutAtAnyStepLeavesEveryNameWholeAndTheNextRunPutsItRight) {
    for (const Host& host : kHosts) {
        for (const Rotation& rotation : rotations(oldFile_, newFile_)) {
            const auto before = labelled(rotation.before);
            const auto after = labelled(rotation.after);
            for (int cut = 0;; ++cut) {
                MemoryPlatform probe = preparedFor(host, rotation);
                probe.cutAtCall = cut;
                bool cutShort = false;
                try {
                    runRotation(probe, rotation);
                } catch (const PowerCut&) {
                    cutShort = true;
                }
                const std::size_t unflushed = probe.unflushedOperations();
                for (std::size_t kept = 0; kept <= unflushed + 1; ++kept) {
                    SCOPED_TRACE(std::string(host.name) + ", " + rotation.name + ", cut at call " +
                                 std::to_string(cut) + ", keeping " + std::to_string(kept));
                    MemoryPlatform platform = preparedFor(host, rotation);
                    platform.cutAtCall = cut;
                    try {
                        runRotation(platform, rotation);
                    } catch (const PowerCut&) {
                    }
                    if (kept <= unflushed) {
                        platform.restorePower(kept);
                    } else {
                        platform.endProcess();
                    }
                    // Each name holds what it held or what the run gives it.
                    const auto found = held(platform, rotation);
                    for (const auto& [name, what] : found) {
                        EXPECT_TRUE(what == before.at(name) || what == after.at(name))
                            << name << " holds " << what;
                    }
                    if (platform.out.find("Done...") != std::string::npos) {
                        EXPECT_EQ(found, after) << platform.out;
                    }
                    // The next run that holds the lock puts all of it right,
                    // even when it fails itself.
                    const bool saved = found.at("SETUP.TW") == "the new file";
                    platform.out.clear();
                    platform.cutAtCall = -1;
                    EXPECT_EQ(run(platform, "=NOSUCHITEM:1"), 1);
                    EXPECT_EQ(held(platform, rotation), saved ? after : before);
                    expectNoTemporaries(platform);
                }
                if (!cutShort) break;
            }
        }
    }
}

TEST_F(RotationUnderFaults, AFailingStepMeansExitOneAndEveryNameAsItWas) {
    for (const Host& host : kHosts) {
        for (const Rotation& rotation : rotations(oldFile_, newFile_)) {
            MemoryPlatform clean = preparedFor(host, rotation);
            EXPECT_EQ(runRotation(clean, rotation), 0) << clean.out;
            EXPECT_EQ(held(clean, rotation), labelled(rotation.after));
            for (int failing = 0; failing < clean.calls; ++failing) {
                SCOPED_TRACE(std::string(host.name) + ", " + rotation.name + ", failing call " +
                             std::to_string(failing));
                MemoryPlatform platform = preparedFor(host, rotation);
                platform.failCall = failing;
                const int status = runRotation(platform, rotation);
                if (status == 0) {
                    EXPECT_EQ(lastLine(platform.out), "Done...\n");
                    EXPECT_EQ(held(platform, rotation), labelled(rotation.after))
                        << platform.failedOperation << "\n"
                        << platform.out;
                } else {
                    EXPECT_EQ(status, 1);
                    EXPECT_EQ(held(platform, rotation), labelled(rotation.before)) << platform.out;
                }
                if (platform.failedOperation != "removeFile") expectNoTemporaries(platform);
            }
        }
    }
}

}  // namespace
}  // namespace tw

#include "driver/driver.h"

#include <cstring>
#include <memory>
#include <vector>

#include "driver/json_output.h"
#include "driver/locate_setup.h"
#include "driver/lock_wait.h"
#include "driver/options.h"
#include "driver/usage.h"
#include "items/item_listing.h"
#include "items/item_table.h"
#include "items/item_values.h"
#include "params/apply_parameter.h"
#include "params/import_items.h"
#include "params/parameter_source.h"
#include "setup/generations.h"
#include "setup/load_setup.h"
#include "setup/save_recovery.h"
#include "setup/save_setup.h"
#include "shared/buffered_console.h"
#include "shared/fail.h"
#include "shared/print.h"
#include "shared/text.h"
#include "shared/typed_names.h"

namespace tw {
namespace {

// What one run works on: the host's roles, the console its progress goes to
// (quiet or not), and the setup image, which lives from loading to saving.
struct Run {
    Host& host;
    Console& console;
    SetupImage& image;
    // The image as it was read, kept for --if-changed only.
    std::unique_ptr<SetupImage> loaded;
    // What the run did, gathered for --json only.
    std::unique_ptr<UpdateSummary> summary;
    // The save has begun: a failure from here on says itself what became of
    // the files.
    bool saving = false;
};

// Lets a request to stop that came while held end the process, once what the
// run has said so far is out.
void letThrough(Host& host) {
    host.console.flush();
    host.interruptions.letThrough();
}

// Tells what a parameter did, and keeps it for the --json summary.
void tell(Run& run, const ParameterOutcome& outcome) {
    tellOutcome(run.console, run.image, outcome);
    if (run.summary) run.summary->record(outcome);
}

// Where an update run's files are, as messages show them and as the host
// names them, for the --json summary.
struct RunFiles {
    const char* path = nullptr;
    const HostPath* pathHost = nullptr;
    const char* backup = nullptr;  // none where no backup was made or would be
    const HostPath* backupHost = nullptr;
};

// With --json the summary is the run's whole standard output.  `wouldChange`
// is the number of items a dry run would change, or -1 for a real run.
int finishRun(Run& run, const Command& command, const RunFiles& where, bool written,
              long wouldChange = -1) {
    if (run.summary) {
        SummaryFiles files{where.path, where.pathHost->c_str(), where.backup,
                           where.backup != nullptr ? where.backupHost->c_str() : nullptr};
        run.host.console.writeOut(
            run.summary->document(run.image, files, wouldChange, written, command.withSecrets));
    }
    return 0;
}

// The number of items whose values differ between two images.
long changedItems(const SetupImage& before, const SetupImage& after) {
    long count = 0;
    for (const ItemDef& item : kItemTable) {
        if (!sameItemValue(before, after, item)) ++count;
    }
    return count;
}

// The last line of a dry run: whether anything would change.
void tellDryRun(Console& console, long wouldChange) {
    if (wouldChange == 0) {
        console.writeOut("Dry run: no item would change; nothing was written\n");
    } else {
        printOut(console, "Dry run: %ld item%s would change; nothing was written\n", wouldChange,
                 wouldChange == 1 ? "" : "s");
    }
}

// Applies every parameter to the image, echoing each item's new value and
// then telling its warnings.  A strict run refuses the first parameter that
// warns instead.  A failure is marked with its place in a response file.
void updateItems(Run& run, ParameterSource& source, bool strict) {
    run.console.writeOut("Updating item(s)...\n");
    ParameterOutcome outcome;
    outcome.warnings.refusing = strict;
    try {
        if (!strict && !run.summary) {
            // The plain run, which a response file may take a hundred
            // thousand times, checks nothing more.
            while (char* parameter = source.nextParameter()) {
                toUpperAscii(parameter);
                applyParameter(run.image, parameter, outcome, source.context());
                tellOutcome(run.console, run.image, outcome);
            }
            return;
        }
        char typed[kMaxParameter + 1] = {};  // the parameter before it is cut
        while (char* parameter = source.nextParameter()) {
            toUpperAscii(parameter);
            std::memcpy(typed, parameter, sizeof typed);
            applyParameter(run.image, parameter, outcome, source.context());
            if (strict && outcome.warnings.count != 0) {
                refuseParameter(typed, outcome.warnings, source.context());
            }
            tell(run, outcome);
        }
    } catch (Failure& failure) {
        source.markPlace(failure);
        throw;
    }
}

// An update run from a JSON document, read beforehand, instead of
// parameters.  Its refusals name standard input so, not "-".
void importFrom(Run& run, const std::string& document, const char* name, bool strict) {
    run.console.writeOut("Updating item(s)...\n");
    const bool standardInput = std::strcmp(name, "-") == 0;
    importItems(run.image, document, standardInput ? "standard input" : name, strict,
                [&run](const ParameterOutcome& outcome) { tell(run, outcome); });
}

// Puts the backup, or generation `generation` of it, in place of the image:
// reads and checks it as the setup file was, then echoes each item that it
// changes, as an update run echoes the items it sets.
void restoreFrom(Run& run, HeldSetup& held, const BackupName& backup, int generation) {
    GenerationName source;
    if (generation == 0) {
        std::memcpy(source.shown, backup.shown, sizeof source.shown);
        source.name = backup.name;
    } else {
        nameGeneration(backup, generation, source);
    }
    printOut(run.console, "Reading file %s\n", source.shown);
    const auto restored = std::make_unique<SetupImage>();
    readBackupFile(*restored, source.shown, held, source.name);
    verifySetup(*restored);
    run.console.writeOut("Restoring item(s)...\n");
    std::vector<ParameterOutcome> outcomes;
    for (const ItemDef& item : kItemTable) {
        if (sameItemValue(run.image, *restored, item)) continue;
        ParameterOutcome& outcome = outcomes.emplace_back();
        outcome.item = &item;
        readItemValue(run.image, item, outcome.before);
        readItemValue(*restored, item, outcome.after);
    }
    run.image = *restored;
    for (const ParameterOutcome& outcome : outcomes) tell(run, outcome);
}

// Whether the image, sealed, would be `loaded` byte for byte.
bool sameBytes(const SetupImage& loaded, const SetupImage& image) {
    const auto sealed = std::make_unique<SetupImage>(image);
    sealSetup(*sealed);
    return std::memcmp(loaded.bytes, sealed->bytes, kSetupSize) == 0;
}

// How many earlier generations of the backup a save keeps: --keep, else
// TWTUNE_KEEP, else none.
int generationsToKeep(const Command& command, Environment& environment) {
    if (command.keep >= 0) return command.keep;
    const char* value = environment.getEnv("TWTUNE_KEEP");
    if (value == nullptr || value[0] == '\0') return 0;
    int keep = 0;
    for (const char* c = value; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9' || c - value >= 2) {
            fail("TWTUNE_KEEP needs a number from 0 to %d: %.20s\a\n", kMaxKeep, value);
        }
        keep = keep * 10 + (*c - '0');
    }
    return keep;
}

int listMode(Run& run, int argc, const char* const* argv) {
    if (!showUsage(run.console, run.host.terminal)) return 0;
    PathText path;
    settleSetupPath(run.host.files, run.host.environment, argc, argv, path);
    HeldSetup held;
    requireSetupFile(run.host.files, path, held, setupOrigin(run.host.environment, argc, argv));
    loadSetup(run.console, run.image, path, held);
    verifySetup(run.image);
    listItems(run.console, run.host.terminal, run.image);
    return 0;
}

// The update run on the setup file held at `path`.
int updateHeldFile(Run& run, const Command& command, int argc, const char* const* argv,
                   const char* path, HeldSetup& held) {
    FileSystem& files = run.host.files;
    const bool dryRun = command.option == Option::DryRun;
    const int keep = generationsToKeep(command, run.host.environment);
    ParameterSource source(
        run.console, files, argc, argv, command.firstOptionArgument,
        SourceRules{command.strict, command.withSecrets, run.host.unicodeArguments});
    // Whatever comes from standard input is read whole before the lock, so
    // that no run waits for its input holding it.
    source.readStandardInputAhead();
    const char* importName = command.importing ? optionArguments(command, argv)[0] : nullptr;
    const std::string document =
        importName != nullptr ? readImportDocument(files, importName) : std::string();
    // Update runs on one file take turns from before reading to after
    // writing.  A dry run waits its turn too, so that it sees no other run's
    // save half done.
    const LockResult lock = waitForUpdateLock(run.console, run.host.environment, run.host.lock,
                                              held, path, command.quiet);
    if (lock == LockResult::TimedOut) {
        fail("Setup file %s is in use by another update, try again later\a\n", path);
    }
    // What a killed run's save left is put right first, not cut off itself.
    if (lock == LockResult::Locked && !dryRun) {
        const KilledSave killed = findKilledSave(held);
        if (killed.found()) {
            run.host.interruptions.hold();
            putRightKilledSave(files, path, held, killed);
            letThrough(run.host);
        }
    }
    loadSetup(run.console, run.image, path, held);
    verifySetup(run.image);
    // With generations kept, a run that changes nothing moves none of them.
    const bool ifChanged = command.ifChanged || keep > 0;
    if (ifChanged || dryRun) run.loaded = std::make_unique<SetupImage>(run.image);
    if (command.json) run.summary = std::make_unique<UpdateSummary>();
    BackupName backup;
    if (command.restoring) {
        nameBackup(files, path, held, backup);
        restoreFrom(run, held, backup, command.restoreGeneration);
    } else if (importName != nullptr) {
        importFrom(run, document, importName, command.strict);
    } else {
        updateItems(run, source, command.strict);
    }
    if (!command.restoring) nameBackup(files, path, held, backup);
    RunFiles where{path, &held.pathHost, backup.shown, &backup.host};
    // Putting the backup back swaps it with the setup file: the generations
    // stay as they are.
    const int shifted = command.restoring && command.restoreGeneration == 0 ? 0 : keep;
    if (dryRun) {
        checkSave(path, held, backup, SaveCheck::Everything, shifted);
        const long wouldChange = changedItems(*run.loaded, run.image);
        tellDryRun(run.console, wouldChange);
        return finishRun(run, command, where, false, wouldChange);
    }
    // The backup then keeps the last real change, not a copy of this file.
    const bool unchanged = run.loaded && (command.ifChanged ? sameItemValues(*run.loaded, run.image)
                                                            : sameBytes(*run.loaded, run.image));
    if (unchanged) {
        printOut(run.console, "No item changed: %s was neither backed up nor written\n", path);
        where.backup = nullptr;
        return finishRun(run, command, where, false);
    }
    run.saving = true;
    // A request to stop waits until the save has ended, either way, and the
    // run has said so.
    run.host.interruptions.hold();
    saveSetupFile(run.console, files, run.image, path, held, backup, shifted);
    run.console.writeOut("Done...\n");
    return finishRun(run, command, where, true);
}

// The update run; a dry run makes every check and echo of it and writes
// nothing.
int updateMode(Run& run, const Command& command, int argc, const char* const* argv) {
    FileSystem& files = run.host.files;
    const bool dryRun = command.option == Option::DryRun;
    PathText path;
    settleSetupPath(files, run.host.environment, argc, argv, path);
    HeldSetup held;
    requireSetupFile(files, path, held, setupOrigin(run.host.environment, argc, argv));
    try {
        return updateHeldFile(run, command, argc, argv, path, held);
    } catch (Failure& failure) {
        // Until the save begins, nothing on disk has been touched; a script
        // reading only standard error learns which file kept its old setup.
        if (!dryRun && !run.saving) {
            failure.cause += "twtune: setup file ";
            failure.cause += path;
            failure.cause += " and its backup were left unchanged\n";
        }
        throw;
    }
}

int run(Host& host, SetupImage& image, int argc, const char* const* argv, Command& command) {
    Console& console = host.console;
    readCommand(argc, argv, command);
    // Modifiers that trail the other arguments are not parameters.
    const int end = command.argumentEnd;
    // With --json, standard output holds the document alone.
    const bool quietRun = command.quiet || command.json;
    QuietConsole quiet(console);
    Run state{host, quietRun ? static_cast<Console&>(quiet) : console, image, nullptr, nullptr,
              false};
    if (kindOf(command.option) != OptionKind::Updates) {
        return runReadingOption(host, command, end, argv, state.image);
    }
    if (command.option == Option::None) {
        if (!quietRun) showBanner(console);
        if (argc < 2) return listMode(state, argc, argv);
    }
    return updateMode(state, command, end, argv);
}

}  // namespace

int runTwtune(Host& host, SetupImage& image, int argc, const char* const* argv) {
    int status = 1;
    Command command;
    try {
        status = run(host, image, argc, argv, command);
    } catch (const Failure& failure) {
        // A failure is said even in a quiet run, with the host's reason after
        // it where there is one.
        reportFailure(host.console, command, failure);
        if (!failure.cause.empty()) host.console.writeErr(failure.cause);
    }
    host.console.flush();
    // An option that only reads, whose output is all it does.
    const bool reading = kindOf(command.option) != OptionKind::Updates;
    const Status output = host.console.outputStatus();
    if (!output) {
        // What a reading option printed is its whole result: without it the
        // run has failed.  An update run's status still tells what became of
        // the setup file; only its report is gone.
        char reason[256];
        output.describe(reason, sizeof reason);
        printErr(host.console, "twtune: %s: %s\n",
                 reading ? "write error" : "the report on standard output was lost", reason);
        if (reading) status = 1;
    }
    letThrough(host);
    return status;
}

}  // namespace tw

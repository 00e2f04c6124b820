// Options: words beginning with "--" in the place of the first parameter,
// for scripts and new users: help, version, reading values, the setup as
// response-file text, differences, checks and dry runs.  No item name begins
// with "-", so such a word never named an item; an unknown one still goes on
// as a parameter and fails as an unknown item.
#pragma once

#include <vector>

#include "driver/driver.h"
#include "setup/setup_image.h"
#include "shared/fail.h"

namespace tw {

enum class Option {
    None,     // no option: list mode or an update run
    Help,     // the usage text and the options, on standard output
    Version,  // the banner and the tool's name and version
    List,     // the listing without the usage prompt
    Get,      // the values of the named items
    Export,   // every item as response-file lines
    Diff,     // the response-file lines that make the items equal to another file's
    Check,    // loads and verifies, with a one-line verdict
    DryRun,   // an update run that writes nothing
    Items,    // what the named items, or all, are: kind, field, range or room
    Import,   // an update run from a JSON object of item names and values
    Restore,  // puts the backup, or an earlier generation, in the setup file's place
    History,  // the backup and its earlier generations, and what each changed
};

// What a run with the option does: tells about the tool only, reads a setup
// file (its standard output holding data only), or updates one (or, as a dry
// run, would).
enum class OptionKind { Informs, Reads, Updates };

// The kind of `option`; no option is an update run (or list mode).
OptionKind kindOf(Option option);

struct Command {
    Option option = Option::None;
    // The first argument after the setup file and any modifiers, where
    // parameters or the option stand; argument 0 is the program.
    int firstParameter = 1;
    // The first argument after the option and the modifiers around it:
    // names, a file name or parameters.
    int firstOptionArgument = 1;
    // The value given to the option as --option=VALUE, its first argument;
    // nullptr when none was.
    const char* optionValue = nullptr;
    // Modifiers of an update run or a dry run: no banner, no progress and no
    // echo, only failures and warnings; and no backup or save when no item's
    // value changed.
    bool quiet = false;
    bool ifChanged = false;
    // An update run or dry run that refuses any parameter it would store
    // otherwise than typed.
    bool strict = false;
    // A JSON document on standard output in place of the text, and in it
    // the password as it is, not masked.
    bool json = false;
    bool withSecrets = false;
    // An update run (or, with --dry-run, a dry run) that takes its values
    // from the JSON file argv[firstOptionArgument].
    bool importing = false;
    // An update run (or, with --dry-run, a dry run) that puts the backup in
    // place of the setup file, or generation restoreGeneration where that is
    // not 0.
    bool restoring = false;
    int restoreGeneration = 0;
    // How many earlier generations of the backup to keep (--keep N), or -1
    // where the command does not say.
    int keep = -1;
    // One past the last argument that is not a modifier.  Modifiers may
    // stand anywhere before the parameters, among the options; --json,
    // --with-secrets and --strict may also stand after the rest.
    int argumentEnd = 0;
};

// Reads which option the command line gives, if any, and checks that its
// arguments fit it; fails with one line otherwise.  Looks at nothing but
// the arguments.
Command parseCommand(int argc, const char* const* argv);
// The same into `command`, which holds what was read so far when it fails,
// so that the failure can be told where the command wants it.
void readCommand(int argc, const char* const* argv, Command& command);

// The arguments that follow the option: its --option=VALUE value, if given,
// then the arguments up to the trailing modifiers.
std::vector<const char*> optionArguments(const Command& command, const char* const* argv);

// Tells a failure of the run of `command`: on standard output as the DOS
// tool did, or, for the options and runs whose standard output holds data
// only (and for failures that ask for it), on standard error without the
// bell.  A failure at a place in a response file is followed on standard
// error by that place.
void reportFailure(Console& console, const Command& command, const Failure& failure);

// Runs a command whose option only reads (every option but None and DryRun)
// with `image` to hold the setup file, and returns the exit status.
int runReadingOption(Host& host, const Command& command, int argc, const char* const* argv,
                     SetupImage& image);

}  // namespace tw

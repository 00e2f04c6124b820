/*
 * Holds the tool's fixed texts and writes them to the console in three combinations. The texts are
 * constants private to this file and the functions keep no state, so no call depends on an earlier
 * one. The usage text is shared: the help call joins it with the option list on standard output,
 * while the start screen sends it to standard error and then waits for an answer. Only that last
 * path needs the user, so it alone takes a terminal and returns a result.
 */
#include "driver/usage.h"

#include "shared/print.h"

namespace tw {
namespace {

// Adjacent literals join into one array, so the banner goes out in a single write. The empty line
// at its end is part of the text: it sets off whatever is printed next, as showBanner adds no
// spacing of its own. The version and date are typed in here, not taken from a build setting.
constexpr char kBanner[] =
    "Batch setup utility for Tidewell v2.0x mailer, v1.00, Oct 30 1991\n"
    "Written by the twtune developers, carried over from DOS to today's hosts.\n"
    "Free software under the MIT license; it comes with no warranty.\n"
    "\n";

// The tool's own text, kept as it always was; the separator it calls a
// semicolon is the colon of its example line.
constexpr char kUsage[] =
    "Usage: TWTUNE [setup_file] <parameters>\n"
    "     setup_file - explicit setup file specification, if omitted, the one found\n"
    "                  in the directory pointed by the TW environment variable will\n"
    "                  be used. If TW variable does not exist, the setup file is \n"
    "                  expected to be available in the current directory. \n"
    "     parameters - the list of parameters separated by blanks. If parameter\n"
    "                  contains a blank field by itself, the complete parameter\n"
    "                  specification should be surrounded by the double quotas.\n"
    "\n"
    "Every parameter has to be prefixed by the control character (@, =, + or -),\n"
    "and may be followed by the setup item value preceded by a semicolon.\n"
    "\n"
    "The '@' prefix precedes response file with other parameters specified. The '='\n"
    "prefix sets the setup item to the given value. The '+' prefix appends string\n"
    "items, sets to 'On' flag items and increments value for the variable items.\n"
    "The '-' prefix removes substring off the string items, sets to 'Off' the flag\n"
    "items and decrements variable items. Example:\n"
    "TWTUNE =LogFile:c:\\tw.log +Limited_Answer =RetryDelay:10\n"
    "\n";

// What --help adds to the usage text.
constexpr char kOptions[] =
    "Options, in the place of the parameters; none of them prints the banner\n"
    "but --version, and none but --dry-run reads parameters:\n"
    "  --help, -h, -?, /?  this text; no setup file is looked for\n"
    "  --version           the banner, then the name and version of this build\n"
    "  --list              the current item values, without the prompt first\n"
    "  --get NAME...       the value of each item named, alone on a line\n"
    "  --export            every item as a response file, to be applied with '@'\n"
    "  --diff OTHER        the response file lines that make the items equal to\n"
    "                      those of the setup file OTHER; exit status 0 when no\n"
    "                      item differs, 2 when items differ, 1 on failure\n"
    "  --check             a one-line verdict on the setup file's soundness;\n"
    "                      exit status 0 when sound, 1 when not\n"
    "  --items [NAME...]   what each item named (or every item) is: kind, field,\n"
    "                      the numbers it holds or the room of its text, and the\n"
    "                      flags sharing its field; no setup file is read\n"
    "  --dry-run <parameters>\n"
    "                      the update run with every check, writing nothing\n"
    "  --import FILE       an update run from a JSON object of item names and\n"
    "                      values, as --export --json writes it (- for standard\n"
    "                      input); texts are stored exactly; --dry-run --import\n"
    "                      FILE checks it without writing\n"
    "  --restore [N]       puts the backup (or its earlier generation N) in the\n"
    "                      setup file's place, as a save, the setup file becoming\n"
    "                      the backup; a second --restore redoes the change;\n"
    "                      --dry-run --restore checks it without writing\n"
    "  --history           the backup and each earlier generation, newest first:\n"
    "                      when each was made and what it changed\n"
    "An option that takes names or a file takes the first as --OPTION=VALUE too\n"
    "(--get=RetryDelay, --import=FILE).\n"
    "The options that read print their failures on standard error, without the\n"
    "bell, and only data on standard output.\n"
    "Anywhere before the parameters, among the options, any of:\n"
    "  --quiet             no banner, progress or echo; only failures and warnings\n"
    "  --if-changed        no backup and no writing when no item's value changed\n"
    "  --keep N            keep up to N (0 to 99) earlier setups beside the backup,\n"
    "                      SETUP.B01 (the newest) to SETUP.Bnn; with N above 0 a\n"
    "                      run that changes nothing writes and moves nothing;\n"
    "                      TWTUNE_KEEP in the environment gives N when not typed\n"
    "Anywhere before the parameters, among the options, or after all others:\n"
    "  --strict            an update run, dry run or import fails, writing\n"
    "                      nothing, where a parameter would be stored otherwise\n"
    "                      than typed (whatever warns, and an argument or\n"
    "                      response file line too long for a parameter)\n"
    "  --json              a JSON document on standard output in place of the\n"
    "                      text: of --get, --list, --export, --items, --diff,\n"
    "                      --check, --history and of update runs, dry runs,\n"
    "                      imports and restores\n"
    "  --with-secrets      the password as it is in a JSON document, not masked\n"
    "The documents are described by the schema share/twtune/twtune.schema.json.\n"
    "Example: TWTUNE C:\\TW\\SETUP.TW --get LogFile RetryDelay\n";

}  // namespace

// Uses standard error, so the banner stays out of standard output when that is redirected to a
// file or piped to another program.
void showBanner(Console& console) {
    console.writeErr(kBanner);
}

// Uses standard output because here the text is the result asked for, so it can be piped to a
// pager or saved. Unlike showUsage it never prompts for a key, so it does not hold up a script.
void showHelp(Console& console) {
    // The usage text goes first because the option list refers back to the parameters it explains.
    // It ends in an empty line, which separates the two parts without a write in between.
    console.writeOut(kUsage);
    console.writeOut(kOptions);
}

// Shows the usage text without the option list, then asks a question. Nothing is listed or ended
// here: the answer goes back to the caller, which has to act on it.
bool showUsage(Console& console, Terminal& terminal) {
    console.writeErr(kUsage);
    // The prompt goes to standard output while the text above it goes to standard error, so
    // redirecting one of the two streams parts them. It has to be written before askEnter, or the
    // user would face a wait with no word of what is expected.
    console.writeOut("Press <Enter> to see parameters, any other key to exit...\n");
    // True stands for the prompt's first choice, seeing the parameters, and false for the exit.
    // listItems asks the same way between its pages, where false ends the listing.
    return askEnter(console, terminal);
}

}  // namespace tw

#include "driver/options.h"

#include <cstring>

#include "driver/driver.h"
#include "driver/usage.h"
#include "items/item_listing.h"
#include "items/item_table.h"
#include "items/item_values.h"
#include "params/export_items.h"
#include "params/parameter_source.h"
#include "setup/load_setup.h"
#include "setup/setup_image.h"
#include "shared/fail.h"
#include "shared/print.h"
#include "shared/text.h"

namespace tw {
namespace {

// What may follow an option.
enum class Arguments {
    None,
    Names,       // one or more item names
    OneFile,     // exactly one file name
    Parameters,  // any number of parameters
};

struct OptionDef {
    char name[12];
    Option option;
    Arguments arguments;
    const char* needs;  // what a missing argument is called in the message
};

constexpr OptionDef kOptions[] = {
    {"--help", Option::Help, Arguments::None, ""},
    {"--version", Option::Version, Arguments::None, ""},
    {"--list", Option::List, Arguments::None, ""},
    {"--get", Option::Get, Arguments::Names, "at least one item name"},
    {"--export", Option::Export, Arguments::None, ""},
    {"--diff", Option::Diff, Arguments::OneFile, "the name of the other setup file"},
    {"--check", Option::Check, Arguments::None, ""},
    {"--dry-run", Option::DryRun, Arguments::Parameters, ""},
};

// Words that change how an update run or a dry run goes.  They come first,
// before the parameters or --dry-run, and may come together.
struct ModifierDef {
    char name[14];
    bool Command::*flag;
};

constexpr ModifierDef kModifiers[] = {
    {"--quiet", &Command::quiet},
    {"--if-changed", &Command::ifChanged},
};

// The short forms of --help, taken only as the whole command line: no item
// is named H or ?, and "/?" is the Windows habit.
constexpr const char* kHelpShortForms[] = {"-h", "-H", "-?", "/?"};

// The option or modifier that the argument names, in any case, or nullptr.
template <typename Definition, std::size_t count>
const Definition* findNamed(const Definition (&definitions)[count], const char* argument) {
    if (argument[0] != '-' || argument[1] != '-') return nullptr;
    for (const Definition& definition : definitions) {
        if (equalIgnoringCase(argument, definition.name)) return &definition;
    }
    return nullptr;
}

const OptionDef* findOption(const char* argument) {
    return findNamed(kOptions, argument);
}

bool isHelpShortForm(const char* argument) {
    for (const char* form : kHelpShortForms) {
        if (std::strcmp(argument, form) == 0) return true;
    }
    return false;
}

void checkArgumentCount(const OptionDef& option, int count, const char* const* arguments) {
    const bool missing = count == 0 && (option.arguments == Arguments::Names ||
                                        option.arguments == Arguments::OneFile);
    if (missing) fail("Option %s needs %s\a\n", option.name, option.needs);
    const int allowed = option.arguments == Arguments::None ? 0 : 1;
    const bool unbounded =
        option.arguments == Arguments::Names || option.arguments == Arguments::Parameters;
    if (!unbounded && count > allowed) {
        fail("Surplus argument for %s: %s\a\n", option.name, arguments[allowed]);
    }
}

// The item that a --get argument names, in any case; fails when there is none.
const ItemDef& namedItem(const char* argument) {
    char name[kMaxParameter + 1];
    copyCut(name, argument, kMaxParameter);
    toUpperAscii(name);
    const ItemDef* item = findItem(name);
    if (item == nullptr) fail("Unknown item specified: %s\a\n", name);
    return *item;
}

// Loads and verifies a setup file without the words of an update run, so
// that what an option prints is all its own.
void readVerifiedSetup(FileSystem& files, SetupImage& image, const char* path) {
    HostPath host;
    requireSetupFile(files, path, host);
    readSetupFile(files, image, path, host);
    verifySetup(image);
}

}  // namespace

Command parseCommand(int argc, const char* const* argv) {
    Command command;
    command.firstParameter = firstParameterIndex(argc, argv);
    command.firstOptionArgument = command.firstParameter;
    if (argc == 2 && isHelpShortForm(argv[1])) {
        command.option = Option::Help;
        command.firstOptionArgument = argc;
        return command;
    }
    const ModifierDef* modifier = nullptr;  // the first one given
    while (command.firstParameter < argc) {
        const ModifierDef* found = findNamed(kModifiers, argv[command.firstParameter]);
        if (found == nullptr) break;
        command.*(found->flag) = true;
        if (modifier == nullptr) modifier = found;
        command.firstOptionArgument = ++command.firstParameter;
    }
    const OptionDef* option =
        command.firstParameter < argc ? findOption(argv[command.firstParameter]) : nullptr;
    if (option != nullptr) {
        command.option = option->option;
        ++command.firstOptionArgument;
    }
    if (modifier != nullptr && option != nullptr && option->option != Option::DryRun) {
        fail("Option %s goes with an update run or --dry-run, not with %s\a\n", modifier->name,
             option->name);
    }
    // An option anywhere else is a mistake, not an unknown item.
    for (int index = command.firstOptionArgument; index < argc; ++index) {
        if (const ModifierDef* late = findNamed(kModifiers, argv[index])) {
            fail("Option %s comes before the parameters and other options\a\n", late->name);
        }
        const OptionDef* other = findOption(argv[index]);
        if (other == nullptr) continue;
        if (option != nullptr)
            fail("Options can't be combined: %s %s\a\n", option->name, other->name);
        fail("Option %s can't be mixed with parameters\a\n", other->name);
    }
    if (option != nullptr) {
        checkArgumentCount(*option, argc - command.firstOptionArgument,
                           argv + command.firstOptionArgument);
    }
    return command;
}

int runReadingOption(Host& host, const Command& command, int argc, const char* const* argv,
                     SetupImage& image) {
    Console& console = host.console;
    if (command.option == Option::Help) {
        showHelp(console);
        return 0;
    }
    if (command.option == Option::Version) {
        showBanner(console);
        console.writeOut("twtune " TWTUNE_VERSION "\n");
        return 0;
    }
    const int firstName = command.firstOptionArgument;
    // Every name is checked before anything is printed, so that a script gets
    // either all the values it asked for or none.
    if (command.option == Option::Get) {
        for (int index = firstName; index < argc; ++index) namedItem(argv[index]);
    }
    PathText path;
    settleSetupPath(host.files, host.environment, argc, argv, path);
    readVerifiedSetup(host.files, image, path);
    switch (command.option) {
        case Option::List:
            listItems(console, host.terminal, image,
                      host.terminal.outputIsTerminal() ? Paging::ByScreen : Paging::None);
            break;
        case Option::Get:
            for (int index = firstName; index < argc; ++index) {
                printItemValue(console, image, namedItem(argv[index]));
            }
            break;
        case Option::Export:
            exportItems(console, image, path);
            break;
        case Option::Diff: {
            PathText otherPath;
            settleNamedPath(host.files, argv[firstName], otherPath);
            SetupImage other;
            readVerifiedSetup(host.files, other, otherPath);
            diffItems(console, image, path, other, otherPath);
            break;
        }
        case Option::Check:
            printOut(console, "Setup file %s is sound\n", path);
            break;
        default:
            break;
    }
    return 0;
}

}  // namespace tw

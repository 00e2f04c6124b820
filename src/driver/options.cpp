#include "driver/options.h"

#include <cstring>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/history.h"
#include "driver/json_output.h"
#include "driver/locate_setup.h"
#include "driver/usage.h"
#include "items/close_item_names.h"
#include "items/item_facts.h"
#include "items/item_listing.h"
#include "items/item_table.h"
#include "items/item_values.h"
#include "params/export_items.h"
#include "params/parameter_source.h"
#include "setup/generations.h"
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
    AnyNames,    // any number of item names
    OneFile,     // exactly one file name
    AtMostOne,   // nothing or one number
    Parameters,  // any number of parameters
};

struct OptionDef {
    char name[12];
    Option option;
    OptionKind kind;
    Arguments arguments;
    const char* needs;  // what a missing argument is called in the message
};

constexpr OptionDef kOptions[] = {
    {"--help", Option::Help, OptionKind::Informs, Arguments::None, ""},
    {"--version", Option::Version, OptionKind::Informs, Arguments::None, ""},
    {"--list", Option::List, OptionKind::Reads, Arguments::None, ""},
    {"--get", Option::Get, OptionKind::Reads, Arguments::Names, "at least one item name"},
    {"--export", Option::Export, OptionKind::Reads, Arguments::None, ""},
    {"--diff", Option::Diff, OptionKind::Reads, Arguments::OneFile,
     "the name of the other setup file"},
    {"--check", Option::Check, OptionKind::Reads, Arguments::None, ""},
    {"--dry-run", Option::DryRun, OptionKind::Updates, Arguments::Parameters, ""},
    {"--items", Option::Items, OptionKind::Reads, Arguments::AnyNames, ""},
    {"--import", Option::Import, OptionKind::Updates, Arguments::OneFile,
     "the name of a JSON file, or -"},
    {"--restore", Option::Restore, OptionKind::Updates, Arguments::AtMostOne, ""},
    {"--history", Option::History, OptionKind::Reads, Arguments::None, ""},
};

// Words that change how a run goes.  They come first, before the parameters
// or the option, and may come together; those that may also stand after the
// rest are marked so.
struct ModifierDef {
    char name[16];
    bool Command::*flag;
    bool mayTrail;
};

constexpr ModifierDef kModifiers[] = {
    {"--quiet", &Command::quiet, false},
    {"--if-changed", &Command::ifChanged, false},
    {"--strict", &Command::strict, true},
    {"--json", &Command::json, true},
    {"--with-secrets", &Command::withSecrets, true},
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

// The option or modifier named by the part of `argument` before its first
// "=", in any case, with `value` at what follows the "=" (GNU's
// --option=VALUE); nullptr where the argument has no "=" or names none.
template <typename Definition, std::size_t count>
const Definition* findNamedWithValue(const Definition (&definitions)[count], const char* argument,
                                     const char*& value) {
    const char* equals = std::strchr(argument, '=');
    if (equals == nullptr || argument[0] != '-' || argument[1] != '-') return nullptr;
    const std::string name(argument, equals);
    for (const Definition& definition : definitions) {
        if (equalIgnoringCase(name.c_str(), definition.name)) {
            value = equals + 1;
            return &definition;
        }
    }
    return nullptr;
}

// Whether an option takes its argument as --option=VALUE: those that name
// items or one file.
bool takesValue(const OptionDef& option) {
    return option.arguments == Arguments::Names || option.arguments == Arguments::AnyNames ||
           option.arguments == Arguments::OneFile || option.arguments == Arguments::AtMostOne;
}

// A number from `lowest` to kMaxKeep, digits only; -1 when the text is none.
int numberArgument(const char* text, int lowest) {
    int number = 0;
    if (text[0] == '\0' || std::strlen(text) > 2) return -1;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return -1;
        number = number * 10 + (*c - '0');
    }
    return number < lowest ? -1 : number;
}

// Takes "--keep N" or "--keep=N" at argument `index`, and says how many
// arguments it took: 0 when it is not there.
int takeKeep(int argc, const char* const* argv, int index, Command& command) {
    const char* argument = argv[index];
    char start[8] = {};
    std::strncpy(start, argument, 7);
    if (!equalIgnoringCase(argument, "--keep") && !equalIgnoringCase(start, "--keep=")) return 0;
    const bool joined = argument[6] == '=';
    const char* value = joined ? argument + 7 : index + 1 < argc ? argv[index + 1] : "";
    command.keep = numberArgument(value, 0);
    if (command.keep < 0) fail("Option --keep needs a number from 0 to %d\a\n", kMaxKeep);
    return joined ? 1 : 2;
}

bool isHelpShortForm(const char* argument) {
    for (const char* form : kHelpShortForms) {
        if (std::strcmp(argument, form) == 0) return true;
    }
    return false;
}

// Checks that the modifiers given go with the option.
void checkModifiers(const Command& command, const OptionDef* option,
                    const ModifierDef* firstModifier) {
    const char* optionName = option != nullptr ? option->name : "";
    for (const ModifierDef& modifier : kModifiers) {
        if (!(command.*(modifier.flag))) continue;
        const bool json = modifier.flag == &Command::json;
        const bool secrets = modifier.flag == &Command::withSecrets;
        if (secrets && !command.json) fail("Option %s goes with --json\a\n", modifier.name);
        if (json && option != nullptr &&
            (option->option == Option::Help || option->option == Option::Version)) {
            fail("Option %s goes with an option that reads or an update run, not with %s\a\n",
                 modifier.name, optionName);
        }
        // A strict export refuses an item it could write as a comment only.
        const bool strictExport =
            modifier.flag == &Command::strict &&
            (command.option == Option::Export || command.option == Option::Diff);
        if (!json && !secrets && !strictExport && kindOf(command.option) != OptionKind::Updates) {
            // The first modifier given is named, as it always was.
            const ModifierDef& named = modifier.mayTrail ? modifier : *firstModifier;
            fail("Option %s goes with an update run or --dry-run, not with %s\a\n", named.name,
                 optionName);
        }
    }
}

void checkArgumentCount(const OptionDef& option, int count, const char* const* arguments) {
    const bool missing = count == 0 && (option.arguments == Arguments::Names ||
                                        option.arguments == Arguments::OneFile);
    if (missing) fail("Option %s needs %s\a\n", option.name, option.needs);
    const int allowed = option.arguments == Arguments::None ? 0 : 1;
    const bool unbounded = option.arguments == Arguments::Names ||
                           option.arguments == Arguments::AnyNames ||
                           option.arguments == Arguments::Parameters;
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
    if (item == nullptr) {
        failNoting(false, closeItemNames(name), "Unknown item specified: %s\a\n", name);
    }
    return *item;
}

// Loads and verifies a setup file without the words of an update run, so
// that what an option prints is all its own.
void readVerifiedSetup(FileSystem& files, SetupImage& image, const char* path,
                       SetupOrigin origin = SetupOrigin::Other) {
    HeldSetup held;
    requireSetupFile(files, path, held, origin);
    readSetupFile(image, path, held);
    verifySetup(image);
}

// The host's name for a settled path, empty where it has none.
HostPath hostNameOf(FileSystem& files, const char* path) {
    HostPath host;
    if (!files.hostPathOf(path, host)) host.assign("");
    return host;
}

// --check --json: the verdict is the document, a failure's reason included;
// exit status 1 when the file is not sound.
int checkAsJson(Host& host, SetupImage& image, const char* path) {
    const HostPath named = hostNameOf(host.files, path);
    try {
        readVerifiedSetup(host.files, image, path);
    } catch (const Failure& failure) {
        host.console.writeOut(checkJson({path, named.c_str()}, failure.message));
        return 1;
    }
    host.console.writeOut(checkJson({path, named.c_str()}, nullptr));
    return 0;
}

}  // namespace

Command parseCommand(int argc, const char* const* argv) {
    Command command;
    readCommand(argc, argv, command);
    return command;
}

void readCommand(int argc, const char* const* argv, Command& command) {
    command = Command{};
    command.firstParameter = firstParameterIndex(argc, argv);
    command.firstOptionArgument = command.firstParameter;
    command.argumentEnd = argc;
    if (argc == 2 && isHelpShortForm(argv[1])) {
        command.option = Option::Help;
        command.firstOptionArgument = argc;
        return;
    }
    // The words before the parameters: modifiers and the option, in any
    // order.  "--dry-run --import FILE" is a dry run of the import.
    const ModifierDef* modifier = nullptr;  // the first one given that may not trail
    const OptionDef* option = nullptr;
    int index = command.firstParameter;
    for (; index < argc; ++index) {
        const char* word = argv[index];
        const char* value = nullptr;
        if (const int taken = takeKeep(argc, argv, index, command)) {
            index += taken - 1;
            continue;
        }
        if (const ModifierDef* found = findNamed(kModifiers, word)) {
            command.*(found->flag) = true;
            if (modifier == nullptr && !found->mayTrail) modifier = found;
            continue;
        }
        if (const ModifierDef* found = findNamedWithValue(kModifiers, word, value)) {
            fail("Option %s takes no value\a\n", found->name);
        }
        const OptionDef* found = findOption(word);
        if (found == nullptr) found = findNamedWithValue(kOptions, word, value);
        if (found == nullptr) break;
        const bool importAfterDryRun =
            option != nullptr && option->option == Option::DryRun &&
            (found->option == Option::Import || found->option == Option::Restore);
        if (option != nullptr && !importAfterDryRun) {
            fail("Options can't be combined: %s %s\a\n", option->name, found->name);
        }
        if (option == nullptr) {
            command.firstParameter = index;
            command.option = found->option;
        }
        option = found;
        if (value == nullptr) continue;
        if (!takesValue(*found)) fail("Option %s takes no value\a\n", found->name);
        command.optionValue = value;
        ++index;
        break;  // what follows is the option's further arguments, if it takes any
    }
    if (option == nullptr) command.firstParameter = index;
    command.firstOptionArgument = index;
    // Modifiers that may trail are taken off the end.
    while (command.argumentEnd > command.firstOptionArgument) {
        const ModifierDef* found = findNamed(kModifiers, argv[command.argumentEnd - 1]);
        if (found == nullptr || !found->mayTrail) break;
        command.*(found->flag) = true;
        --command.argumentEnd;
    }
    const int end = command.argumentEnd;
    command.importing = option != nullptr && option->option == Option::Import;
    command.restoring = option != nullptr && option->option == Option::Restore;
    // An option anywhere else is a mistake, not an unknown item.
    for (int later = command.firstOptionArgument; later < end; ++later) {
        const char* value = nullptr;
        if (const ModifierDef* late = findNamed(kModifiers, argv[later])) {
            fail("Option %s comes before the parameters and other options\a\n", late->name);
        }
        if (takeKeep(argc, argv, later, command) != 0) {
            fail("Option --keep comes before the parameters and other options\a\n");
        }
        const OptionDef* other = findOption(argv[later]);
        if (other == nullptr) other = findNamedWithValue(kOptions, argv[later], value);
        if (other == nullptr) continue;
        if (option != nullptr)
            fail("Options can't be combined: %s %s\a\n", option->name, other->name);
        fail("Option %s can't be mixed with parameters\a\n", other->name);
    }
    checkModifiers(command, option, modifier);
    if (command.keep >= 0 && kindOf(command.option) != OptionKind::Updates) {
        fail("Option --keep goes with an update run or --dry-run, not with %s\a\n",
             option != nullptr ? option->name : "");
    }
    if (option != nullptr) {
        const std::vector<const char*> arguments = optionArguments(command, argv);
        checkArgumentCount(*option, static_cast<int>(arguments.size()), arguments.data());
        if (command.restoring && !arguments.empty()) {
            command.restoreGeneration = numberArgument(arguments[0], 1);
            if (command.restoreGeneration < 0) {
                fail("Option --restore takes a generation from 1 to %d: %s\a\n", kMaxKeep,
                     arguments[0]);
            }
        }
    }
}

std::vector<const char*> optionArguments(const Command& command, const char* const* argv) {
    std::vector<const char*> arguments;
    if (command.optionValue != nullptr) arguments.push_back(command.optionValue);
    for (int index = command.firstOptionArgument; index < command.argumentEnd; ++index) {
        arguments.push_back(argv[index]);
    }
    return arguments;
}

void reportFailure(Console& console, const Command& command, const Failure& failure) {
    const bool dataOnly = command.json || kindOf(command.option) == OptionKind::Reads;
    if (!failure.onStandardError && !dataOnly) {
        console.writeOut(failure.message);
        if (failure.place[0] == '\0') return;
    }
    // On standard error the message goes without its bell, after the place.
    std::string line;
    if (failure.place[0] != '\0') {
        line = "twtune: ";
        line += failure.place;
        line += ": ";
    }
    for (const char* c = failure.message; *c != '\0'; ++c) {
        if (*c != '\a') line += *c;
    }
    console.writeErr(line);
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
    const std::vector<const char*> arguments = optionArguments(command, argv);
    // Every name is checked before anything is printed, so that a script gets
    // either all the values it asked for or none.
    std::vector<const ItemDef*> named;
    if (command.option == Option::Get || command.option == Option::Items) {
        for (const char* argument : arguments) named.push_back(&namedItem(argument));
    }
    // What an item is needs no setup file.
    if (command.option == Option::Items) {
        if (named.empty()) {
            for (const ItemDef& item : kItemTable) named.push_back(&item);
        }
        if (command.json) {
            console.writeOut(itemFactsJson(named));
        } else {
            for (const ItemDef* item : named) printItemFacts(console, *item);
        }
        return 0;
    }
    PathText path;
    settleSetupPath(host.files, host.environment, argc, argv, path);
    if (command.option == Option::Check && command.json) return checkAsJson(host, image, path);
    // The backups are listed whatever the setup file holds now: a damaged
    // one is when they are wanted.
    if (command.option == Option::History) {
        return showHistory(host, path, command.json, command.withSecrets);
    }
    readVerifiedSetup(host.files, image, path, setupOrigin(host.environment, argc, argv));
    const bool secrets = command.withSecrets;
    switch (command.option) {
        case Option::List:
            if (command.json) {
                console.writeOut(listingJson(image, secrets));
                break;
            }
            listItems(console, host.terminal, image,
                      host.terminal.outputIsTerminal() ? Paging::ByScreen : Paging::None);
            break;
        case Option::Get:
            if (command.json) {
                console.writeOut(itemValuesJson(image, named, secrets));
                break;
            }
            for (const ItemDef* item : named) printItemValue(console, image, *item);
            break;
        case Option::Export:
            if (command.json) {
                console.writeOut(exportJson(image, secrets));
                break;
            }
            exportItems(console, image, path, command.strict);
            break;
        case Option::Diff: {
            PathText otherPath;
            settleNamedPath(host.files, arguments[0], otherPath);
            SetupImage other;
            readVerifiedSetup(host.files, other, otherPath);
            bool differ = false;
            if (command.json) {
                const HostPath thisNamed = hostNameOf(host.files, path);
                const HostPath otherNamed = hostNameOf(host.files, otherPath);
                console.writeOut(diffJson(image, {path, thisNamed.c_str()}, other,
                                          {otherPath, otherNamed.c_str()}, secrets, differ));
            } else {
                differ = diffItems(console, image, path, other, otherPath, command.strict);
            }
            // As diff(1) tells it: 2 when the items differ.
            return differ ? 2 : 0;
        }
        case Option::Check:
            printOut(console, "Setup file %s is sound\n", path);
            break;
        default:
            break;
    }
    return 0;
}

OptionKind kindOf(Option option) {
    for (const OptionDef& definition : kOptions) {
        if (definition.option == option) return definition.kind;
    }
    return OptionKind::Updates;  // no option: list mode or an update run
}

}  // namespace tw

/*
 * Finds the backup of a setup file and its numbered generations, then lists them newest first,
 * each with its time and its differences from the next older one. findHistory does the searching
 * and reading of these files before anything is printed. A file that cannot be read or verified
 * stays in the list with its reason instead of ending the run. Both output forms then work from
 * that vector alone and compare each entry with the one after it, so its order must stay newest to
 * oldest.
 */
#include "driver/history.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "driver/json_output.h"
#include "driver/locate_setup.h"
#include "params/export_items.h"
#include "setup/backup_name.h"
#include "setup/generations.h"
#include "setup/load_setup.h"
#include "shared/fail.h"
#include "shared/print.h"

namespace tw {
namespace {

using Json = nlohmann::ordered_json;

// One file of the history, as found.
struct Kept {
    GenerationName name;
    std::int64_t modified = 0;
    std::unique_ptr<SetupImage> image;  // none where it is not a sound setup file
    std::string reason;                 // why not, as a run that read it would say
};

// The calendar date and time of `seconds` since 1970, in UTC: `separator`
// between date and time, `zone` after.
std::string utcTime(std::int64_t seconds, char separator, const char* zone) {
    // Division truncates toward zero, so a time before 1970 leaves a negative rest and is moved
    // back a day: -1 gives day -1 and rest 86399, which is 1969-12-31 23:59:59.
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Days to a civil date, the proleptic Gregorian calendar.
    days += 719468;
    // Days now count from 1 March of year 0, which puts the leap day last in its year. An era is
    // 400 years or 146097 days, and the adjustment makes negative days round down.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March, and five of them from there span 153 days. For 1970-01-01,
    // dayOfYear is 306, so monthIndex is 10, the day is 1 and the month is January.
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    // January and February close a year that began in March, so they belong to the next calendar
    // year: 1969 becomes 1970 in the example above.
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    char text[64];
    std::snprintf(text, sizeof text,
                  "%04" PRId64 "-%02" PRId64 "-%02" PRId64 "%c%02" PRId64 ":%02" PRId64
                  ":%02" PRId64 "%s",
                  year, month, day, separator, rest / 3600, rest / 60 % 60, rest % 60, zone);
    return text;
}

// The message of a failure without its bell and newline.
std::string reasonOf(const Failure& failure) {
    std::string reason;
    // Bells and newlines are dropped wherever they stand, so the reason fits on one line of the
    // listing.
    for (const char* c = failure.message; *c != '\0'; ++c) {
        if (*c != '\a' && *c != '\n') reason += *c;
    }
    return reason;
}

// The backup and each generation there is, newest first.
std::vector<Kept> findHistory(FileSystem& files, const char* path) {
    // Must outlive the loop below, which looks up and reads each file through it. A Failure raised
    // here or while naming the backup ends the whole run, unlike one from reading a single backup.
    HeldSetup held;
    requireSetupFile(files, path, held);
    BackupName backup;
    nameBackup(files, path, held, backup);
    std::vector<Kept> found;
    // Number 0 is the backup itself and 1 to kMaxKeep are the generations, so counting up gives
    // newest first.
    for (int number = 0; number <= kMaxKeep; ++number) {
        Kept kept;
        if (number == 0) {
            std::memcpy(kept.name.shown, backup.shown, sizeof kept.name.shown);
            kept.name.name = backup.name;
        } else {
            nameGeneration(backup, number, kept.name);
        }
        const EntryFacts facts = held.pathDirectory->entryFacts(kept.name.name.c_str());
        // A skipped number does not end the search. With generation 2 absent, 1 is followed by 3
        // in the list and compared with it.
        if (facts.kind != FileKind::Regular || facts.link) continue;
        kept.modified = facts.modified;
        // A new image for each file, so nothing of a failed read reaches the next one. It moves
        // into the entry only after verification; a Failure before that leaves the entry's image
        // null.
        auto image = std::make_unique<SetupImage>();
        try {
            readBackupFile(*image, kept.name.shown, held, kept.name.name);
            verifySetup(*image);
            kept.image = std::move(image);
        } catch (const Failure& failure) {
            kept.reason = reasonOf(failure);
        }
        found.push_back(std::move(kept));
    }
    return found;
}

void writeText(Console& console, const std::vector<Kept>& history, const char* path) {
    if (history.empty()) printOut(console, "; %s has no backup\n", path);
    for (std::size_t index = 0; index < history.size(); ++index) {
        const Kept& kept = history[index];
        const std::string time = utcTime(kept.modified, ' ', " UTC");
        printOut(console, "%s  %s\n", kept.name.shown, time.c_str());
        if (!kept.image) {
            printOut(console, "; not a sound setup file: %s\n", kept.reason.c_str());
            continue;
        }
        // The last entry has no neighbour to compare with, so this test must come before the
        // access to index + 1.
        if (index + 1 == history.size()) {
            console.writeOut("; the oldest kept\n");
            continue;
        }
        const Kept& older = history[index + 1];
        if (!older.image) {
            printOut(console, "; not compared with %s\n", older.name.shown);
            continue;
        }
        // The older file is passed first here, whereas the JSON form passes the newer one first.
        diffItems(console, *older.image, older.name.shown, *kept.image, kept.name.shown);
    }
}

std::string document(const std::vector<Kept>& history, const char* path, bool withSecrets) {
    Json entries = Json::array();
    for (std::size_t index = 0; index < history.size(); ++index) {
        const Kept& kept = history[index];
        Json entry;
        entry["name"] = kept.name.shown;
        entry["modified"] = utcTime(kept.modified, 'T', "Z");
        entry["sound"] = kept.image != nullptr;
        if (!kept.image) entry["reason"] = kept.reason;
        const Kept* older = index + 1 < history.size() ? &history[index + 1] : nullptr;
        // Null means that no comparison was made; an empty array means that the two files were
        // compared and hold the same values.
        Json changes = nullptr;
        if (kept.image && older != nullptr && older->image) {
            // The differences as --diff --json gives them, this file's value
            // and the older one's.
            bool differ = false;
            // diffJson returns finished text, so it is parsed again to take over its differences.
            // Password masking has already been applied there according to withSecrets.
            const Json diff = Json::parse(
                diffJson(*kept.image, NamedFile{kept.name.shown, nullptr}, *older->image,
                         NamedFile{older->name.shown, nullptr}, withSecrets, differ));
            changes = Json::array();
            for (const Json& difference : diff["differences"]) {
                changes.push_back({{"name", difference["name"]},
                                   {"value", difference["value"]},
                                   {"before", difference["other"]}});
            }
        }
        // Reads changes before the next line moves it away. When it is not null, older is known to
        // point to an entry.
        entry["compared_with"] = changes.is_null() ? Json(nullptr) : Json(older->name.shown);
        entry["changes"] = std::move(changes);
        entries.push_back(std::move(entry));
    }
    Json result;
    result["file"] = path;
    result["history"] = std::move(entries);
    return result.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace

// Returns 0 even when there is no backup or some files are not sound; a setup file that cannot be
// used leaves as a Failure instead.
int showHistory(Host& host, const char* path, bool json, bool withSecrets) {
    const std::vector<Kept> history = findHistory(host.files, path);
    if (json) {
        host.console.writeOut(document(history, path, withSecrets));
    } else {
        writeText(host.console, history, path);
    }
    return 0;
}

}  // namespace tw

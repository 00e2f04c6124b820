/*
 * Turns setup images, item facts and the course of an update run into JSON text. Item values come
 * from itemValue for an image or keptValue for a saved value; both pass strings through textValue,
 * so masking and conversion to UTF-8 happen in one place. Each document leaves through text(),
 * which sets the layout and the final newline. UpdateSummary works in two steps: record() takes
 * the outcomes as parameters are applied, then document() compares the remembered values with the
 * image as it stands.
 */
#include "driver/json_output.h"

#include <cstring>
#include <nlohmann/json.hpp>
#include <string_view>

#include "items/item_facts.h"
#include "shared/code_page_437.h"

namespace tw {
namespace {

// Objects keep the order their members were given in: the table's order.
using Json = nlohmann::ordered_json;

// Paths come as the host gave them and may hold bytes that are not UTF-8;
// those are replaced rather than failing the document.
std::string text(const Json& document) {
    // Characters outside ASCII are written as they are, not as escapes. The library's default
    // handler would throw on a byte that is not UTF-8.
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

Json textValue(const ItemDef& item, std::string_view bytes, bool withSecrets) {
    // An empty password stays empty, so a reader can still tell whether one is set. The mask is
    // the same for any other, so it gives away neither text nor length.
    if (isPasswordItem(item) && !withSecrets) {
        return bytes.empty() ? std::string() : std::string(kHiddenPassword);
    }
    return utf8FromCodePage437(bytes);
}

// The item's value in the image.
Json itemValue(const SetupImage& image, const ItemDef& item, bool withSecrets) {
    switch (item.kind) {
        case ItemKind::Flag:
            // The comparison makes this a JSON true or false; the masked field alone would come
            // out as a number.
            return (getItemValue(image, item) & item.mask) != 0;
        case ItemKind::Variable:
            return getItemValue(image, item);
        case ItemKind::String: {
            const char* field = reinterpret_cast<const char*>(image.bytes + item.offset);
            // A text that fills its field need not end in a zero byte, so the search for one stops
            // at the item's size.
            return textValue(item, {field, strnlen(field, item.size)}, withSecrets);
        }
    }
    return nullptr;
}

// The item's value as a caller kept it (see ItemValue).
Json keptValue(const ItemValue& value, const ItemDef& item, bool withSecrets) {
    switch (item.kind) {
        case ItemKind::Flag:
            // The saved field is the whole one, shared with other flags, so the item's own mask
            // picks out its state: a field of 5 is true for masks 1 and 4 and false for mask 2.
            return (value.field & item.mask) != 0;
        case ItemKind::Variable:
            return value.field;
        case ItemKind::String:
            return textValue(item, {value.text, strnlen(value.text, sizeof value.text)},
                             withSecrets);
    }
    return nullptr;
}

Json itemFacts(const ItemDef& item) {
    Json facts;
    facts["name"] = item.name;
    facts["kind"] = kindWord(item);
    facts["offset"] = item.offset;
    facts["size"] = item.size;
    switch (item.kind) {
        case ItemKind::Flag: {
            facts["bit"] = flagBit(item);
            facts["mask"] = item.mask;
            Json sharers = Json::array();
            for (const ItemDef& other : kItemTable) {
                if (sharesField(item, other)) sharers.push_back(other.name);
            }
            facts["shares_field_with"] = std::move(sharers);
            break;
        }
        case ItemKind::Variable:
            facts["minimum"] = 0;
            facts["maximum"] = fieldMaximum(item);
            break;
        case ItemKind::String:
            facts["room"] = textRoom(item);
            break;
    }
    return facts;
}

// A host's name for a file, or null where it has none.
Json hostName(const char* host) {
    // Null and an empty name both become null.
    return host != nullptr && *host != '\0' ? Json(host) : Json(nullptr);
}

std::size_t indexOf(const ItemDef& item) {
    // Works only for a reference to an element of kItemTable itself; a copy of an item would give
    // a meaningless index.
    return static_cast<std::size_t>(&item - kItemTable);
}

}  // namespace

std::string itemValuesJson(const SetupImage& image, const std::vector<const ItemDef*>& items,
                           bool withSecrets) {
    // Starts as an object so that an empty list gives {} and not null. An item asked for twice
    // appears once, at its first place.
    Json document = Json::object();
    for (const ItemDef* item : items) document[item->name] = itemValue(image, *item, withSecrets);
    return text(document);
}

std::string exportJson(const SetupImage& image, bool withSecrets) {
    Json document = Json::object();
    for (const ItemDef& item : kItemTable)
        document[item.name] = itemValue(image, item, withSecrets);
    return text(document);
}

std::string listingJson(const SetupImage& image, bool withSecrets) {
    Json document = Json::array();
    for (const ItemDef& item : kItemTable) {
        document.push_back({{"name", item.name},
                            {"kind", kindWord(item)},
                            {"value", itemValue(image, item, withSecrets)}});
    }
    return text(document);
}

std::string itemFactsJson(const std::vector<const ItemDef*>& items) {
    Json document = Json::array();
    // Entries are appended, so an item given twice is described twice.
    for (const ItemDef* item : items) document.push_back(itemFacts(*item));
    return text(document);
}

std::string diffJson(const SetupImage& image, NamedFile file, const SetupImage& other,
                     NamedFile otherFile, bool withSecrets, bool& differ) {
    Json differences = Json::array();
    for (const ItemDef& item : kItemTable) {
        // Compares the stored values, before any masking. Two different passwords are therefore
        // listed even when both sides show the same mask.
        if (sameItemValue(image, other, item)) continue;
        differences.push_back({{"name", item.name},
                               {"value", itemValue(image, item, withSecrets)},
                               {"other", itemValue(other, item, withSecrets)}});
    }
    // Must be set before the array is moved into the document below.
    differ = !differences.empty();
    Json document;
    document["file"] = file.shown;
    document["file_path"] = hostName(file.host);
    document["other"] = otherFile.shown;
    document["other_path"] = hostName(otherFile.host);
    document["differences"] = std::move(differences);
    return text(document);
}

std::string checkJson(NamedFile file, const char* failure) {
    Json document;
    document["file"] = file.shown;
    document["file_path"] = hostName(file.host);
    // A null failure is the sign of a sound file, and the document then has no reason member.
    document["sound"] = failure == nullptr;
    if (failure != nullptr) {
        // The message as the text run prints it, without bell and newline.
        std::string reason;
        for (const char* c = failure; *c != '\0'; ++c) {
            if (*c != '\a' && *c != '\n') reason += *c;
        }
        document["reason"] = reason;
    }
    return text(document);
}

// The array is value-initialized, so no item is known until an outcome touches it.
UpdateSummary::UpdateSummary() : before_(std::make_unique<Before[]>(kItemCount)) {}
UpdateSummary::~UpdateSummary() = default;

// The first value recorded for an item stays. If one parameter takes it from 1 to 2 and a later
// one from 2 to 3, the summary shows 1 before and 3 after.
void UpdateSummary::record(const ParameterOutcome& outcome) {
    const ItemDef& item = *outcome.item;
    if (item.kind == ItemKind::Flag) {
        // A flag's outcome holds its whole field, and so the state of every
        // flag that "=" may have switched off with it.
        for (const ItemDef& other : kItemTable) {
            Before& before = before_[indexOf(other)];
            // Passes over flags in other fields, and those already known, whose earlier value must
            // not be replaced by one from the middle of the run.
            if (before.known || (&other != &item && !sharesField(item, other))) continue;
            before.known = true;
            before.value.field = outcome.before.field;
            before.value.text[0] = '\0';
        }
    } else if (Before& before = before_[indexOf(item)]; !before.known) {
        // A variable or string is recorded for itself alone, with no search for items sharing its
        // field.
        before.known = true;
        before.value = outcome.before;
    }
    for (std::size_t index = 0; index < outcome.warnings.count; ++index) {
        std::string_view line = outcome.warnings.lines[index].text();
        constexpr std::string_view kStart = "Warning: ";
        // The start and the newline serve the printed line only: "Warning: too long" with its
        // newline is kept as "too long".
        if (line.substr(0, kStart.size()) == kStart) line.remove_prefix(kStart.size());
        if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
        // The text is copied, so the outcome need not outlive this call. Lines marked as UTF-8 are
        // taken as they are; converting them again would garble them.
        warnings_.push_back({&item, outcome.warnings.inUtf8[index] ? std::string(line)
                                                                   : utf8FromCodePage437(line)});
    }
}

std::string UpdateSummary::document(const SetupImage& image, const SummaryFiles& files,
                                    long wouldChange, bool written, bool withSecrets) const {
    // Zero still means a dry run, one that would change nothing; only a negative count marks a
    // real run.
    const bool dryRun = wouldChange >= 0;
    Json changed = Json::array();
    // Changes follow the order of the table, not that of the parameters.
    for (const ItemDef& item : kItemTable) {
        const Before& before = before_[indexOf(item)];
        if (!before.known) continue;
        ItemValue after;
        readItemValue(image, item, after);
        // Both values are taken unmasked for the comparison, since two different passwords would
        // look equal behind the mask and the change would be lost. What is written below follows
        // withSecrets.
        Json was = keptValue(before.value, item, true);
        Json is = keptValue(after, item, true);
        // An item changed and then set back, such as 1 to 2 to 1, is not listed, nor is a flag
        // that merely shares a field with a changed one.
        if (was == is) continue;
        changed.push_back({{"name", item.name},
                           {"before", keptValue(before.value, item, withSecrets)},
                           {"after", keptValue(after, item, withSecrets)}});
    }
    Json warnings = Json::array();
    for (const Warning& warning : warnings_) {
        warnings.push_back({{"item", warning.item->name}, {"text", warning.text}});
    }
    Json document;
    document["file"] = files.path;
    document["file_path"] = hostName(files.pathHost);
    document["dry_run"] = dryRun;
    // Present only for a dry run, so a reader must look at dry_run first.
    if (dryRun) document["would_change"] = wouldChange != 0;
    document["changed"] = std::move(changed);
    document["warnings"] = std::move(warnings);
    document["backup"] = files.backup != nullptr ? Json(files.backup) : Json(nullptr);
    document["backup_path"] = hostName(files.backupHost);
    document["written"] = written;
    return text(document);
}

}  // namespace tw

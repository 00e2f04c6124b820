#include "params/import_items.h"

#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

#include "items/item_facts.h"
#include "items/item_table.h"
#include "items/item_values.h"
#include "shared/code_page_437.h"
#include "shared/fail.h"
#include "shared/text.h"
#include "shared/typed_names.h"

namespace tw {
namespace {

using Json = nlohmann::ordered_json;

// A setup file's items as JSON take some kilobytes; anything much larger is
// not such a document.
constexpr std::size_t kMaxDocument = 1 << 20;

// One member of the document, checked and ready to be stored.
struct ImportValue {
    const ItemDef* item = nullptr;
    bool on = false;           // a flag's state
    std::uint32_t number = 0;  // a variable's value
    std::string bytes;         // a string's bytes
};

const ItemDef& itemNamed(const std::string& name, const char* document) {
    char upper[kMaxItemName + 2];
    copyCut(upper, name.c_str(), kMaxItemName + 1);
    toUpperAscii(upper);
    const ItemDef* item = name.size() <= kMaxItemName && std::strlen(upper) == name.size()
                              ? findItem(upper)
                              : nullptr;
    if (item == nullptr) {
        failOnStandardError(
            "%s: no item is named %s\n", document,
            Json(name).dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
    }
    return *item;
}

ImportValue checkedValue(const ItemDef& item, const Json& value, const char* document) {
    ImportValue checked;
    checked.item = &item;
    switch (item.kind) {
        case ItemKind::Flag:
            if (!value.is_boolean()) {
                failOnStandardError("%s: %s is a flag item and takes true or false\n", document,
                                    item.name);
            }
            checked.on = value.get<bool>();
            break;
        case ItemKind::Variable: {
            const auto maximum = static_cast<unsigned long>(fieldMaximum(item));
            if (!value.is_number_integer()) {
                failOnStandardError(
                    "%s: %s is a variable item and takes a whole number from 0 to %lu\n", document,
                    item.name, maximum);
            }
            if (!value.is_number_unsigned() || value.get<std::uint64_t>() > maximum) {
                failOnStandardError("%s: %s holds 0 to %lu, not %s\n", document, item.name, maximum,
                                    value.dump().c_str());
            }
            checked.number = value.get<std::uint32_t>();
            break;
        }
        case ItemKind::String: {
            if (!value.is_string()) {
                failOnStandardError("%s: %s is a string item and takes a text\n", document,
                                    item.name);
            }
            const std::string& text = value.get_ref<const std::string&>();
            if (isPasswordItem(item) && text == kHiddenPassword) {
                failOnStandardError(
                    "%s: %s holds the mask \"%s\" of a listing, not the password; export with "
                    "--with-secrets\n",
                    document, item.name, kHiddenPassword);
            }
            if (!codePage437FromUtf8(text, checked.bytes)) {
                failOnStandardError("%s: %s holds a character that code page 437 does not have\n",
                                    document, item.name);
            }
            if (checked.bytes.find('\0') != std::string::npos) {
                failOnStandardError("%s: %s holds a NUL character, which would end the text\n",
                                    document, item.name);
            }
            // A text may fill its whole field, as the mailer's own files may
            // hold it; a parameter stores one character fewer.
            if (checked.bytes.size() > item.size) {
                failOnStandardError("%s: %s holds at most %u characters, not %lu\n", document,
                                    item.name, unsigned{item.size},
                                    static_cast<unsigned long>(checked.bytes.size()));
            }
            break;
        }
    }
    return checked;
}

void store(SetupImage& image, const ImportValue& value) {
    const ItemDef& item = *value.item;
    switch (item.kind) {
        case ItemKind::Flag: {
            const std::uint32_t field = getItemValue(image, item);
            setItemValue(image, item, value.on ? field | item.mask : field & ~item.mask);
            break;
        }
        case ItemKind::Variable:
            setItemValue(image, item, value.number);
            break;
        case ItemKind::String: {
            // The text, then NULs to the end of the field.
            std::uint8_t* field = image.bytes + item.offset;
            std::memset(field, 0, item.size);
            std::memcpy(field, value.bytes.data(), value.bytes.size());
            break;
        }
    }
}

}  // namespace

std::string readImportDocument(FileSystem& files, const char* name) {
    PathText typedName;
    PathText upperName;
    copyCut(typedName, name, kMaxPath);
    std::memcpy(upperName, typedName, sizeof upperName);
    toUpperAscii(upperName);
    File file;
    HostPath host;  // none for standard input
    Status opened = Status::failure();
    if (std::strcmp(name, "-") == 0) {
        file = files.openStandardInput();
    } else if (std::strlen(name) <= kMaxPath) {
        settleTypedName(files, typedName, upperName);
        opened = files.hostPathOf(upperName, host);
        if (opened) file = files.openExisting(host);
    }
    if (!file) {
        failBecauseOnStandardError(host, opened ? file.failure() : opened,
                                   "Can't open import file %s\n", upperName);
    }
    std::string document;
    char buffer[4096];
    for (;;) {
        const IoResult read = file.readSome(buffer, sizeof buffer);
        if (!read.ok) {
            failBecauseOnStandardError(host, read.failure, "Can't read import file %s\n",
                                       upperName);
        }
        if (read.count == 0) break;
        document.append(buffer, read.count);
        if (document.size() > kMaxDocument) {
            failOnStandardError("Import file %s is larger than a setup file's items can be\n",
                                upperName);
        }
    }
    return document;
}

void importItems(SetupImage& image, std::string_view document, const char* name,
                 const std::function<void(const ParameterOutcome&)>& tell) {
    Json parsed;
    try {
        parsed = Json::parse(document);
    } catch (const Json::parse_error& error) {
        // The library's message without its tag in brackets.
        const char* reason = std::strchr(error.what(), ']');
        reason = reason != nullptr ? reason + 1 : error.what();
        while (*reason == ' ') ++reason;
        failOnStandardError("%s: not JSON: %s\n", name, reason);
    }
    if (!parsed.is_object()) {
        failOnStandardError("%s: not a JSON object of item names and values\n", name);
    }
    std::vector<ImportValue> values;
    values.reserve(parsed.size());
    for (const auto& [key, value] : parsed.items()) {
        values.push_back(checkedValue(itemNamed(key, name), value, name));
    }
    ParameterOutcome outcome;
    for (const ImportValue& value : values) {
        outcome.item = value.item;
        outcome.warnings.count = 0;
        readItemValue(image, *value.item, outcome.before);
        store(image, value);
        readItemValue(image, *value.item, outcome.after);
        tell(outcome);
    }
}

}  // namespace tw

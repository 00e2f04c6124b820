#include "params/import_items.h"

#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

#include "items/close_item_names.h"
#include "items/item_facts.h"
#include "items/item_table.h"
#include "items/item_values.h"
#include "params/parameter_warnings.h"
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

// One member of the document as read: its key and its value, a scalar, or
// an empty array in place of any array or object.
struct Member {
    std::string key;
    Json value;
};

// One member of the document, checked and ready to be stored.
struct ImportValue {
    const ItemDef* item = nullptr;
    bool on = false;           // a flag's state
    std::uint32_t number = 0;  // a variable's value
    std::string bytes;         // a string's bytes
    bool keep = false;         // the password's mask: the item stays as it is
};

// A key or text as the messages quote it.
std::string jsonQuoted(const std::string& text) {
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The members of a JSON object, read in one pass without building the
// document, failing on anything RFC 8259 does not allow and on a key given
// twice in any case (the item names' case does not count).
class MemberReader final : public nlohmann::json_sax<Json> {
  public:
    MemberReader(const char* name, std::vector<Member>& members) : name_(name), members_(members) {}

    bool null() override { return value(nullptr); }
    bool boolean(bool on) override { return value(on); }
    bool number_integer(number_integer_t number) override {
        // -0 is 0.
        return number == 0 ? value(0u) : value(number);
    }
    bool number_unsigned(number_unsigned_t number) override { return value(number); }
    bool number_float(number_float_t number, const string_t&) override {
        // A whole number written with a fraction or an exponent is that
        // number, as JSON Schema counts it; -0.0 is 0.
        if (number >= 0 && number < 0x1p64 && std::floor(number) == number) {
            return value(static_cast<std::uint64_t>(number));
        }
        return value(number);
    }
    bool string(string_t& text) override { return value(text); }
    bool binary(binary_t&) override { return value(nullptr); }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool key(string_t& key) override {
        if (depth_ != 1) return true;
        std::string upper = key;
        for (char& c : upper) c = static_cast<char>(isLowerAscii(c) ? c - 'a' + 'A' : c);
        for (const Member& member : members_) {
            std::string given = member.key;
            for (char& c : given) c = static_cast<char>(isLowerAscii(c) ? c - 'a' + 'A' : c);
            if (given == upper) {
                failOnStandardError("%s: the key %s is given twice (%s before it)\n", name_,
                                    jsonQuoted(key).c_str(), jsonQuoted(member.key).c_str());
            }
        }
        members_.push_back({key, nullptr});
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string& lastToken,
                     const nlohmann::detail::exception& error) override {
        // The library's message without its tag in brackets, nor the text it
        // read last, which may be a password.
        std::string reason = error.what();
        const std::size_t tagEnd = reason.find("] ");
        if (tagEnd != std::string::npos) reason.erase(0, tagEnd + 2);
        const std::string lastRead = "; last read: '" + lastToken + "'";
        if (const std::size_t at = reason.find(lastRead); at != std::string::npos) {
            reason.erase(at, lastRead.size());
        }
        failOnStandardError("%s: not JSON: %s\n", name_, reason.c_str());
    }

  private:
    bool value(Json scalar) {
        if (depth_ == 0) notAnObject();
        if (depth_ == 1) members_.back().value = std::move(scalar);
        return true;
    }
    bool open(Json empty) {
        if (depth_ == 0 && !empty.is_object()) notAnObject();
        if (depth_ == 1) members_.back().value = std::move(empty);
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }
    [[noreturn]] void notAnObject() {
        failOnStandardError("%s: not a JSON object of item names and values\n", name_);
    }

    const char* name_;
    std::vector<Member>& members_;
    std::size_t depth_ = 0;
};

// The line and column of the byte at `offset`, counted from 1.
void placeOf(std::string_view document, std::size_t offset, unsigned long& line,
             unsigned long& column) {
    line = 1;
    column = 1;
    for (std::size_t at = 0; at < offset; ++at) {
        if (document[at] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
}

std::vector<Member> readMembers(std::string_view document, const char* name) {
    if (document.starts_with("\xFF\xFE") || document.starts_with("\xFE\xFF")) {
        failOnStandardError(
            "%s: not JSON: it is UTF-16 (it begins with a UTF-16 byte-order mark); "
            "JSON is read in UTF-8\n",
            name);
    }
    // The library takes a NUL for the end of its input, and would read a
    // document that goes on after one as ending there.
    if (const std::size_t nul = document.find('\0'); nul != std::string_view::npos) {
        unsigned long line = 0;
        unsigned long column = 0;
        placeOf(document, nul, line, column);
        failOnStandardError("%s: not JSON: a NUL byte at line %lu, column %lu\n", name, line,
                            column);
    }
    std::vector<Member> members;
    MemberReader reader(name, members);
    Json::sax_parse(document.begin(), document.end(), &reader);
    return members;
}

const ItemDef& itemNamed(const std::string& name, const char* document) {
    char upper[kMaxItemName + 2];
    copyCut(upper, name.c_str(), kMaxItemName + 1);
    toUpperAscii(upper);
    const ItemDef* item = name.size() <= kMaxItemName && std::strlen(upper) == name.size()
                              ? findItem(upper)
                              : nullptr;
    if (item == nullptr) {
        failNoting(true, closeItemNames(upper), "%s: no item is named %s\n", document,
                   jsonQuoted(name).c_str());
    }
    return *item;
}

// A text's bytes in code page 437; fails naming the first character it
// lacks (the password's unnamed).
void checkedText(const ItemDef& item, const std::string& text, const char* document,
                 std::string& bytes) {
    bool lacking = false;
    std::uint32_t first = 0;
    bytes = codePage437Replacing(text, [&](std::size_t, std::uint32_t character) {
        if (!lacking) first = character;
        lacking = true;
    });
    if (!lacking) return;
    if (isPasswordItem(item)) {
        failOnStandardError("%s: %s holds a character that code page 437 does not have\n", document,
                            item.name);
    }
    std::string character;
    appendUtf8(character, first);
    failOnStandardError("%s: %s holds \"%s\" (U+%04lX), which code page 437 does not have\n",
                        document, item.name, character.c_str(), static_cast<unsigned long>(first));
}

ImportValue checkedValue(const ItemDef& item, const Json& value, const char* document,
                         bool strict) {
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
            const bool whole =
                value.is_number_integer() ||
                (value.is_number_float() && std::floor(value.get<double>()) == value.get<double>());
            if (!whole) {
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
                // A document exported without --with-secrets copies all but
                // the password.
                if (strict) {
                    failOnStandardError(
                        "%s: %s holds the mask \"%s\" of a listing, not the password; export "
                        "with --with-secrets\n",
                        document, item.name, kHiddenPassword);
                }
                checked.keep = true;
                break;
            }
            checkedText(item, text, document, checked.bytes);
            if (checked.bytes.find('\0') != std::string::npos) {
                failOnStandardError("%s: %s holds a NUL character, which would end the text\n",
                                    document, item.name);
            }
            // The field keeps its last byte for the NUL that ends the text.
            if (checked.bytes.size() > textRoom(item)) {
                failOnStandardError("%s: %s holds at most %lu characters, not %lu\n", document,
                                    item.name, static_cast<unsigned long>(textRoom(item)),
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

void importItems(SetupImage& image, std::string_view document, const char* name, bool strict,
                 const std::function<void(const ParameterOutcome&)>& tell) {
    const std::vector<Member> members = readMembers(document, name);
    std::vector<ImportValue> values;
    values.reserve(members.size());
    for (const Member& member : members) {
        values.push_back(checkedValue(itemNamed(member.key, name), member.value, name, strict));
    }
    ParameterOutcome outcome;
    for (const ImportValue& value : values) {
        outcome.item = value.item;
        outcome.warnings.count = 0;
        readItemValue(image, *value.item, outcome.before);
        if (value.keep) {
            warnPasswordKept(outcome.warnings, *value.item);
        } else {
            store(image, value);
        }
        readItemValue(image, *value.item, outcome.after);
        tell(outcome);
    }
}

}  // namespace tw

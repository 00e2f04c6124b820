// An arbitrary --import document read into the demo setup image.  Either the
// whole import fails, on standard error, with one line and the image as it
// was, or the document is JSON that the library takes too, every text field
// keeps its end byte, nothing outside the items' fields moves, and an export
// of the result imported again changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "driver/json_output.h"
#include "fuzz_support.h"
#include "items/item_table.h"
#include "params/import_items.h"
#include "setup_builder.h"
#include "shared/fail.h"

namespace tw {
namespace {

std::vector<bool> itemBytes() {
    std::vector<bool> owned(kSetupSize, false);
    for (const ItemDef& item : kItemTable) {
        for (std::size_t index = 0; index < item.size; ++index) owned[item.offset + index] = true;
    }
    return owned;
}

void importDocument(std::string_view document) {
    static const SetupImage demo = demoSetup();
    static const std::vector<bool> owned = itemBytes();
    SetupImage image = demo;
    std::size_t told = 0;
    try {
        importItems(image, document, "-", (document.size() & 1) != 0,
                    [&](const ParameterOutcome& outcome) {
                        require(outcome.warnings.count <= 1, "at most one warning a member");
                        ++told;
                    });
    } catch (const Failure& failure) {
        const std::string_view message = failure.message;
        require(failure.onStandardError, "an import fails on standard error");
        require(message.starts_with("-: "), "the failure names the document");
        require(message.find('\n') == message.size() - 1, "the failure is one line");
        require(std::memcmp(image.bytes, demo.bytes, kSetupSize) == 0,
                "a failing import stores nothing");
        return;
    }
    require(document.find('\0') == std::string_view::npos &&
                nlohmann::json::accept(document.begin(), document.end()),
            "only JSON is imported");
    require(told <= kItemCount, "each item at most once");
    for (std::size_t at = 0; at < kSetupSize; ++at) {
        require(owned[at] || image.bytes[at] == demo.bytes[at], "only item fields change");
    }
    for (const ItemDef& item : kItemTable) {
        if (item.kind != ItemKind::String) continue;
        require(strnlen(reinterpret_cast<const char*>(image.bytes + item.offset), item.size) <
                    item.size,
                "a text keeps its end byte");
    }
    SetupImage again = image;
    importItems(again, exportJson(image, true), "-", true, [](const ParameterOutcome&) {});
    require(std::memcmp(again.bytes, image.bytes, kSetupSize) == 0,
            "an export imported again changes nothing");
}

}  // namespace
}  // namespace tw

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tw::importDocument(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}

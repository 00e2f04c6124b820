/*
 * Decides whether a parameter's text must be masked by looking up the name it begins with in the
 * item table.
 */
#include "params/parameter_context.h"

#include "items/item_table.h"
#include "items/item_values.h"
#include "shared/text.h"

namespace tw {

bool namesPasswordItem(std::string_view text) {
    if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-')) {
        text.remove_prefix(1);
    }
    text = text.substr(0, text.find(':'));
    // This bound must come before the copy, which has room for kMaxItemName characters and the
    // closing NUL.
    if (text.size() > kMaxItemName) return false;
    char name[kMaxItemName + 1] = {};
    text.copy(name, text.size());
    if (std::string_view(name).size() != text.size()) return false;  // a NUL inside
    toUpperAscii(name);
    const ItemDef* item = findItem(name);
    return item != nullptr && isPasswordItem(*item);
}

std::string shownParameter(std::string_view text, const ParameterContext& context) {
    // The order matters: withSecrets wins over secret, and a secret piece is hidden whole, since
    // it may have no name or colon to split at.
    if (context.withSecrets) return std::string(text);
    if (context.secret) return kHiddenPassword;
    const std::size_t colon = text.find(':');
    // With nothing after the colon there is no value to hide, so the text is shown unchanged.
    if (colon == std::string_view::npos || colon + 1 == text.size() || !namesPasswordItem(text)) {
        return std::string(text);
    }
    return std::string(text.substr(0, colon + 1)) + kHiddenPassword;
}

}  // namespace tw

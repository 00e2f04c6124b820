// What the source of a parameter knows of its text beyond its bytes, and how
// the run shows that text in its messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tw {

struct ParameterContext {
    // As many as a parameter has characters.
    static constexpr std::size_t kMaxMissing = 80;

    // The text's bytes are stored as they were given, as DOS stored them: a
    // POSIX command line, a response file without a byte-order mark.  Other
    // texts were taken from Unicode into code page 437.
    bool asBytes = true;
    // The text is the rest of an over-long response-file line whose start
    // set the password: all of it may be the password's.
    bool secret = false;
    // The run shows the password in its messages (--with-secrets).
    bool withSecrets = false;
    // The characters, in order, that code page 437 lacks and that the text
    // holds as "?" in their place.
    std::uint32_t missing[kMaxMissing] = {};
    std::size_t missingCount = 0;
};

// A text typed on a POSIX command line, shown as it is.
inline constexpr ParameterContext kTypedAsBytes{};

// Whether the parameter `text`, in any case, names a password item: its
// name (after a prefix, up to a colon) is one.
bool namesPasswordItem(std::string_view text);

// The parameter `text` as messages show it: the password's value masked as
// listings mask it, unless the run shows secrets.
std::string shownParameter(std::string_view text, const ParameterContext& context);

}  // namespace tw

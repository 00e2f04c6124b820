/*
 * Has the platform settle a typed name, failing with the candidates when several files match.
 */
#include "platform/typed_names.h"

#include "shared/fail.h"

namespace tw {

// Only `typed` is looked up; `shown` just names it in the message.
void settleTypedName(Platform& platform, const char* typed, const char* shown) {
    char candidates[256];
    if (!platform.settleSpelling(typed, candidates, sizeof candidates)) {
        fail("Several files answer to %s: %s; type the name as one of them is spelled\a\n", shown,
             candidates);
    }
}

}  // namespace tw

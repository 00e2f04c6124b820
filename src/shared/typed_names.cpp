/*
 * Turns a typed name that several files answer to into a failure listing the candidates that
 * settleSpelling wrote out.
 */
#include "shared/typed_names.h"

#include "shared/fail.h"

namespace tw {

void settleTypedName(FileSystem& files, const char* typed, const char* shown) {
    char candidates[256];
    if (!files.settleSpelling(typed, candidates, sizeof candidates)) {
        fail("Several files answer to %s: %s; type the name as one of them is spelled\a\n", shown,
             candidates);
    }
}

}  // namespace tw

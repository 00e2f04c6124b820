// What the fuzz targets share: a broken invariant is reported and ends the
// run, which libFuzzer records as a finding together with the input.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace tw {

inline void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

}  // namespace tw

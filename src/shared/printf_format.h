// Lets compilers that know printf formats check the tool's own printf-style
// functions; others simply do without the check.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define TW_PRINTF_FORMAT(formatIndex, firstValue) \
    __attribute__((format(printf, formatIndex, firstValue)))
#else
#define TW_PRINTF_FORMAT(formatIndex, firstValue)
#endif

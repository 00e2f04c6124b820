#include "shared/text.h"

namespace tw {

void toUpperAscii(char* text) {
    for (; *text != '\0'; ++text) {
        if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
    }
}

void copyCut(char* target, const char* source, std::size_t limit) {
    std::size_t length = 0;
    while (length < limit && source[length] != '\0') {
        target[length] = source[length];
        ++length;
    }
    target[length] = '\0';
}

}  // namespace tw

#include "platform/posix/case_blind_names.h"

#include <algorithm>
#include <cstring>

#include "shared/text.h"

namespace tw {

namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

bool hasLowerCase(const char* name) {
    for (; *name != '\0'; ++name) {
        if (isLowerAscii(*name)) return true;
    }
    return false;
}

bool isDotName(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// The directory that holds the component at out[start], in `directory`.  A
// buffer on the stack: a lookup that needs no heap starts none.
void directoryOf(const NameBuffer& out, std::size_t start, NameBuffer& directory) {
    const std::size_t length = start == 0 ? 1 : start;
    std::memcpy(directory, start == 0 ? "." : out, length);
    directory[length] = '\0';
}

// Where the next component of `out` (`length` bytes) starts.
std::size_t nextStart(const NameBuffer& out, std::size_t length) {
    return length + (length > 0 && out[length - 1] != '/' ? 1 : 0);
}

// Appends one component to `out`; false when the host path grows too long.
bool appendName(NameBuffer& out, std::size_t& length, const char* name, std::size_t size) {
    if (length > 0 && out[length - 1] != '/') {
        if (length + 1 > HostPath::kMaxLength) return false;
        out[length++] = '/';
    }
    if (length + size > HostPath::kMaxLength) return false;
    std::memcpy(out + length, name, size);
    length += size;
    out[length] = '\0';
    return true;
}

// Calls `append` for each component of a DOS path, building `out`; false as
// soon as one call fails.
template <typename Append>
bool forEachComponent(const char* dosPath, NameBuffer& out, Append append) {
    out[0] = '\0';
    if (dosPath == nullptr || *dosPath == '\0') return false;
    std::size_t length = 0;
    const char* cursor = dosPath;
    if (isSeparator(*cursor)) {
        out[length++] = '/';
        out[length] = '\0';
    }
    while (*cursor != '\0') {
        while (isSeparator(*cursor)) ++cursor;
        if (*cursor == '\0') break;
        const char* start = cursor;
        while (*cursor != '\0' && !isSeparator(*cursor)) ++cursor;
        if (!append(length, start, static_cast<std::size_t>(cursor - start))) return false;
    }
    return true;
}

}  // namespace

// The entries that match a component without regard to case.  Such an entry
// has the same length, since only ASCII letters are folded.
struct CaseBlindNames::Matches {
    int count = 0;
    bool exact = false;  // one of them is spelled exactly as the component
};

// Gives the component at out[start] the spelling of an entry chosen for it
// before; false when there is none.
bool CaseBlindNames::matchChosen(NameBuffer& out, std::size_t start) const {
    const std::size_t length = std::strlen(out);
    for (const std::string& entry : chosen_) {
        if (entry.size() == length && std::memcmp(entry.data(), out, start) == 0 &&
            equalIgnoringCase(entry.c_str() + start, out + start)) {
            std::memcpy(out + start, entry.data() + start, length - start);
            return true;
        }
    }
    return false;
}

// Counts the entries that match the component at out[start] and, unless one
// is spelled exactly so, gives the component the spelling of the first.
CaseBlindNames::Matches CaseBlindNames::matchEntries(NameBuffer& out, std::size_t start) {
    Matches matches;
    char* name = out + start;
    const std::size_t size = std::strlen(name);
    NameBuffer typed;
    std::memcpy(typed, name, size + 1);
    auto visit = [&](const char* entry) {
        if (!equalIgnoringCase(entry, typed)) return false;
        if (std::strcmp(entry, typed) == 0) matches.exact = true;
        if (++matches.count == 1) std::memcpy(name, entry, size);
        return false;
    };
    NameBuffer directory;
    directoryOf(out, start, directory);
    entries_.visitNames(directory, EntryVisitor(visit));
    if (matches.exact) std::memcpy(name, typed, size);
    return matches;
}

// Lists the entries that match the component at out[start] in `list`
// (`room` bytes), in byte order with ", " between them; what does not fit
// is cut off with "...".
void CaseBlindNames::listMatches(const NameBuffer& out, std::size_t start, char* list,
                                 std::size_t room) {
    if (room == 0) return;
    std::vector<std::string> names;
    auto visit = [&](const char* entry) {
        if (equalIgnoringCase(entry, out + start)) names.emplace_back(entry);
        return false;
    };
    NameBuffer directory;
    directoryOf(out, start, directory);
    entries_.visitNames(directory, EntryVisitor(visit));
    std::sort(names.begin(), names.end());
    constexpr std::string_view kCut = "...";
    std::string text;
    for (const std::string& name : names) {
        const std::size_t needed = (text.empty() ? 0 : 2) + name.size();
        if (text.size() + needed + kCut.size() + 1 > room) {
            text += kCut;
            break;
        }
        text += (text.empty() ? "" : ", ") + name;
    }
    copyCut(list, text.c_str(), room - 1);
}

// Appends one component to `out` and gives it the spelling the directory has.
bool CaseBlindNames::appendComponent(NameBuffer& out, std::size_t& length, const char* name,
                                     std::size_t size) {
    const std::size_t start = nextStart(out, length);
    if (!appendName(out, length, name, size)) return false;
    if (isDotName(out + start) || matchChosen(out, start)) return true;
    if (existsAsSpelled(out)) return true;  // an exact match comes first
    matchEntries(out, start);
    return true;
}

bool CaseBlindNames::existsAsSpelled(const char* path) {
    // Settling a typed name and then resolving it ask after the same path in
    // turn: the second answer is the first's.
    if (std::strcmp(path, lastFound_) == 0) return true;
    if (!entries_.exists(path)) return false;
    const std::size_t length = std::strlen(path);
    std::memcpy(lastFound_, path, length + 1);
    return true;
}

bool CaseBlindNames::resolve(const char* dosPath, NameBuffer& out) {
    // A bare name that names an entry of the current directory exactly is
    // its own host name, unless a spelling was chosen for some name; a run
    // names its setup file so a handful of times.
    const std::size_t bareLength = strnlen(dosPath, HostPath::kMaxLength + 1);
    if (chosen_.empty() && bareLength != 0 && bareLength <= HostPath::kMaxLength &&
        std::strpbrk(dosPath, "\\/") == nullptr && !isDotName(dosPath)) {
        std::memcpy(out, dosPath, bareLength + 1);
        if (existsAsSpelled(out)) return true;
    }
    const bool resolved = forEachComponent(
        dosPath, out, [&](std::size_t& length, const char* name, std::size_t size) {
            return appendComponent(out, length, name, size);
        });
    if (!resolved) out[0] = '\0';
    return resolved;
}

bool CaseBlindNames::settle(const char* typedPath, char* candidates, std::size_t room) {
    if (*typedPath == '\0') return true;  // no name, nothing to settle
    NameBuffer out;
    bool tooLong = false;  // left to the operations on the path to refuse
    return forEachComponent(typedPath, out,
                            [&](std::size_t& length, const char* name, std::size_t size) {
                                const std::size_t start = nextStart(out, length);
                                if (tooLong || !appendName(out, length, name, size)) {
                                    tooLong = true;
                                    return true;
                                }
                                if (isDotName(out + start)) return true;
                                // A component typed as it is shown, in upper case, that names an
                                // entry exactly is the one every later lookup finds first: there
                                // is nothing to choose, and no need to read the directory.
                                if (!hasLowerCase(out + start) && existsAsSpelled(out)) return true;
                                const Matches matches = matchEntries(out, start);
                                if (matches.count < 2) return true;
                                if (!matches.exact || chosen_.size() == kMaxChosen) {
                                    listMatches(out, start, candidates, room);
                                    return false;
                                }
                                chosen_.emplace_back(out, length);
                                return true;
                            });
}

}  // namespace tw

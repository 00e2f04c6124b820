// Saving a file so that its path never goes missing or holds a partial file:
// a kept copy of the old file, then a replacement written beside it and moved
// over it in one step.
#include <cstring>
#include <iterator>

#include "platform/windows_io.h"
#include "platform/windows_platform.h"

namespace tw {

namespace {

constexpr wchar_t kTemporaryInfix[] = L".twtune-";
constexpr std::size_t kUniqueLength = 6;
constexpr int kCreateAttempts = 100;
constexpr ULONGLONG kMoveRetryMilliseconds = 2000;
constexpr DWORD kMovePauseMilliseconds = 10;
constexpr DWORD kReadOnly = FILE_ATTRIBUTE_READONLY;

// The attributes a replacement takes over from the file it replaces.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// SetFileAttributes takes FILE_ATTRIBUTE_NORMAL where no attribute is left.
DWORD settable(DWORD attributes) {
    attributes &= kKeptAttributes;
    return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// Deletes a file this run made, whatever attributes it was given.
void removeOwnFile(const wchar_t* path) {
    SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path);
}

// Puts a copy's contents on disk.  FlushFileBuffers needs write access, which
// a read-only copy gives only once its attribute is lifted for the moment.
bool flushCopy(const wchar_t* copy) {
    const DWORD attributes = GetFileAttributesW(copy);
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly && !SetFileAttributesW(copy, settable(attributes & ~kReadOnly))) {
        return false;
    }
    const HANDLE handle =
        CreateFileW(copy, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool flushed = handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle);
    if (handle != INVALID_HANDLE_VALUE) flushed = CloseHandle(handle) && flushed;
    if (readOnly) flushed = SetFileAttributesW(copy, settable(attributes)) && flushed;
    return flushed;
}

// Six letters or digits that differ from run to run and from call to call.
void makeUniqueText(wchar_t* text) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static unsigned long long calls = 0;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    unsigned long long seed = static_cast<unsigned long long>(now.QuadPart) ^
                              (static_cast<unsigned long long>(GetCurrentProcessId()) << 40) ^
                              (++calls * 7919);
    for (std::size_t i = 0; i < kUniqueLength; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        text[i] = static_cast<wchar_t>(kAlphabet[(seed >> 33) % (sizeof kAlphabet - 1)]);
    }
    text[kUniqueLength] = L'\0';
}

// Creates "<target>.twtune-XXXXXX", a name no one else has, beside `target`,
// open for writing with no one else let in.  A unique name rather than a
// fixed one: a run that did not get the update lock must never remove or
// overwrite a replacement that another run is still writing.  A run that is
// killed leaves its file behind, and its name tells where it came from.
HANDLE createTemporaryBeside(const wchar_t* target, WidePath& temporary) {
    const std::size_t length = std::wcslen(target);
    const std::size_t infixLength = std::size(kTemporaryInfix) - 1;
    if (length + infixLength + kUniqueLength > kMaxHostPath) return INVALID_HANDLE_VALUE;
    std::wmemcpy(temporary, target, length);
    std::wmemcpy(temporary + length, kTemporaryInfix, infixLength);
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        makeUniqueText(temporary + length + infixLength);
        const HANDLE handle = CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) return handle;
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    return INVALID_HANDLE_VALUE;
}

bool isUniqueCharacter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9');
}

// Whether `name` is a name that createTemporaryBeside gives beside a file
// whose last component is `targetName`.
bool isTemporaryOf(const wchar_t* name, const wchar_t* targetName) {
    const std::size_t targetLength = std::wcslen(targetName);
    const std::size_t infixLength = std::size(kTemporaryInfix) - 1;
    if (std::wcslen(name) != targetLength + infixLength + kUniqueLength) return false;
    if (std::wcsncmp(name, targetName, targetLength) != 0) return false;
    name += targetLength;
    if (std::wcsncmp(name, kTemporaryInfix, infixLength) != 0) return false;
    name += infixLength;
    for (std::size_t i = 0; i < kUniqueLength; ++i) {
        if (!isUniqueCharacter(name[i])) return false;
    }
    return true;
}

// Removes a stale file, lifting its read-only attribute first if it has one
// (a copy takes it as it is made, a replacement just before its move);
// should the file still not go, the attribute is put back.
void removeStaleFile(const wchar_t* path, DWORD attributes) {
    const bool lifted = (attributes & kReadOnly) != 0 &&
                        SetFileAttributesW(path, settable(attributes & ~kReadOnly));
    if (!DeleteFileW(path) && lifted) SetFileAttributesW(path, settable(attributes));
}

// Removes the replacements and copies that runs killed before their move left
// beside `target`.  Only a run that holds the update lock creates one, and the
// caller holds it now, so every one found is stale.  Directories and reparse
// points are left alone, and so is whatever cannot be removed.
void removeStaleTemporaries(const wchar_t* target) {
    const wchar_t* targetName = target;
    for (const wchar_t* at = target; *at != L'\0'; ++at) {
        if (*at == L'\\' || *at == L'/' || *at == L':') targetName = at + 1;
    }
    const std::size_t directoryLength = static_cast<std::size_t>(targetName - target);
    const std::size_t length = std::wcslen(target);
    const std::size_t infixLength = std::size(kTemporaryInfix) - 1;
    if (length + infixLength + kUniqueLength > kMaxHostPath) return;
    WidePath found;
    std::wmemcpy(found, target, length);
    std::wmemcpy(found + length, kTemporaryInfix, infixLength);
    found[length + infixLength] = L'*';
    found[length + infixLength + 1] = L'\0';
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW(found, &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const DWORD kind = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
        // A matching name has the target's length plus the infix and unique
        // text, so the path fits where the pattern did.
        if ((entry.dwFileAttributes & kind) != 0 || !isTemporaryOf(entry.cFileName, targetName)) {
            continue;
        }
        std::wcscpy(found + directoryLength, entry.cFileName);
        removeStaleFile(found, entry.dwFileAttributes);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

// Copies `source` to the new name `copy` with its attributes, flushed to
// disk.  The copy is written under a temporary name beside `copy` and then
// given its name in one step, so that `copy` never names a partial file; on
// any failure no part of it is left.  A run killed meanwhile leaves the
// temporary, which the next run that holds the lock removes.
bool copyFile(const wchar_t* source, const wchar_t* copy, bool locked) {
    if (locked) removeStaleTemporaries(copy);
    WidePath temporary;
    const HANDLE reserved = createTemporaryBeside(copy, temporary);
    if (reserved == INVALID_HANDLE_VALUE) return false;
    CloseHandle(reserved);
    // The copy is written over the empty file that holds the name for it.
    // Not every system gives a file copied over another the source's
    // attributes, so they are given here.
    const DWORD attributes = GetFileAttributesW(source);
    if (attributes != INVALID_FILE_ATTRIBUTES && CopyFileW(source, temporary, FALSE) &&
        SetFileAttributesW(temporary, settable(attributes)) && flushCopy(temporary) &&
        MoveFileExW(temporary, copy, MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    removeOwnFile(temporary);
    return false;
}

// Moves the replacement over the target in one step.  Windows does not
// replace a file that anyone has open, even for a moment (another run looking
// at it, a virus scanner), so a refused move is tried again for a while.
bool moveOver(const wchar_t* temporary, const wchar_t* target) {
    const ULONGLONG deadline = GetTickCount64() + kMoveRetryMilliseconds;
    for (;;) {
        if (MoveFileExW(temporary, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
            GetTickCount64() >= deadline) {
            return false;
        }
        Sleep(kMovePauseMilliseconds);
    }
}

// Gives the closed replacement its attributes and moves it over the target in
// one step.  A read-only target cannot be replaced, so its attribute is lifted
// for the move and put back should the move fail.  (A hard-linked backup of
// the old file shares that attribute and keeps it lifted.)
bool moveIntoPlace(const wchar_t* temporary, const wchar_t* target, DWORD attributes) {
    if (!SetFileAttributesW(temporary, settable(attributes))) return false;
    const DWORD old = GetFileAttributesW(target);
    const bool lifted = old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY) != 0 &&
                        SetFileAttributesW(target, settable(old & ~kReadOnly));
    if (moveOver(temporary, target)) return true;
    if (lifted) SetFileAttributesW(target, settable(old));
    return false;
}

}  // namespace

bool WindowsPlatform::keepCopy(const char* from, const char* to) {
    WidePath source;
    WidePath copy;
    if (!finalPath(from, source) || !widenPath(to, copy)) return false;
    if (GetFileAttributesW(copy) != INVALID_FILE_ATTRIBUTES) return false;
    // A link to the file the name finally leads to, so that the copy of a
    // symbolic link is the file itself; a real copy where the file system has
    // no links.
    return CreateHardLinkW(copy, source, nullptr) ||
           copyFile(source, copy, holdsUpdateLock(source));
}

File WindowsPlatform::createReplacement(const char* path) {
    Replacement* slot = findReplacement(File{});
    if (slot == nullptr || !finalPath(path, slot->target)) return File{};
    const DWORD attributes = GetFileAttributesW(slot->target);
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return File{};
    if (exists && holdsUpdateLock(slot->target)) removeStaleTemporaries(slot->target);
    // Written as an ordinary file; the old file's attributes are given to it
    // only when it takes its place.
    slot->attributes = exists ? attributes & kKeptAttributes : FILE_ATTRIBUTE_NORMAL;
    const HANDLE handle = createTemporaryBeside(slot->target, slot->temporary);
    if (handle == INVALID_HANDLE_VALUE) return File{};
    slot->handle = fileOf(handle).handle;
    return fileOf(handle);
}

bool WindowsPlatform::syncFile(File file) {
    return file && FlushFileBuffers(handleOf(file));
}

bool WindowsPlatform::commitReplacement(File file, const char* path) {
    Replacement* slot = file ? findReplacement(file) : nullptr;
    if (slot == nullptr) return false;
    WidePath target;
    const bool samePlace = finalPath(path, target) &&
                           CompareStringOrdinal(target, -1, slot->target, -1, TRUE) == CSTR_EQUAL;
    const bool closed = CloseHandle(handleOf(file)) != 0;
    slot->handle = File{}.handle;
    if (samePlace && closed && moveIntoPlace(slot->temporary, slot->target, slot->attributes)) {
        return true;
    }
    removeOwnFile(slot->temporary);
    return false;
}

void WindowsPlatform::discardReplacement(File file) {
    Replacement* slot = file ? findReplacement(file) : nullptr;
    if (slot == nullptr) return;
    CloseHandle(handleOf(file));
    removeOwnFile(slot->temporary);
    slot->handle = File{}.handle;
}

WindowsPlatform::Replacement* WindowsPlatform::findReplacement(File file) {
    for (Replacement& replacement : replacements_) {
        if (replacement.handle == file.handle) return &replacement;
    }
    return nullptr;
}

}  // namespace tw

// Binary and text files, deleting and comparing names.
#include <limits>

#include "platform/windows_io.h"
#include "platform/windows_platform.h"

namespace tw {

namespace {

HANDLE openRegularDosFile(const char* path) {
    WidePath wide;
    return widenPath(path, wide) ? openRegularFile(wide) : INVALID_HANDLE_VALUE;
}

// A text file's bytes come one read at a time, as the line reader asks.
IoResult readTextBytes(void* context, void* buffer, std::size_t count) {
    const HANDLE handle = handleOf(File{*static_cast<const std::intptr_t*>(context)});
    DWORD got = 0;
    const DWORD asked = count < MAXDWORD ? static_cast<DWORD>(count) : MAXDWORD;
    if (!ReadFile(handle, buffer, asked, &got, nullptr)) return IoResult{false, 0};
    return IoResult{true, got};
}

}  // namespace

bool WindowsPlatform::pathExists(const char* path) {
    WidePath wide;
    return widenPath(path, wide) && GetFileAttributesW(wide) != INVALID_FILE_ATTRIBUTES;
}

File WindowsPlatform::openRead(const char* path) {
    return fileOf(openRegularDosFile(path));
}

bool WindowsPlatform::fileLength(File file, std::uint32_t& length) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handleOf(file), &size) || size.QuadPart < 0 ||
        size.QuadPart > std::numeric_limits<std::uint32_t>::max()) {
        return false;
    }
    length = static_cast<std::uint32_t>(size.QuadPart);
    return true;
}

IoResult WindowsPlatform::readBytes(File file, void* buffer, std::size_t count) {
    return readFully(handleOf(file), buffer, count);
}

IoResult WindowsPlatform::writeBytes(File file, const void* buffer, std::size_t count) {
    return writeFully(handleOf(file), buffer, count);
}

bool WindowsPlatform::closeFile(File file) {
    return file && CloseHandle(handleOf(file)) != 0;
}

bool WindowsPlatform::deleteFile(const char* path) {
    WidePath wide;
    if (!widenPath(path, wide)) return false;
    // DeleteFile refuses both by itself; asking first makes it so on every
    // file system.
    const DWORD attributes = GetFileAttributesW(wide);
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
        return false;
    }
    return DeleteFileW(wide) != 0;
}

bool WindowsPlatform::sameFile(const char* first, const char* second) {
    WidePath firstWide;
    WidePath secondWide;
    FileIdentity firstIdentity;
    FileIdentity secondIdentity;
    return widenPath(first, firstWide) && widenPath(second, secondWide) &&
           identityOf(firstWide, firstIdentity) && identityOf(secondWide, secondIdentity) &&
           firstIdentity == secondIdentity;
}

bool WindowsPlatform::isFurtherName(const char* path, const char* other) {
    WidePath target;
    WidePath otherWide;
    if (!finalWidePath(path, target) || !widenPath(other, otherWide)) return false;
    // `other` is a file of its own, not a symbolic link: no chain of links
    // from `path` passes through it.
    const DWORD attributes = GetFileAttributesW(otherWide);
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return false;
    }
    // One file with more than one name, reached through names that differ
    // once normalized (not merely spelled otherwise).
    FileIdentity file;
    FileIdentity name;
    WidePath otherName;
    return identityOf(target, file) && identityOf(otherWide, name) && file == name &&
           file.names >= 2 && finalWidePath(other, otherName) &&
           CompareStringOrdinal(target, -1, otherName, -1, TRUE) != CSTR_EQUAL;
}

File WindowsPlatform::openText(const char* path) {
    TextFile* text = findText(File{});
    if (text == nullptr) return File{};
    const HANDLE handle = openRegularDosFile(path);
    if (handle == INVALID_HANDLE_VALUE) return File{};
    text->handle = fileOf(handle).handle;
    text->reader.reset(readTextBytes, &text->handle);
    return fileOf(handle);
}

IoResult WindowsPlatform::readLine(File file, char* line, std::size_t room) {
    TextFile* text = file ? findText(file) : nullptr;
    if (text == nullptr) {
        line[0] = '\0';
        return IoResult{};
    }
    return text->reader.readLine(line, room);
}

void WindowsPlatform::closeText(File file) {
    TextFile* text = file ? findText(file) : nullptr;
    if (text == nullptr) return;
    CloseHandle(handleOf(File{text->handle}));
    text->handle = File{}.handle;
}

WindowsPlatform::TextFile* WindowsPlatform::findText(File file) {
    for (TextFile& text : texts_) {
        if (text.handle == file.handle) return &text;
    }
    return nullptr;
}

}  // namespace tw

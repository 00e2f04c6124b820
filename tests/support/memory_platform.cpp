#include "memory_platform.h"

#include <algorithm>
#include <cstring>

namespace tw {

void MemoryPlatform::addFile(const std::string& path, std::string bytes, unsigned mode) {
    auto node = std::make_shared<Node>();
    node->bytes = std::move(bytes);
    node->mode = mode;
    node->readOnly = (mode & 0222) == 0;
    files[path] = node;
}

void MemoryPlatform::addDirectory(const std::string& path) {
    auto node = std::make_shared<Node>();
    node->directory = true;
    files[path] = node;
}

std::string MemoryPlatform::contents(const std::string& path) const {
    auto found = files.find(path);
    return found == files.end() ? std::string("<missing>") : found->second->bytes;
}

void MemoryPlatform::writeOut(std::string_view text) {
    if (quiet()) return;
    out += text;
    console += text;
}

void MemoryPlatform::writeErr(std::string_view text) {
    err += text;
    console += text;
}

int MemoryPlatform::readKey() {
    if (keys.empty()) return 0;
    int key = keys.front();
    keys.pop_front();
    if (waitingKeys > 0) --waitingKeys;
    return key;
}

const char* MemoryPlatform::getEnv(const char* name) {
    auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
}

void MemoryPlatform::step() {
    if (steps++ == crashAtStep) throw SimulatedCrash{};
}

File MemoryPlatform::open(const std::string& path, std::shared_ptr<Node> node) {
    auto entry = std::make_unique<Open>();
    entry->path = path;
    entry->node = std::move(node);
    File file{nextHandle_++};
    open_[file.handle] = std::move(entry);
    return file;
}

MemoryPlatform::Open* MemoryPlatform::find(File file) {
    auto found = open_.find(file.handle);
    return found == open_.end() ? nullptr : found->second.get();
}

File MemoryPlatform::openRead(const char* path) {
    auto found = files.find(path);
    if (fails("openRead") || found == files.end() || found->second->directory) return {};
    return open(path, found->second);
}

File MemoryPlatform::createWrite(const char* path) {
    step();
    if (fails("createWrite")) return {};
    auto node = std::make_shared<Node>();
    files[path] = node;
    return open(path, node);
}

bool MemoryPlatform::fileLength(File file, std::uint32_t& length) {
    if (fails("fileLength")) return false;
    length = static_cast<std::uint32_t>(find(file)->node->bytes.size());
    return true;
}

IoResult MemoryPlatform::readBytes(File file, void* buffer, std::size_t count) {
    if (fails("readBytes")) return {false, 0};
    return readFromOpen(find(file), buffer, count);
}

IoResult MemoryPlatform::writeBytes(File file, const void* buffer, std::size_t count) {
    step();
    if (fails("writeBytes")) return {false, 0};
    if (shortWrite && count > 0) --count;
    find(file)->node->bytes.append(static_cast<const char*>(buffer), count);
    return {true, count};
}

void MemoryPlatform::closeFile(File file) {
    open_.erase(file.handle);
}

bool MemoryPlatform::deleteFile(const char* path) {
    step();
    auto found = files.find(path);
    if (fails("deleteFile") || found == files.end() || found->second->directory ||
        found->second->readOnly) {
        return false;
    }
    files.erase(found);
    return true;
}

bool MemoryPlatform::renameFile(const char* from, const char* to) {
    step();
    auto found = files.find(from);
    if (fails("renameFile") || found == files.end() || files.count(to) != 0) return false;
    files[to] = found->second;
    files.erase(from);
    return true;
}

bool MemoryPlatform::sameFile(const char* first, const char* second) {
    auto one = files.find(first);
    auto other = files.find(second);
    return one != files.end() && other != files.end() && one->second == other->second;
}

bool MemoryPlatform::isFurtherName(const char* path, const char* other) {
    return std::string(path) != other && sameFile(path, other);
}

bool MemoryPlatform::keepCopy(const char* from, const char* to) {
    step();
    auto found = files.find(from);
    if (fails("keepCopy") || found == files.end() || files.count(to) != 0) return false;
    files[to] = found->second;
    return true;
}

File MemoryPlatform::createReplacement(const char* path) {
    step();
    auto found = files.find(path);
    if (fails("createReplacement") || found == files.end()) return {};
    auto node = std::make_shared<Node>();
    node->mode = found->second->mode;
    node->readOnly = found->second->readOnly;
    std::string temporary = std::string(path) + ".$$$";
    files[temporary] = node;
    return open(temporary, node);
}

bool MemoryPlatform::syncFile(File) {
    step();
    return !fails("syncFile");
}

bool MemoryPlatform::commitReplacement(File file, const char* path) {
    step();
    Open* entry = find(file);
    std::string temporary = entry->path;
    auto node = entry->node;
    closeFile(file);
    files.erase(temporary);
    if (fails("commitReplacement")) return false;
    files[path] = node;
    return true;
}

void MemoryPlatform::discardReplacement(File file) {
    files.erase(find(file)->path);
    closeFile(file);
}

LockResult MemoryPlatform::lockForUpdate(const char*) {
    return lockResult;
}

IoResult MemoryPlatform::readFromOpen(void* context, void* buffer, std::size_t count) {
    auto* entry = static_cast<Open*>(context);
    const std::string& bytes = entry->node->bytes;
    std::size_t moved = std::min(count, bytes.size() - std::min(entry->position, bytes.size()));
    std::memcpy(buffer, bytes.data() + entry->position, moved);
    entry->position += moved;
    return {true, moved};
}

File MemoryPlatform::openText(const char* path) {
    File file = openRead(path);
    if (Open* entry = find(file)) entry->reader.reset(&readFromOpen, entry);
    return file;
}

IoResult MemoryPlatform::readLine(File file, char* line, std::size_t room) {
    if (fails("readLine")) return {false, 0};
    return find(file)->reader.readLine(line, room);
}

void MemoryPlatform::closeText(File file) {
    closeFile(file);
}

}  // namespace tw

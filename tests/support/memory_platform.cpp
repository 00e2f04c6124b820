#include "memory_platform.h"

#include <algorithm>
#include <cstring>

namespace tw {
namespace {

constexpr int kMaxLinks = 40;

std::string directoryOf(const std::string& path) {
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

}  // namespace

void MemoryPlatform::addFile(const std::string& path, std::string bytes, unsigned mode) {
    auto node = std::make_shared<Node>();
    node->bytes = std::move(bytes);
    node->stored = node->bytes;
    node->mode = mode;
    node->readOnly = (mode & 0222) == 0;
    files[path] = stored_[path] = node;
}

void MemoryPlatform::addDirectory(const std::string& path) {
    auto node = std::make_shared<Node>();
    node->directory = true;
    files[path] = stored_[path] = node;
}

void MemoryPlatform::addSymlink(const std::string& path, const std::string& target) {
    auto node = std::make_shared<Node>();
    node->symlink = target;
    files[path] = stored_[path] = node;
}

std::string MemoryPlatform::contents(const std::string& path) const {
    auto node = follow(path);
    return node == nullptr ? std::string("<missing>") : node->bytes;
}

void MemoryPlatform::restorePower(std::size_t keptOperations) {
    closeAll();
    Entries entries = stored_;
    for (std::size_t index = 0; index < keptOperations && index < unflushed_.size(); ++index) {
        for (const auto& [path, node] : unflushed_[index]) {
            if (node == nullptr) {
                entries.erase(path);
            } else {
                entries[path] = node;
            }
        }
    }
    files = stored_ = entries;
    for (auto& [path, node] : files) node->bytes = node->stored;
    unflushed_.clear();
}

void MemoryPlatform::endProcess() {
    closeAll();
}

void MemoryPlatform::closeAll() {
    for (auto& [handle, entry] : open_) --entry->node->openCount;
    open_.clear();
}

void MemoryPlatform::writeOut(std::string_view text) {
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

bool MemoryPlatform::call(const char* operation) {
    const int number = calls++;
    if (number == cutAtCall) throw PowerCut{};
    return number == failCall || failing == operation;
}

std::string MemoryPlatform::followedPath(std::string path) const {
    for (int link = 0; link < kMaxLinks; ++link) {
        auto found = files.find(path);
        if (found == files.end() || found->second->symlink.empty()) return path;
        path = found->second->symlink;
    }
    return std::string();
}

std::shared_ptr<MemoryPlatform::Node> MemoryPlatform::follow(std::string path) const {
    auto found = files.find(followedPath(std::move(path)));
    return found == files.end() ? nullptr : found->second;
}

void MemoryPlatform::change(Operation operation) {
    for (const auto& [path, node] : operation) {
        if (node == nullptr) {
            files.erase(path);
        } else {
            files[path] = node;
        }
    }
    unflushed_.push_back(std::move(operation));
}

File MemoryPlatform::open(std::shared_ptr<Node> node) {
    auto entry = std::make_unique<Open>();
    ++node->openCount;
    entry->node = std::move(node);
    File file{nextHandle_++};
    open_[file.handle] = std::move(entry);
    return file;
}

MemoryPlatform::Open* MemoryPlatform::find(File file) {
    auto found = open_.find(file.handle);
    return found == open_.end() ? nullptr : found->second.get();
}

bool MemoryPlatform::pathExists(const char* path) {
    return !call("pathExists") && follow(path) != nullptr;
}

File MemoryPlatform::openRead(const char* path) {
    auto node = follow(path);
    if (call("openRead") || node == nullptr || node->directory) return {};
    return open(node);
}

bool MemoryPlatform::fileLength(File file, std::uint32_t& length) {
    if (call("fileLength")) return false;
    length = static_cast<std::uint32_t>(find(file)->node->bytes.size());
    return true;
}

IoResult MemoryPlatform::readBytes(File file, void* buffer, std::size_t count) {
    if (call("readBytes")) return {false, 0};
    return readFromOpen(find(file), buffer, count);
}

IoResult MemoryPlatform::writeBytes(File file, const void* buffer, std::size_t count) {
    if (call("writeBytes")) return {false, 0};
    if (shortWrite && count > 0) --count;
    find(file)->node->bytes.append(static_cast<const char*>(buffer), count);
    return {true, count};
}

bool MemoryPlatform::closeFile(File file) {
    const bool fails = call("closeFile");
    auto found = open_.find(file.handle);
    if (found == open_.end()) return false;
    --found->second->node->openCount;
    open_.erase(found);
    return !fails;
}

bool MemoryPlatform::deleteFile(const char* path) {
    auto found = files.find(path);
    if (call("deleteFile") || found == files.end() || found->second->directory ||
        found->second->readOnly) {
        return false;
    }
    change({{path, nullptr}});
    return true;
}

bool MemoryPlatform::sameFile(const char* first, const char* second) {
    auto one = follow(first);
    return !call("sameFile") && one != nullptr && one == follow(second);
}

bool MemoryPlatform::isFurtherName(const char* path, const char* other) {
    auto name = files.find(other);
    return !call("isFurtherName") && followedPath(path) != other && name != files.end() &&
           name->second->symlink.empty() && name->second == follow(path);
}

bool MemoryPlatform::hostPath(const char* path, HostPathText& host) {
    const std::size_t length = std::strlen(path);
    if (call("hostPath") || length == 0 || length > kMaxHostPath) return false;
    std::memcpy(host, path, length + 1);
    return true;
}

bool MemoryPlatform::finalPath(const char* path, HostPathText& host) {
    const std::string followed = followedPath(path);
    if (call("finalPath") || followed.empty() || followed.size() > kMaxHostPath) return false;
    std::memcpy(host, followed.c_str(), followed.size() + 1);
    return true;
}

FileKind MemoryPlatform::kindOf(const char* host) {
    auto node = follow(host);
    if (call("kindOf")) return FileKind::Other;
    if (node == nullptr) return FileKind::Missing;
    return node->directory ? FileKind::Other : FileKind::Regular;
}

File MemoryPlatform::openExisting(const char* host) {
    auto node = follow(host);
    if (call("openExisting") || node == nullptr || node->directory) return {};
    return open(node);
}

File MemoryPlatform::createNew(const char* host) {
    if (call("createNew") || files.count(host) != 0) return {};
    auto node = std::make_shared<Node>();
    node->mode = 0600;
    change({{host, node}});
    return open(node);
}

bool MemoryPlatform::giveAttributes(File file, const char* likeHost) {
    auto like = likeHost == nullptr ? nullptr : follow(likeHost);
    if (call("giveAttributes") || (likeHost != nullptr && like == nullptr)) return false;
    Node& node = *find(file)->node;
    node.mode = like == nullptr ? 0644 : like->mode;
    node.readOnly = like != nullptr && like->readOnly;
    return true;
}

bool MemoryPlatform::syncFile(File file) {
    if (call("syncFile")) return false;
    Node& node = *find(file)->node;
    node.stored = node.bytes;
    return true;
}

bool MemoryPlatform::syncDirectory(const char* host) {
    if (call("syncDirectory")) return false;
    const std::string directory = directoryOf(host);
    std::erase_if(stored_,
                  [&](const auto& entry) { return directoryOf(entry.first) == directory; });
    for (const auto& [path, node] : files) {
        if (directoryOf(path) == directory) stored_[path] = node;
    }
    for (Operation& operation : unflushed_) {
        std::erase_if(operation,
                      [&](const auto& entry) { return directoryOf(entry.first) == directory; });
    }
    std::erase_if(unflushed_, [](const Operation& operation) { return operation.empty(); });
    return true;
}

LinkResult MemoryPlatform::linkFile(const char* from, const char* to) {
    auto found = files.find(from);
    if (call("linkFile") || found == files.end() || found->second->directory ||
        files.count(to) != 0) {
        return LinkResult::Failed;
    }
    if (!hardLinks) return LinkResult::NotPossible;
    change({{to, found->second}});
    return LinkResult::Linked;
}

bool MemoryPlatform::moveFile(const char* from, const char* to, bool replace) {
    auto source = files.find(from);
    auto target = files.find(to);
    if (call("moveFile") || source == files.end() || source->second->directory) return false;
    if (target != files.end() && (!replace || target->second->directory ||
                                  (openFilesStayPut && target->second->openCount > 0))) {
        return false;
    }
    if (openFilesStayPut && source->second->openCount > 0) return false;
    change({{to, source->second}, {from, nullptr}});
    return true;
}

bool MemoryPlatform::removeFile(const char* host) {
    auto found = files.find(host);
    if (call("removeFile") || found == files.end() || found->second->directory ||
        (openFilesStayPut && found->second->openCount > 0)) {
        return false;
    }
    change({{host, nullptr}});
    return true;
}

bool MemoryPlatform::listFiles(const char* hostPrefix, NameVisitor visit, void* context) {
    if (call("listFiles")) return false;
    const std::string prefix = hostPrefix;
    const std::string directory = directoryOf(prefix);
    std::vector<std::string> found;
    for (const auto& [path, node] : files) {
        if (path.starts_with(prefix) && directoryOf(path) == directory && !node->directory &&
            node->symlink.empty()) {
            found.push_back(path);
        }
    }
    for (const std::string& path : found) visit(context, path.c_str());
    return true;
}

LockResult MemoryPlatform::lockForUpdate(const char*, unsigned long waitSeconds) {
    call("lockForUpdate");
    lockWait = waitSeconds;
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
    if (call("readLine")) return {false, 0};
    return find(file)->reader.readLine(line, room);
}

void MemoryPlatform::closeText(File file) {
    closeFile(file);
}

}  // namespace tw

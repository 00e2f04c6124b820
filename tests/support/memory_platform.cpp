#include "memory_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tw {
namespace {

constexpr int kMaxLinks = 40;
// The host error of a failure that a test injected.
constexpr int kInjectedError = 5;

Status failed() {
    return Status::failure(kInjectedError);
}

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
    if (beforeCall) beforeCall(operation);
    const int number = calls++;
    if (number == failCall) failedOperation = operation;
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
    const std::intptr_t handle = nextHandle_++;
    open_[handle] = std::move(entry);
    return File(*this, handle);
}

MemoryPlatform::Open* MemoryPlatform::find(std::intptr_t handle) {
    auto found = open_.find(handle);
    return found == open_.end() ? nullptr : found->second.get();
}

Status MemoryPlatform::hostPathOf(const char* dosPath, HostPath& host) {
    if (call("hostPathOf") || *dosPath == '\0' || !host.assign(dosPath)) return failed();
    return Status{};
}

Status MemoryPlatform::finalPath(const HostPath& path, HostPath& target) {
    const std::string followed = followedPath(path.c_str());
    if (call("finalPath") || followed.empty() || !target.assign(followed)) return failed();
    return Status{};
}

FileKind MemoryPlatform::kindOf(const HostPath& path) {
    auto node = follow(path.c_str());
    // A loop of links cannot be followed to anything, as on POSIX.
    if (call("kindOf") || followedPath(path.c_str()).empty()) return FileKind::Unknown;
    if (node == nullptr) return FileKind::Missing;
    return node->directory ? FileKind::Other : FileKind::Regular;
}

EntryFacts MemoryPlatform::entryFacts(const HostPath& path) {
    EntryFacts facts;
    auto found = files.find(path.c_str());
    if (call("entryFacts") || found == files.end()) return facts;
    const Node& node = *found->second;
    facts.link = !node.symlink.empty();
    facts.kind = node.directory || facts.link ? FileKind::Other : FileKind::Regular;
    facts.readOnly = node.readOnly;
    facts.names = static_cast<std::uint32_t>(
        std::count_if(files.begin(), files.end(),
                      [&](const auto& entry) { return entry.second == found->second; }));
    return facts;
}

Status MemoryPlatform::mayWrite(const HostPath& path) {
    auto node = follow(path.c_str());
    if (call("mayWrite") || node == nullptr || !node->writable) return failed();
    return Status{};
}

void MemoryPlatform::describe(const Status& status, char* text, std::size_t room) {
    std::snprintf(text, room, "injected failure %d", status.hostError());
}

bool MemoryPlatform::sameFile(const HostPath& first, const HostPath& second) {
    auto one = follow(first.c_str());
    return !call("sameFile") && one != nullptr && one == follow(second.c_str());
}

bool MemoryPlatform::sameEntry(const HostPath& first, const HostPath& second) {
    return !call("sameEntry") && first == second;
}

File MemoryPlatform::openExisting(const HostPath& path) {
    auto node = follow(path.c_str());
    if (call("openExisting") || node == nullptr || node->directory) return File(failed());
    return open(node);
}

File MemoryPlatform::createNew(const HostPath& path) {
    if (call("createNew") || files.count(path.c_str()) != 0) return File(failed());
    auto node = std::make_shared<Node>();
    node->mode = 0600;
    change({{path.c_str(), node}});
    return open(node);
}

Status MemoryPlatform::fileLength(std::intptr_t handle, std::uint32_t& length) {
    if (call("fileLength")) return failed();
    length = static_cast<std::uint32_t>(find(handle)->node->bytes.size());
    return Status{};
}

IoResult MemoryPlatform::readFile(std::intptr_t handle, void* buffer, std::size_t count) {
    if (call("readFile")) return {false, 0, kInjectedError};
    Open& entry = *find(handle);
    const std::string& bytes = entry.node->bytes;
    std::size_t moved = std::min(count, bytes.size() - std::min(entry.position, bytes.size()));
    std::memcpy(buffer, bytes.data() + entry.position, moved);
    entry.position += moved;
    return {true, moved, 0};
}

IoResult MemoryPlatform::writeFile(std::intptr_t handle, const void* buffer, std::size_t count) {
    if (call("writeFile")) return {false, 0, kInjectedError};
    // A short write stops the file one byte short, as a full disk does.
    if (shortWrite && count > 0) --count;
    find(handle)->node->bytes.append(static_cast<const char*>(buffer), count);
    if (shortWrite) return {false, count, kInjectedError};
    return {true, count, 0};
}

Status MemoryPlatform::closeFile(std::intptr_t handle) {
    // A file closes itself as it goes out of scope, where nothing may be
    // thrown; the power cut just before a close is the cut before the next
    // call, since a close keeps nothing that was not kept before.
    if (calls == cutAtCall) ++cutAtCall;
    const bool fails = call("closeFile");
    auto found = open_.find(handle);
    if (found == open_.end()) return failed();
    --found->second->node->openCount;
    open_.erase(found);
    return fails ? failed() : Status{};
}

Status MemoryPlatform::giveAttributes(std::intptr_t handle, const HostPath* like) {
    auto model = like == nullptr ? nullptr : follow(like->c_str());
    if (call("giveAttributes") || (like != nullptr && model == nullptr)) return failed();
    Node& node = *find(handle)->node;
    node.mode = model == nullptr ? 0644 : model->mode;
    node.readOnly = model != nullptr && model->readOnly;
    return Status{};
}

Status MemoryPlatform::syncFile(std::intptr_t handle) {
    if (call("syncFile")) return failed();
    Node& node = *find(handle)->node;
    node.stored = node.bytes;
    return Status{};
}

Status MemoryPlatform::syncDirectory(const HostPath& path) {
    if (call("syncDirectory")) return failed();
    const std::string directory = directoryOf(path.c_str());
    std::erase_if(stored_,
                  [&](const auto& entry) { return directoryOf(entry.first) == directory; });
    for (const auto& [name, node] : files) {
        if (directoryOf(name) == directory) stored_[name] = node;
    }
    for (Operation& operation : unflushed_) {
        std::erase_if(operation,
                      [&](const auto& entry) { return directoryOf(entry.first) == directory; });
    }
    std::erase_if(unflushed_, [](const Operation& operation) { return operation.empty(); });
    return Status{};
}

LinkResult MemoryPlatform::linkFile(const HostPath& from, const HostPath& to, Status& status) {
    auto found = files.find(from.c_str());
    status = failed();
    if (call("linkFile") || found == files.end() || found->second->directory ||
        files.count(to.c_str()) != 0) {
        return LinkResult::Failed;
    }
    if (!hardLinks) return LinkResult::NotPossible;
    status = Status{};
    change({{to.c_str(), found->second}});
    return LinkResult::Linked;
}

Status MemoryPlatform::moveFile(const HostPath& from, const HostPath& to, bool replace) {
    auto source = files.find(from.c_str());
    auto target = files.find(to.c_str());
    if (call("moveFile") || source == files.end() || source->second->directory) return failed();
    if (target != files.end() && (!replace || target->second->directory ||
                                  (openFilesStayPut && target->second->openCount > 0))) {
        return failed();
    }
    if (openFilesStayPut && source->second->openCount > 0) return failed();
    change({{to.c_str(), source->second}, {from.c_str(), nullptr}});
    return Status{};
}

Status MemoryPlatform::removeFile(const HostPath& path) {
    auto found = files.find(path.c_str());
    if (call("removeFile") || found == files.end() || found->second->directory ||
        (openFilesStayPut && found->second->openCount > 0)) {
        return failed();
    }
    change({{path.c_str(), nullptr}});
    return Status{};
}

Status MemoryPlatform::listFiles(const HostPath& prefix, NameVisitor visit, void* context) {
    const std::string directory = directoryOf(prefix.c_str());
    auto folder = directory.empty() ? nullptr : follow(directory);
    if (call("listFiles") || (!directory.empty() && (folder == nullptr || !folder->directory))) {
        return failed();
    }
    std::vector<std::string> found;
    for (const auto& [path, node] : files) {
        if (path.starts_with(prefix.c_str()) && directoryOf(path) == directory &&
            !node->directory && node->symlink.empty()) {
            found.push_back(path);
        }
    }
    for (const std::string& path : found) visit(context, hostPath(path));
    return Status{};
}

LockAttempt MemoryPlatform::tryLock(const HostPath& path, FileIdentity& locked) {
    auto node = follow(path.c_str());
    if (call("tryLock") || node == nullptr || node->directory) return LockAttempt::NoFile;
    locked.index = reinterpret_cast<std::uintptr_t>(node.get());
    return lockAttempt;
}

bool MemoryPlatform::identityOf(const HostPath& path, FileIdentity& identity) {
    auto node = follow(path.c_str());
    if (call("identityOf") || node == nullptr) return false;
    identity.index = reinterpret_cast<std::uintptr_t>(node.get());
    return true;
}

}  // namespace tw

/*
 * Simulates a host's files in memory, with injected failures and power cuts. Paths map to shared
 * nodes: files is what the running program sees, stored_ is what a power cut would leave, and a
 * node keeps its current bytes apart from its flushed ones. Changes to names go through change(),
 * which queues them until their directory is flushed; bytes are kept by the file's own sync. File
 * and directory operations report to call(), which counts them and decides whether they fail or
 * the power goes. After a cut, restorePower rebuilds the files from what was stored and a chosen
 * number of queued changes.
 */
#include "memory_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tw {
namespace {

// Bounds the walk along links, so that two links naming each other cannot hold it forever.
constexpr int kMaxLinks = 40;
// The host error of a failure that a test injected.
constexpr int kInjectedError = 5;

void describeInjected(int error, char* text, std::size_t room) {
    std::snprintf(text, room, "injected failure %d", error);
}

// Also returned for ordinary refusals such as a missing file, so those read "injected failure 5"
// as well.
Status failed() {
    return Status::failure(kInjectedError, describeInjected);
}

}  // namespace

// The file counts as flushed from the start, in name and bytes. Nothing here goes through call(),
// so preparing a test neither shifts the call numbers nor fails. A mode without write bits makes
// the file read-only: 0444 & 0222 is 0, while 0600 & 0222 is 0200.
void MemoryPlatform::addFile(const std::string& path, std::string bytes, unsigned mode) {
    auto node = std::make_shared<Node>();
    node->bytes = std::move(bytes);
    node->stored = node->bytes;
    node->mode = mode;
    node->readOnly = (mode & 0222) == 0;
    files[path] = stored_[path] = node;
}

// Give the path without a trailing separator, since holdDirectory looks it up that way.
void MemoryPlatform::addDirectory(const std::string& path) {
    auto node = std::make_shared<Node>();
    node->directory = true;
    files[path] = stored_[path] = node;
}

// The target is looked up as a whole path, not relative to the link's own directory.
void MemoryPlatform::addSymlink(const std::string& path, const std::string& target) {
    auto node = std::make_shared<Node>();
    node->symlink = target;
    files[path] = stored_[path] = node;
}

std::string MemoryPlatform::contents(const std::string& path) const {
    auto node = follow(path);
    return node == nullptr ? std::string("<missing>") : node->bytes;
}

// Queued changes survive in the order they were made: with three queued and keptOperations 2, the
// first two are applied and the third is lost. Zero leaves only what was flushed, and a count past
// the end keeps them all.
void MemoryPlatform::restorePower(std::size_t keptOperations) {
    closeAll();
    Entries entries = stored_;
    for (std::size_t index = 0; index < keptOperations && index < unflushed_.size(); ++index) {
        // An operation survives whole or not at all, so a move cannot keep its new name without
        // dropping the old one. A null node stands for a removed name.
        for (const auto& [path, node] : unflushed_[index]) {
            if (node == nullptr) {
                entries.erase(path);
            } else {
                entries[path] = node;
            }
        }
    }
    files = stored_ = entries;
    // Bytes that were never synced are lost even if the name was kept: a new file then comes back
    // empty.
    for (auto& [path, node] : files) node->bytes = node->stored;
    unflushed_.clear();
}

// Unlike a power cut, this leaves names and unsynced bytes as they are, since the host goes on
// running.
void MemoryPlatform::endProcess() {
    closeAll();
}

// A file open on the in-memory host, read and written at its own position.
class MemoryFile final : public OpenFile {
  public:
    // Registers the open file with the platform, so that closeAll can reach it, and counts it on
    // the node, which moveFile and removeFile consult. letGo undoes both.
    MemoryFile(MemoryPlatform& platform, std::shared_ptr<MemoryPlatform::Node> node)
        : platform_(platform), node_(std::move(node)) {
        ++node_->openCount;
        platform_.open_.insert(this);
    }
    ~MemoryFile() override { close(); }
    // A copy would lower openCount a second time when it closed.
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    EntryFacts facts() override {
        if (platform_.call("fileFacts")) return EntryFacts{};
        return platform_.factsOf(node_);
    }
    IoResult readSome(void* buffer, std::size_t count) override {
        if (platform_.call("readFile")) return {false, 0, failed()};
        const std::string& bytes = node_->bytes;
        // With 10 bytes, position 8 and count 4, this gives 2; at the end it gives 0, still a
        // success. The inner min keeps the unsigned subtraction from wrapping if the position lies
        // past the end.
        std::size_t moved = std::min(count, bytes.size() - std::min(position_, bytes.size()));
        std::memcpy(buffer, bytes.data() + position_, moved);
        position_ += moved;
        return {true, moved, {}};
    }
    IoResult writeSome(const void* buffer, std::size_t count) override {
        if (platform_.call("writeFile")) return {false, 0, failed()};
        // A short write stops the file one byte short, as a full disk does.
        if (platform_.shortWrite && count > 0) --count;
        // Only the current bytes grow; the stored ones wait for sync.
        node_->bytes.append(static_cast<const char*>(buffer), count);
        // Reports how much was stored along with the failure: 99 of 100 bytes asked for.
        if (platform_.shortWrite) return {false, count, failed()};
        return {true, count, {}};
    }
    // Without a model the file becomes 0644 and writable. The cast requires that a model come from
    // this in-memory host too.
    Status giveAttributes(const OpenFile* like, KeptAttributes& kept) override {
        kept = KeptAttributes{};
        if (platform_.call("giveAttributes")) return failed();
        const auto* model = static_cast<const MemoryFile*>(like);
        node_->mode = model == nullptr ? 0644 : model->node_->mode;
        node_->readOnly = model != nullptr && model->node_->readOnly;
        return Status{};
    }
    // Makes the bytes durable but not the name, which needs the directory's sync.
    Status sync() override {
        if (platform_.call("syncFile")) return failed();
        node_->stored = node_->bytes;
        return Status{};
    }
    Status close() override {
        if (!open_) return Status{};
        // A file closes itself as it goes out of scope, where nothing may be
        // thrown; the power cut just before a close is the cut before the
        // next call, since a close keeps nothing that was not kept before.
        if (platform_.calls == platform_.cutAtCall) ++platform_.cutAtCall;
        // The file is let go even when the close is made to fail, so it does not go on blocking
        // moves and removals.
        const bool fails = platform_.call("closeFile");
        letGo();
        return fails ? failed() : Status{};
    }
    std::intptr_t handle() const override { return reinterpret_cast<std::intptr_t>(this); }

    // Closed with the process, without a call of its own.
    void letGo() {
        // closeAll may have closed the file before its destructor runs; without this check
        // openCount would be lowered twice.
        if (!open_) return;
        open_ = false;
        --node_->openCount;
        platform_.open_.erase(this);
    }

  private:
    MemoryPlatform& platform_;
    std::shared_ptr<MemoryPlatform::Node> node_;
    std::size_t position_ = 0;
    bool open_ = true;
};

void MemoryPlatform::closeAll() {
    // Works on a copy because letGo erases from open_, which would invalidate the loop's iterator.
    const std::set<MemoryFile*> openFiles = open_;
    for (MemoryFile* file : openFiles) file->letGo();
}

// The console text joins both streams in the order they were written, which out and err alone
// cannot show.
void MemoryPlatform::writeOut(std::string_view text) {
    out += text;
    console += text;
}

void MemoryPlatform::writeErr(std::string_view text) {
    err += text;
    console += text;
}

// Returns 0 when no key is queued.
int MemoryPlatform::readKey() {
    if (keys.empty()) return 0;
    int key = keys.front();
    keys.pop_front();
    if (waitingKeys > 0) --waitingKeys;
    return key;
}

// The pointer belongs to the entry in environment and lasts only until that entry changes.
const char* MemoryPlatform::getEnv(const char* name) {
    auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
}

// Returns true if the operation must fail. The hook runs first, so it can still set a failure or a
// cut for this very call. failCall hits one call by number, failing hits each call of that name.
// Operations call this before they change files, so a power cut thrown here leaves them undone.
bool MemoryPlatform::call(const char* operation) {
    if (beforeCall) beforeCall(operation);
    const int number = calls++;
    if (number == failCall) failedOperation = operation;
    if (number == cutAtCall) throw PowerCut{};
    return number == failCall || failing == operation;
}

// Returns the path itself if nothing is there, and an empty string if the links do not end. The
// last of the 40 rounds must find something other than a link, so a chain of 39 links resolves and
// one of 40 does not.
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

// Takes effect in files at once, but survives a power cut only when flushed or among the kept
// operations. The loop must come before the push, which moves the operation away.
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
    return File(std::make_unique<MemoryFile>(*this, std::move(node)));
}

Status MemoryPlatform::hostPathOf(const char* dosPath, HostPath& host) {
    if (call("hostPathOf") || *dosPath == '\0' || !host.assign(dosPath)) return failed();
    return Status{};
}

// A path with nothing behind it is its own final path; only endless links or a path that does not
// fit fail.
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

// Follows links, unlike the function of the same name in MemoryDirectory.
File MemoryPlatform::openExisting(const HostPath& path) {
    auto node = follow(path.c_str());
    if (call("openExisting") || node == nullptr || node->directory) return File(failed());
    return open(node);
}

// Describes the node given, so a link is reported as a link and not as its target. names counts
// the entries that share the node: 2 once linkFile has given a file a second name. The identity is
// the node's address, so it stays the same through a move.
EntryFacts MemoryPlatform::factsOf(const std::shared_ptr<Node>& node) const {
    EntryFacts facts;
    if (node == nullptr) return facts;
    facts.link = !node->symlink.empty();
    facts.kind = node->directory || facts.link ? FileKind::Other : FileKind::Regular;
    facts.readOnly = node->readOnly;
    facts.names = static_cast<std::uint32_t>(std::count_if(
        files.begin(), files.end(), [&](const auto& entry) { return entry.second == node; }));
    facts.size = node->bytes.size();
    facts.identity.index = reinterpret_cast<std::uintptr_t>(node.get());
    facts.modified = node->modified;
    return facts;
}

// A directory of the in-memory host: the part of each path up to its last
// separator.  Holding it holds nothing; its entries are found by path.
class MemoryDirectory final : public Directory {
  public:
    MemoryDirectory(MemoryPlatform& platform, std::string prefix)
        : platform_(platform), prefix_(std::move(prefix)) {}

    EntryFacts entryFacts(const char* name) override {
        auto found = platform_.files.find(path(name));
        if (platform_.call("entryFacts") || found == platform_.files.end()) return EntryFacts{};
        return platform_.factsOf(found->second);
    }
    File openExisting(const char* name, EntryFacts& facts) override {
        auto found = platform_.files.find(path(name));
        // A link is refused, so the file opened is the one that the name itself stands for.
        if (platform_.call("openExisting") || found == platform_.files.end() ||
            found->second->directory || !found->second->symlink.empty()) {
            return File(failed());
        }
        facts = platform_.factsOf(found->second);
        return platform_.open(found->second);
    }
    File createNew(const char* name) override {
        const std::string created = path(name);
        // A name already taken by a file, directory or link makes this fail; nothing is
        // overwritten.
        if (platform_.call("createNew") || platform_.files.count(created) != 0) {
            return File(failed());
        }
        auto node = std::make_shared<MemoryPlatform::Node>();
        // Stays private to its owner until giveAttributes sets another mode.
        node->mode = 0600;
        platform_.change({{created, node}});
        return platform_.open(node);
    }
    Status mayWrite(const char* name) override {
        auto found = platform_.files.find(path(name));
        if (platform_.call("mayWrite") || found == platform_.files.end() ||
            !found->second->writable) {
            return failed();
        }
        return Status{};
    }
    LinkResult linkFile(const char* from, Directory& target, const char* to,
                        Status& status) override {
        auto found = platform_.files.find(path(from));
        const std::string made = static_cast<MemoryDirectory&>(target).path(to);
        // Set beforehand for the early returns below; only a link that was made clears it.
        // NotPossible tells a host without hard links apart from a failed attempt.
        status = failed();
        if (platform_.call("linkFile") || found == platform_.files.end() ||
            found->second->directory || platform_.files.count(made) != 0) {
            return LinkResult::Failed;
        }
        if (!platform_.hardLinks) return LinkResult::NotPossible;
        status = Status{};
        // Both names share one node, so bytes written through one show under the other.
        platform_.change({{made, found->second}});
        return LinkResult::Linked;
    }
    Status moveFile(const char* from, const char* to) override {
        auto& files = platform_.files;
        auto source = files.find(path(from));
        auto target = files.find(path(to));
        if (platform_.call("moveFile") || source == files.end() || source->second->directory) {
            return failed();
        }
        // With openFilesStayPut, an open file can be neither moved nor replaced, as is usual on
        // Windows; otherwise an open file keeps its node whatever happens to its name.
        const bool stayPut = platform_.openFilesStayPut;
        if (target != files.end() &&
            (target->second->directory || (stayPut && target->second->openCount > 0))) {
            return failed();
        }
        if (stayPut && source->second->openCount > 0) return failed();
        // One operation for both names, so a power cut leaves the file under the old name or the
        // new one. A target already there is replaced.
        platform_.change({{path(to), source->second}, {path(from), nullptr}});
        return Status{};
    }
    Status exchangeFiles(const char* first, const char* second, bool& possible) override {
        possible = platform_.exchanges;
        // Returns before call(), so an exchange the host does not offer takes no call number.
        if (!possible) return failed();
        auto& files = platform_.files;
        auto one = files.find(path(first));
        auto other = files.find(path(second));
        if (platform_.call("exchangeFiles") || one == files.end() || other == files.end() ||
            one->second->directory || other->second->directory) {
            return failed();
        }
        // Neither name is missing at a moment in between.
        platform_.change({{path(first), other->second}, {path(second), one->second}});
        return Status{};
    }
    Status removeFile(const char* name) override {
        auto found = platform_.files.find(path(name));
        if (platform_.call("removeFile") || found == platform_.files.end() ||
            found->second->directory ||
            (platform_.openFilesStayPut && found->second->openCount > 0)) {
            return failed();
        }
        // Only the name goes; the node lives on while another name or an open file holds it.
        platform_.change({{path(name), nullptr}});
        return Status{};
    }
    Status listNames(EntryNameVisitor visit, void* context) override {
        if (platform_.call("listNames")) return failed();
        std::vector<std::string> found;
        for (const auto& [entry, node] : platform_.files) {
            // Lists direct entries only: the prefix "C:\TW\" finds "C:\TW\SETUP.TW" but not
            // "C:\TW\SUB\A".
            if (entry.size() > prefix_.size() && entry.starts_with(prefix_) &&
                entry.find_first_of("/\\", prefix_.size()) == std::string::npos) {
                found.push_back(entry.substr(prefix_.size()));
            }
        }
        // Visited after the walk, so a visitor may add or remove files without upsetting the
        // iteration.
        for (const std::string& name : found) visit(context, name.c_str());
        return Status{};
    }
    Status sync() override {
        if (platform_.call("syncDirectory")) return failed();
        const auto inHere = [&](const std::string& entry) {
            return entry.starts_with(prefix_) &&
                   entry.find_first_of("/\\", prefix_.size()) == std::string::npos;
        };
        // Cleared first, so that names removed since the last flush also vanish from the stored
        // entries.
        std::erase_if(platform_.stored_, [&](const auto& entry) { return inHere(entry.first); });
        for (const auto& [name, node] : platform_.files) {
            if (inHere(name)) platform_.stored_[name] = node;
        }
        // What is stored now must not be replayed by restorePower. If A was created and then moved
        // to B, replaying only the creation after this flush would bring A back.
        for (MemoryPlatform::Operation& operation : platform_.unflushed_) {
            std::erase_if(operation, [&](const auto& entry) { return inHere(entry.first); });
        }
        // Emptied operations go, so that keptOperations counts only changes still waiting.
        std::erase_if(platform_.unflushed_,
                      [](const MemoryPlatform::Operation& operation) { return operation.empty(); });
        return Status{};
    }

  private:
    std::string path(const char* name) const { return prefix_ + name; }

    MemoryPlatform& platform_;
    std::string prefix_;  // the directory's path with its separator, or empty
};

std::unique_ptr<Directory> MemoryPlatform::holdDirectory(const HostPath& path, HostPath& name,
                                                         Status& status) {
    const std::string text = path.c_str();
    const std::size_t separator = text.find_last_of("/\\");
    // "C:\TW\SETUP.TW" splits into the prefix "C:\TW\" and the name "SETUP.TW", and "C:\TW" is
    // looked up as the directory. A bare name gets an empty prefix and needs no directory entry.
    const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    status = Status{};
    // A directory named on the way must be there, as one.
    auto directory = nameStart == 0 ? nullptr : follow(text.substr(0, nameStart - 1));
    if (call("holdDirectory") || !name.assign(text.substr(nameStart)) ||
        (nameStart != 0 && (directory == nullptr || !directory->directory))) {
        status = failed();
        return nullptr;
    }
    return std::make_unique<MemoryDirectory>(*this, text.substr(0, nameStart));
}

// No lock is kept: a test sets the answer in lockAttempt, and it applies to each file that is
// open.
LockAttempt MemoryPlatform::tryLock(File& file, const FileIdentity&) {
    if (call("tryLock") || !file) return LockAttempt::NoFile;
    return lockAttempt;
}

}  // namespace tw

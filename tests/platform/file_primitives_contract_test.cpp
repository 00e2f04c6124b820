// What every FileSystem and held Directory promises, checked alike on this
// host's file system and on the in-memory one in each of the ways of hosts it
// models, so that
// the double the save's tests run on cannot drift from the hosts.  The
// Windows build runs the same cases under wine.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "memory_platform.h"
#include "platform/host.h"
#include "run_tool.h"

namespace tw {
namespace {

const std::string kMissing = "<missing>";

// The ways of hosts with a file that is open when its name is taken away.
enum class OpenFiles {
    ReadOn,   // the name goes; the open file reads on as it was (POSIX)
    StayPut,  // the name cannot go while the file is open
    LetGo,    // the name goes; the open file then fails rather than read
              // another (Windows, whose open files would keep their names)
};

// A file system, a scratch directory in it, and the host's ways.
class Place {
  public:
    virtual ~Place() = default;
    virtual FileSystem& files() = 0;
    // The host name of `file` in the scratch directory.
    virtual std::string name(const std::string& file) const = 0;
    // The path text the tool would be given for it.
    virtual std::string dos(const std::string& file) const = 0;
    virtual void put(const std::string& file, const std::string& bytes) = 0;
    virtual void putReadOnly(const std::string& file, const std::string& bytes) = 0;
    virtual void putDirectory(const std::string& file) = 0;
    // Makes `link` a symbolic link to `target`; false where that cannot be.
    virtual bool putSymlink(const std::string& link, const std::string& target) = 0;
    // The file's bytes, or "<missing>".
    virtual std::string bytesOf(const std::string& file) const = 0;
    // What becomes of a file that is open when its name is moved, replaced
    // or removed.
    virtual OpenFiles openFiles() const = 0;
};

class MemoryPlace final : public Place {
  public:
    MemoryPlace(bool hardLinks, bool openFilesStayPut) {
        memory_.hardLinks = hardLinks;
        memory_.openFilesStayPut = openFilesStayPut;
        memory_.addDirectory("DIR");
    }
    FileSystem& files() override { return memory_; }
    std::string name(const std::string& file) const override { return "DIR/" + file; }
    std::string dos(const std::string& file) const override { return name(file); }
    void put(const std::string& file, const std::string& bytes) override {
        memory_.addFile(name(file), bytes);
    }
    void putReadOnly(const std::string& file, const std::string& bytes) override {
        memory_.addFile(name(file), bytes, 0444);
    }
    void putDirectory(const std::string& file) override { memory_.addDirectory(name(file)); }
    bool putSymlink(const std::string& link, const std::string& target) override {
        memory_.addSymlink(name(link), name(target));
        return true;
    }
    std::string bytesOf(const std::string& file) const override {
        return memory_.contents(name(file));
    }
    OpenFiles openFiles() const override {
        return memory_.openFilesStayPut ? OpenFiles::StayPut : OpenFiles::ReadOn;
    }

  private:
    MemoryPlatform memory_;
};

#ifdef _WIN32
std::wstring widened(const std::string& text) {
    std::wstring wide(text.size(), L'\0');
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           wide.data(), static_cast<int>(wide.size()));
    wide.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    // A link's target is taken as written: only "\" separates there.
    for (wchar_t& c : wide) c = c == L'/' ? L'\\' : c;
    return wide;
}

#ifndef SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
#define SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE 0x2
#endif

bool makeSymlink(const std::string& link, const std::string& target) {
    const DWORD kind = std::filesystem::is_directory(target) ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
    const std::wstring name = widened(link);
    // Without privilege only where the system lets everyone make links; a
    // system that does not know that flag refuses it, and may still let this
    // run make links without it.
    const bool made =
        CreateSymbolicLinkW(name.c_str(), widened(target).c_str(),
                            kind | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0 ||
        CreateSymbolicLinkW(name.c_str(), widened(target).c_str(), kind) != 0;
    // Some systems report links made that are not there.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    return made && attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}
#else
bool makeSymlink(const std::string& link, const std::string& target) {
    return symlink(target.c_str(), link.c_str()) == 0;
}
#endif

class HostPlace final : public Place {
  public:
    HostPlace() = default;
#ifdef _WIN32
    // Windows replaces a file one of two ways, chosen by where it runs: the
    // results of each are checked wherever the tests run.
    explicit HostPlace(Replacement way) {
        files_.useReplacement(way);
    }
#endif
    FileSystem& files() override {
        return files_;
    }
    std::string name(const std::string& file) const override {
        return directory_.file(file);
    }
    std::string dos(const std::string& file) const override {
        return directory_.path() + "\\" + file;
    }
    void put(const std::string& file, const std::string& bytes) override {
        writeHostText(name(file), bytes);
    }
    void putReadOnly(const std::string& file, const std::string& bytes) override {
        put(file, bytes);
        makeReadOnly(name(file));
    }
    void putDirectory(const std::string& file) override {
        std::filesystem::create_directory(name(file));
    }
    bool putSymlink(const std::string& link, const std::string& target) override {
        return makeSymlink(name(link), name(target));
    }
    std::string bytesOf(const std::string& file) const override {
        return readHostFile(name(file));
    }
    OpenFiles openFiles() const override {
#ifdef _WIN32
        return OpenFiles::LetGo;
#else
        return OpenFiles::ReadOn;
#endif
    }

  private:
    TempDir directory_;
    decltype(HostServices::files) files_;
};

struct Subject {
    const char* name;
    std::function<std::unique_ptr<Place>()> make;
};

void PrintTo(const Subject& subject, std::ostream* out) {
    *out << subject.name;
}

void collect(void* context, const char* found) {
    static_cast<std::set<std::string>*>(context)->insert(found);
}

class FilePrimitives : public ::testing::TestWithParam<Subject> {
  protected:
    void SetUp() override {
        place_ = GetParam().make();
        HostPath entry;
        Status status;
        directory_ = files().holdDirectory(name("ANY"), entry, status);
        ASSERT_TRUE(directory_ && status.ok());
        EXPECT_EQ(entry.view(), "ANY");
    }
    FileSystem& files() { return place_->files(); }
    // The scratch directory, held.
    Directory& directory() { return *directory_; }
    HostPath name(const std::string& file) const { return hostPath(place_->name(file)); }
    std::string bytesOf(const std::string& file) const { return place_->bytesOf(file); }
    FileIdentity identityOf(const std::string& file) {
        return directory().entryFacts(file.c_str()).identity;
    }
    File open(const std::string& file) {
        EntryFacts facts;
        return directory().openExisting(file.c_str(), facts);
    }
    // The names of the entries of the scratch directory.
    std::set<std::string> listed() {
        std::set<std::string> found;
        EXPECT_TRUE(directory().listNames(collect, &found).ok());
        found.erase(".");
        found.erase("..");
        return found;
    }

    std::unique_ptr<Place> place_;
    std::unique_ptr<Directory> directory_;
};

TEST_P(FilePrimitives, PathsLeadToTheirDirectoryAndTheNameInIt) {
    place_->put("FILE", "bytes");
    HostPath host;
    ASSERT_TRUE(files().hostPathOf(place_->dos("FILE").c_str(), host).ok());
    HostPath entry;
    Status status;
    auto held = files().holdDirectory(host, entry, status);
    ASSERT_TRUE(held && status.ok());
    EXPECT_EQ(entry.view(), "FILE");
    EXPECT_EQ(held->entryFacts("FILE").identity, identityOf("FILE"));
    // A name not taken yet leads to where a file of that name is made.
    ASSERT_TRUE(files().hostPathOf(place_->dos("NEW").c_str(), host).ok());
    EXPECT_EQ(files().kindOf(host), FileKind::Missing);
    held = files().holdDirectory(host, entry, status);
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->createNew(entry.c_str()).close().ok());
    EXPECT_EQ(bytesOf("NEW"), "");
    // A directory that is not there cannot be held.
    EXPECT_FALSE(files().holdDirectory(name("NOWHERE/FILE"), entry, status));
    EXPECT_FALSE(status.ok());

    EXPECT_FALSE(files().hostPathOf("", host).ok());
    EXPECT_FALSE(files().hostPathOf(std::string(HostPath::kMaxLength + 1, 'A').c_str(), host).ok());
}

TEST_P(FilePrimitives, SymbolicLinksLeadToWhatTheyNameAndAreNoFilesThemselves) {
    place_->put("FILE", "bytes");
    place_->putDirectory("SUB");
    if (!place_->putSymlink("LINK", "FILE")) {
        GTEST_SKIP() << "symbolic links cannot be made here: no privilege for them, or the "
                        "system only reports them made";
    }
    for (const auto& [link, target] :
         {std::pair{"CHAIN", "LINK"}, std::pair{"SUBLINK", "SUB"}, std::pair{"DANGLING", "MISSING"},
          std::pair{"LOOP", "LOOP2"}, std::pair{"LOOP2", "LOOP"}}) {
        ASSERT_TRUE(place_->putSymlink(link, target)) << link;
    }

    struct Case {
        const char* name;
        FileKind kind;
        bool followed;  // whether finalPath gets to the end of it
    };
    const Case cases[] = {
        {"FILE", FileKind::Regular, true},     {"LINK", FileKind::Regular, true},
        {"CHAIN", FileKind::Regular, true},    {"SUBLINK", FileKind::Other, true},
        {"DANGLING", FileKind::Missing, true}, {"LOOP", FileKind::Unknown, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const bool isFile = std::string(test.name) == "FILE";
        EXPECT_EQ(files().kindOf(name(test.name)), test.kind);
        // A held directory names the link itself: it is no file to open.
        EXPECT_EQ(directory().entryFacts(test.name).link, !isFile);
        EXPECT_EQ(static_cast<bool>(open(test.name)), isFile);
        HostPath target;
        EXPECT_EQ(files().finalPath(name(test.name), target).ok(), test.followed);
        if (!test.followed) continue;
        // The end of the chain is no link: it leads only to itself.
        HostPath again;
        EXPECT_TRUE(files().finalPath(target, again).ok());
        EXPECT_EQ(again.view(), target.view());
        EXPECT_EQ(files().kindOf(target), test.kind);
    }
    EXPECT_NE(identityOf("LINK"), identityOf("FILE")) << "a link is not the file";

    // A dangling link is a name taken, and leads to where a file is made.
    EXPECT_FALSE(directory().createNew("DANGLING"));
    EXPECT_EQ(bytesOf("MISSING"), kMissing);
    HostPath target;
    ASSERT_TRUE(files().finalPath(name("DANGLING"), target).ok());
    HostPath entry;
    Status status;
    auto held = files().holdDirectory(target, entry, status);
    ASSERT_TRUE(held);
    File made = held->createNew(entry.c_str());
    ASSERT_TRUE(made);
    EXPECT_TRUE(made.write("made", 4).ok);
    EXPECT_TRUE(made.close().ok());
    EXPECT_EQ(bytesOf("MISSING"), "made");
    EXPECT_EQ(files().kindOf(name("DANGLING")), FileKind::Regular);

    // Removing a link leaves what it leads to.
    EXPECT_TRUE(directory().removeFile("LINK").ok());
    EXPECT_EQ(files().kindOf(name("LINK")), FileKind::Missing);
    EXPECT_EQ(bytesOf("FILE"), "bytes");
}

TEST_P(FilePrimitives, OpenExistingReadsRegularFilesOnly) {
    place_->put("FILE", "0123456789");
    place_->putReadOnly("READONLY", "r");
    place_->putDirectory("SUB");
    for (const char* refused : {"SUB", "MISSING"}) {
        const File file = open(refused);
        EXPECT_FALSE(file) << refused;
        EXPECT_FALSE(file.failure().ok()) << refused;
    }
    EXPECT_TRUE(open("READONLY")) << "a read-only file is read";
    EXPECT_TRUE(files().openExisting(name("FILE"))) << "by its path too";
    EXPECT_FALSE(files().openExisting(name("SUB")));

    EntryFacts facts;
    File file = directory().openExisting("FILE", facts);
    ASSERT_TRUE(file);
    EXPECT_EQ(facts.kind, FileKind::Regular);
    EXPECT_EQ(facts.size, 10u);
    EXPECT_EQ(facts.identity, identityOf("FILE"));
    EXPECT_EQ(file.facts().identity, facts.identity);
    std::string bytes(16, '\0');
    IoResult got = file.read(bytes.data(), 4);
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(bytes.substr(0, got.count), "0123");
    // One read of the host gives some of the rest, never more than asked.
    got = file.readSome(bytes.data(), 3);
    EXPECT_TRUE(got.ok);
    EXPECT_GE(got.count, 1u);
    EXPECT_LE(got.count, 3u);
    std::string rest = bytes.substr(0, got.count);
    got = file.read(bytes.data(), bytes.size());
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(rest + bytes.substr(0, got.count), "456789");
    // At the end both reads give nothing, and no error.
    got = file.read(bytes.data(), bytes.size());
    EXPECT_TRUE(got.ok && got.count == 0);
    got = file.readSome(bytes.data(), bytes.size());
    EXPECT_TRUE(got.ok && got.count == 0);
    EXPECT_TRUE(file.close().ok());
    EXPECT_FALSE(file);
    EXPECT_TRUE(file.close().ok()) << "closing no file";
}

TEST_P(FilePrimitives, CreateNewMakesOnlyAFileThatIsNotThere) {
    place_->put("OLD", "old");
    place_->putDirectory("SUB");
    for (const char* taken : {"OLD", "SUB"}) {
        const File file = directory().createNew(taken);
        EXPECT_FALSE(file) << taken;
        EXPECT_FALSE(file.failure().ok()) << taken;
    }
    EXPECT_EQ(bytesOf("OLD"), "old");

    File file = directory().createNew("NEW");
    ASSERT_TRUE(file);
    EXPECT_EQ(directory().entryFacts("NEW").kind, FileKind::Regular);
    const IoResult written = file.write("new\r\n", 5);
    EXPECT_TRUE(written.ok);
    EXPECT_EQ(written.count, 5u);
    EXPECT_EQ(file.facts().size, 5u);
    EXPECT_TRUE(file.sync().ok());
    EXPECT_TRUE(file.close().ok());
    EXPECT_TRUE(directory().sync().ok());
    EXPECT_EQ(bytesOf("NEW"), "new\r\n");
}

TEST_P(FilePrimitives, ANewFileTakesTheAttributesItIsGiven) {
    place_->putReadOnly("READONLY", "r");
    for (const char* like : {"READONLY", ""}) {
        SCOPED_TRACE(like);
        File file = directory().createNew("NEW");
        ASSERT_TRUE(file);
        const File model = *like != '\0' ? open(like) : File{};
        KeptAttributes kept;
        EXPECT_TRUE(file.giveAttributes(model ? &model : nullptr, kept).ok());
        EXPECT_TRUE(kept.owner && kept.group);
        // Still written through the handle it was made with.
        EXPECT_TRUE(file.write("n", 1).ok);
        EXPECT_TRUE(file.close().ok());
        EXPECT_EQ(bytesOf("NEW"), "n");
        EXPECT_EQ(directory().entryFacts("NEW").readOnly, *like != '\0');
        EXPECT_TRUE(directory().removeFile("NEW").ok());
    }
}

TEST_P(FilePrimitives, LinksMakeFurtherNamesOnly) {
    place_->put("FILE", "bytes");
    place_->put("TAKEN", "taken");
    place_->putDirectory("SUB");
    EXPECT_NE(identityOf("FILE"), identityOf("TAKEN"));
    Status status;
    EXPECT_EQ(directory().linkFile("FILE", directory(), "TAKEN", status), LinkResult::Failed);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(bytesOf("TAKEN"), "taken");
    EXPECT_EQ(directory().linkFile("MISSING", directory(), "NEW", status), LinkResult::Failed);

    const LinkResult linked = directory().linkFile("FILE", directory(), "LINK", status);
    if (linked == LinkResult::NotPossible) {
        EXPECT_EQ(bytesOf("LINK"), kMissing);
        return;
    }
    ASSERT_EQ(linked, LinkResult::Linked);
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(bytesOf("LINK"), "bytes");
    EXPECT_EQ(identityOf("FILE"), identityOf("LINK"));
    EXPECT_EQ(directory().entryFacts("FILE").names, 2u);
    // Into another directory held.
    HostPath entry;
    auto sub = files().holdDirectory(name("SUB/ANY"), entry, status);
    ASSERT_TRUE(sub);
    EXPECT_EQ(directory().linkFile("FILE", *sub, "THERE", status), LinkResult::Linked);
    EXPECT_EQ(bytesOf("SUB/THERE"), "bytes");
    EXPECT_TRUE(sub->removeFile("THERE").ok());
    // Removing a further name leaves the file under the other.
    EXPECT_TRUE(directory().removeFile("LINK").ok());
    EXPECT_EQ(bytesOf("FILE"), "bytes");
    EXPECT_EQ(directory().entryFacts("FILE").names, 1u);
}

TEST_P(FilePrimitives, MovesReplaceEvenReadOnlyFilesButNoDirectory) {
    place_->put("FROM", "from");
    place_->putReadOnly("TO", "to");
    place_->putDirectory("SUB");
    EXPECT_FALSE(directory().moveFile("MISSING", "NEW").ok());
    EXPECT_FALSE(directory().moveFile("FROM", "SUB").ok()) << "not over a directory";
    EXPECT_EQ(directory().entryFacts("SUB").kind, FileKind::Other);
    EXPECT_TRUE(directory().moveFile("FROM", "TO").ok());
    EXPECT_EQ(bytesOf("FROM"), kMissing);
    EXPECT_EQ(bytesOf("TO"), "from");
    EXPECT_TRUE(directory().moveFile("TO", "NEW").ok());
    EXPECT_EQ(bytesOf("TO"), kMissing);
    EXPECT_EQ(bytesOf("NEW"), "from");
    EXPECT_TRUE(directory().sync().ok());
}

TEST_P(FilePrimitives, RemovalTakesReadOnlyFilesButNeverADirectory) {
    enum class Thing { Writable, ReadOnly, Directory, Nothing };
    struct Case {
        const char* file;
        Thing thing;
        bool removed;
    };
    const Case cases[] = {
        {"W.TW", Thing::Writable, true},
        {"R.TW", Thing::ReadOnly, true},
        {"D.TW", Thing::Directory, false},
        {"N.TW", Thing::Nothing, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.file);
        if (test.thing == Thing::Writable) place_->put(test.file, "w");
        if (test.thing == Thing::ReadOnly) place_->putReadOnly(test.file, "r");
        if (test.thing == Thing::Directory) place_->putDirectory(test.file);
        const Status status = directory().removeFile(test.file);
        EXPECT_EQ(status.ok(), test.removed);
        const FileKind left = test.removed || test.thing == Thing::Nothing ? FileKind::Missing
                              : test.thing == Thing::Directory             ? FileKind::Other
                                                                           : FileKind::Regular;
        EXPECT_EQ(directory().entryFacts(test.file).kind, left);
    }
}

TEST_P(FilePrimitives, ListingGivesEveryEntryEachTime) {
    for (const char* file : {"SETUP.TW", "SETUP.TW.ONE", "OTHER.TW"}) place_->put(file, "x");
    place_->putDirectory("SUB");
    const std::set<std::string> all{"SETUP.TW", "SETUP.TW.ONE", "OTHER.TW", "SUB"};
    EXPECT_EQ(listed(), all);
    EXPECT_EQ(listed(), all) << "a second listing starts over";
}

TEST_P(FilePrimitives, UniqueNumbersDiffer) {
    std::set<std::uint64_t> numbers;
    for (int call = 0; call < 100; ++call) numbers.insert(files().uniqueNumber());
    EXPECT_EQ(numbers.size(), 100u);
}

// Where open files stay put, a run that reads a file keeps it where it is;
// elsewhere the name may go on to another file while the open one reads on,
// or, where it lets go of its name, fails.
TEST_P(FilePrimitives, OpenFilesStayPutOnlyWhereTheHostKeepsThem) {
    using Step = Status (*)(Directory & directory, const char* open, const char* other);
    struct Case {
        const char* what;
        bool otherExists;
        Step step;
    };
    const Case cases[] = {
        {"removed", false,
         [](Directory& directory, const char* open, const char*) {
             return directory.removeFile(open);
         }},
        {"replaced", true,
         [](Directory& directory, const char* open, const char* other) {
             return directory.moveFile(other, open);
         }},
        {"moved away", false,
         [](Directory& directory, const char* open, const char* other) {
             return directory.moveFile(open, other);
         }},
    };
    const OpenFiles way = place_->openFiles();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const std::string openName = std::string("OPEN.") + test.what;
        const std::string other = std::string("OTHER.") + test.what;
        place_->put(openName, "open");
        if (test.otherExists) place_->put(other, "other");
        File file = open(openName);
        ASSERT_TRUE(file);
        EXPECT_EQ(test.step(directory(), openName.c_str(), other.c_str()).ok(),
                  way != OpenFiles::StayPut);
        // The open file reads as it was, or fails: it never reads another.
        char bytes[8];
        const IoResult got = file.read(bytes, sizeof bytes);
        if (way == OpenFiles::LetGo) {
            EXPECT_FALSE(got.ok);
        } else {
            EXPECT_EQ(std::string(bytes, got.count), "open");
        }
        EXPECT_TRUE(file.close().ok());
        if (way == OpenFiles::StayPut) {
            EXPECT_EQ(bytesOf(openName), "open");
        }
    }
}

std::vector<Subject> subjects() {
    return {
#ifdef _WIN32
        {"HostReplaceFile", [] { return std::make_unique<HostPlace>(Replacement::ReplaceFile); }},
        {"HostMove", [] { return std::make_unique<HostPlace>(Replacement::Move); }},
#else
        {"Host", [] { return std::make_unique<HostPlace>(); }},
#endif
        {"Memory", [] { return std::make_unique<MemoryPlace>(true, false); }},
        {"MemoryWithoutLinks", [] { return std::make_unique<MemoryPlace>(false, false); }},
        {"MemoryWindowsProfile", [] { return std::make_unique<MemoryPlace>(true, true); }},
    };
}

INSTANTIATE_TEST_SUITE_P(FileSystems, FilePrimitives, ::testing::ValuesIn(subjects()),
                         [](const ::testing::TestParamInfo<Subject>& subject) {
                             return std::string(subject.param.name);
                         });

}  // namespace
}  // namespace tw

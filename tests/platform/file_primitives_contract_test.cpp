// What every FileSystem promises, checked alike on this host's file system
// and on the in-memory one in each of the ways of hosts it models, so that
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
    // Whether a file that is open cannot be moved, replaced or removed.
    virtual bool openFilesStayPut() const = 0;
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
    bool openFilesStayPut() const override { return memory_.openFilesStayPut; }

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
    FileSystem& files() override { return files_; }
    std::string name(const std::string& file) const override { return directory_.file(file); }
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
    std::string bytesOf(const std::string& file) const override { return readHostFile(name(file)); }
    bool openFilesStayPut() const override {
#ifdef _WIN32
        return true;
#else
        return false;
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

void collect(void* context, const HostPath& found) {
    static_cast<std::set<std::string>*>(context)->insert(std::string(found.view()));
}

class FilePrimitives : public ::testing::TestWithParam<Subject> {
  protected:
    void SetUp() override { place_ = GetParam().make(); }
    FileSystem& files() { return place_->files(); }
    HostPath name(const std::string& file) const { return hostPath(place_->name(file)); }
    std::string bytesOf(const std::string& file) const { return place_->bytesOf(file); }
    // The names of the regular files listed with the prefix.
    std::set<std::string> listed(const std::string& prefix) {
        std::set<std::string> found;
        EXPECT_TRUE(files().listFiles(name(prefix), collect, &found).ok()) << prefix;
        return found;
    }

    std::unique_ptr<Place> place_;
};

TEST_P(FilePrimitives, HostPathOfGivesNamesOfWhatIsThereAndWhatIsNot) {
    place_->put("FILE", "bytes");
    HostPath host;
    ASSERT_TRUE(files().hostPathOf(place_->dos("FILE").c_str(), host).ok());
    EXPECT_TRUE(files().sameFile(host, name("FILE")));
    // A name not taken yet leads to where a file of that name is made.
    ASSERT_TRUE(files().hostPathOf(place_->dos("NEW").c_str(), host).ok());
    EXPECT_EQ(files().kindOf(host), FileKind::Missing);
    HostPath target;
    ASSERT_TRUE(files().finalPath(host, target).ok());
    EXPECT_TRUE(files().createNew(target).close().ok());
    EXPECT_EQ(bytesOf("NEW"), "");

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
        const char* file;  // the regular file it leads to, if any
        bool followed;     // whether finalPath gets to the end of it
    };
    const Case cases[] = {
        {"FILE", FileKind::Regular, "FILE", true},      {"LINK", FileKind::Regular, "FILE", true},
        {"CHAIN", FileKind::Regular, "FILE", true},     {"SUBLINK", FileKind::Other, nullptr, true},
        {"DANGLING", FileKind::Missing, nullptr, true}, {"LOOP", FileKind::Unknown, nullptr, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(files().kindOf(name(test.name)), test.kind);
        EXPECT_EQ(files().sameFile(name(test.name), name("FILE")), test.file != nullptr);
        EXPECT_EQ(static_cast<bool>(files().openExisting(name(test.name))), test.file != nullptr);
        HostPath target;
        EXPECT_EQ(files().finalPath(name(test.name), target).ok(), test.followed);
        if (!test.followed) continue;
        // The end of the chain is no link: it leads only to itself.
        HostPath again;
        EXPECT_TRUE(files().finalPath(target, again).ok());
        EXPECT_EQ(again.view(), target.view());
        EXPECT_EQ(files().kindOf(target), test.kind);
    }
    // A link is no further name of the file, and the file no further name
    // of its link.
    EXPECT_FALSE(files().isFurtherName(name("LINK"), name("FILE")));
    EXPECT_FALSE(files().isFurtherName(name("FILE"), name("LINK")));
    EXPECT_EQ(listed(""), std::set<std::string>{place_->name("FILE")}) << "links are not listed";

    // A dangling link is a name taken, and leads to where a file is made.
    EXPECT_FALSE(files().createNew(name("DANGLING")));
    EXPECT_EQ(bytesOf("MISSING"), kMissing);
    HostPath target;
    ASSERT_TRUE(files().finalPath(name("DANGLING"), target).ok());
    File made = files().createNew(target);
    ASSERT_TRUE(made);
    EXPECT_TRUE(made.write("made", 4).ok);
    EXPECT_TRUE(made.close().ok());
    EXPECT_EQ(bytesOf("MISSING"), "made");
    EXPECT_EQ(files().kindOf(name("DANGLING")), FileKind::Regular);

    // Removing a link leaves what it leads to.
    EXPECT_TRUE(files().removeFile(name("LINK")).ok());
    EXPECT_EQ(files().kindOf(name("LINK")), FileKind::Missing);
    EXPECT_EQ(bytesOf("FILE"), "bytes");
}

TEST_P(FilePrimitives, OpenExistingReadsRegularFilesOnly) {
    place_->put("FILE", "0123456789");
    place_->putReadOnly("READONLY", "r");
    place_->putDirectory("SUB");
    for (const char* refused : {"SUB", "MISSING"}) {
        const File file = files().openExisting(name(refused));
        EXPECT_FALSE(file) << refused;
        EXPECT_FALSE(file.failure().ok()) << refused;
    }
    EXPECT_TRUE(files().openExisting(name("READONLY"))) << "a read-only file is read";

    File file = files().openExisting(name("FILE"));
    ASSERT_TRUE(file);
    std::uint32_t length = 0;
    EXPECT_TRUE(file.length(length).ok());
    EXPECT_EQ(length, 10u);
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
        const File file = files().createNew(name(taken));
        EXPECT_FALSE(file) << taken;
        EXPECT_FALSE(file.failure().ok()) << taken;
    }
    EXPECT_EQ(bytesOf("OLD"), "old");

    File file = files().createNew(name("NEW"));
    ASSERT_TRUE(file);
    EXPECT_EQ(files().kindOf(name("NEW")), FileKind::Regular);
    const IoResult written = file.write("new\r\n", 5);
    EXPECT_TRUE(written.ok);
    EXPECT_EQ(written.count, 5u);
    std::uint32_t length = 0;
    EXPECT_TRUE(file.length(length).ok());
    EXPECT_EQ(length, 5u);
    EXPECT_TRUE(file.sync().ok());
    EXPECT_TRUE(file.close().ok());
    EXPECT_TRUE(files().syncDirectory(name("NEW")).ok());
    EXPECT_EQ(bytesOf("NEW"), "new\r\n");
}

TEST_P(FilePrimitives, ANewFileTakesTheAttributesItIsGiven) {
    place_->putReadOnly("READONLY", "r");
    for (const char* like : {"READONLY", ""}) {
        SCOPED_TRACE(like);
        File file = files().createNew(name("NEW"));
        ASSERT_TRUE(file);
        const HostPath likeName = name(like);
        EXPECT_TRUE(file.giveAttributes(*like != '\0' ? &likeName : nullptr).ok());
        // Still written through the handle it was made with.
        EXPECT_TRUE(file.write("n", 1).ok);
        EXPECT_TRUE(file.close().ok());
        EXPECT_EQ(bytesOf("NEW"), "n");
        EXPECT_EQ(files().entryFacts(name("NEW")).readOnly, *like != '\0');
        EXPECT_TRUE(files().removeFile(name("NEW")).ok());
    }
    File file = files().createNew(name("NEW"));
    ASSERT_TRUE(file);
    const HostPath missing = name("MISSING");
    EXPECT_FALSE(file.giveAttributes(&missing).ok());
    EXPECT_TRUE(file.close().ok());
}

TEST_P(FilePrimitives, LinksMakeFurtherNamesOnly) {
    place_->put("FILE", "bytes");
    place_->put("TAKEN", "taken");
    EXPECT_FALSE(files().sameFile(name("FILE"), name("TAKEN")));
    EXPECT_FALSE(files().sameFile(name("MISSING"), name("MISSING")));
    Status status;
    EXPECT_EQ(files().linkFile(name("FILE"), name("TAKEN"), status), LinkResult::Failed);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(bytesOf("TAKEN"), "taken");
    EXPECT_EQ(files().linkFile(name("MISSING"), name("NEW"), status), LinkResult::Failed);
    EXPECT_FALSE(files().isFurtherName(name("FILE"), name("TAKEN")));

    const LinkResult linked = files().linkFile(name("FILE"), name("LINK"), status);
    if (linked == LinkResult::NotPossible) {
        EXPECT_EQ(bytesOf("LINK"), kMissing);
        return;
    }
    ASSERT_EQ(linked, LinkResult::Linked);
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(bytesOf("LINK"), "bytes");
    EXPECT_TRUE(files().sameFile(name("FILE"), name("LINK")));
    EXPECT_TRUE(files().isFurtherName(name("FILE"), name("LINK")));
    EXPECT_TRUE(files().isFurtherName(name("LINK"), name("FILE")));
    EXPECT_FALSE(files().isFurtherName(name("FILE"), name("FILE"))) << "a name is not further";
    // Removing a further name leaves the file under the other.
    EXPECT_TRUE(files().removeFile(name("LINK")).ok());
    EXPECT_EQ(bytesOf("FILE"), "bytes");
    EXPECT_FALSE(files().isFurtherName(name("FILE"), name("LINK")));
}

TEST_P(FilePrimitives, MovesReplaceOnlyWhenAskedAndEvenReadOnlyFiles) {
    place_->put("FROM", "from");
    place_->putReadOnly("TO", "to");
    place_->putDirectory("SUB");
    EXPECT_FALSE(files().moveFile(name("FROM"), name("TO"), false).ok());
    EXPECT_EQ(bytesOf("FROM"), "from");
    EXPECT_EQ(bytesOf("TO"), "to");
    EXPECT_FALSE(files().moveFile(name("MISSING"), name("NEW"), true).ok());
    EXPECT_FALSE(files().moveFile(name("FROM"), name("SUB"), true).ok()) << "not over a directory";
    EXPECT_EQ(files().kindOf(name("SUB")), FileKind::Other);
    EXPECT_TRUE(files().moveFile(name("FROM"), name("TO"), true).ok());
    EXPECT_EQ(bytesOf("FROM"), kMissing);
    EXPECT_EQ(bytesOf("TO"), "from");
    EXPECT_TRUE(files().moveFile(name("TO"), name("NEW"), false).ok());
    EXPECT_EQ(bytesOf("TO"), kMissing);
    EXPECT_EQ(bytesOf("NEW"), "from");
    EXPECT_TRUE(files().syncDirectory(name("NEW")).ok());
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
        const Status status = files().removeFile(name(test.file));
        EXPECT_EQ(status.ok(), test.removed);
        const FileKind left = test.removed || test.thing == Thing::Nothing ? FileKind::Missing
                              : test.thing == Thing::Directory             ? FileKind::Other
                                                                           : FileKind::Regular;
        EXPECT_EQ(files().kindOf(name(test.file)), left);
    }
}

TEST_P(FilePrimitives, ListingGivesTheFilesWhoseNamesStartSo) {
    for (const char* file : {"SETUP.TW", "SETUP.TW.ONE", "SETUP.TW.TWO", "OTHER.TW"}) {
        place_->put(file, "x");
    }
    place_->putDirectory("SETUP.TW.SUB");
    EXPECT_EQ(listed("SETUP.TW."),
              (std::set<std::string>{place_->name("SETUP.TW.ONE"), place_->name("SETUP.TW.TWO")}));
    EXPECT_TRUE(listed("NONE").empty());
    std::set<std::string> found;
    EXPECT_FALSE(files().listFiles(name("NOWHERE/SETUP.TW."), collect, &found).ok())
        << "a directory that is not there cannot be read";
    EXPECT_TRUE(found.empty());
}

TEST_P(FilePrimitives, UniqueNumbersDiffer) {
    std::set<std::uint64_t> numbers;
    for (int call = 0; call < 100; ++call) numbers.insert(files().uniqueNumber());
    EXPECT_EQ(numbers.size(), 100u);
}

// Where open files stay put, a run that reads a file keeps it where it is;
// elsewhere the name may go on to another file while the open one reads on.
TEST_P(FilePrimitives, OpenFilesStayPutOnlyWhereTheHostKeepsThem) {
    using Step = Status (*)(FileSystem & files, const HostPath& open, const HostPath& other);
    struct Case {
        const char* what;
        bool otherExists;
        Step step;
    };
    const Case cases[] = {
        {"removed", false,
         [](FileSystem& files, const HostPath& open, const HostPath&) {
             return files.removeFile(open);
         }},
        {"replaced", true,
         [](FileSystem& files, const HostPath& open, const HostPath& other) {
             return files.moveFile(other, open, true);
         }},
        {"moved away", false,
         [](FileSystem& files, const HostPath& open, const HostPath& other) {
             return files.moveFile(open, other, false);
         }},
    };
    const bool stayPut = place_->openFilesStayPut();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const std::string open = std::string("OPEN.") + test.what;
        const std::string other = std::string("OTHER.") + test.what;
        place_->put(open, "open");
        if (test.otherExists) place_->put(other, "other");
        File file = files().openExisting(name(open));
        ASSERT_TRUE(file);
        EXPECT_EQ(test.step(files(), name(open), name(other)).ok(), !stayPut);
        // The open file reads as it was, whatever became of its name.
        char bytes[8];
        const IoResult got = file.read(bytes, sizeof bytes);
        EXPECT_EQ(std::string(bytes, got.count), "open");
        EXPECT_TRUE(file.close().ok());
        if (stayPut) {
            EXPECT_EQ(bytesOf(open), "open");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    FileSystems, FilePrimitives,
    ::testing::Values(
        Subject{"Host", [] { return std::make_unique<HostPlace>(); }},
        Subject{"Memory", [] { return std::make_unique<MemoryPlace>(true, false); }},
        Subject{"MemoryWithoutLinks", [] { return std::make_unique<MemoryPlace>(false, false); }},
        Subject{"MemoryWindowsProfile", [] { return std::make_unique<MemoryPlace>(true, true); }}),
    [](const ::testing::TestParamInfo<Subject>& subject) {
        return std::string(subject.param.name);
    });

}  // namespace
}  // namespace tw

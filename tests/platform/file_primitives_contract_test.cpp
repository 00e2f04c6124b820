// What the file primitives promise, checked alike on this host's platform and
// on the in-memory one, so that the double the save's tests run on cannot
// drift from the hosts.  The Windows build runs the same cases under wine.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>

#include "memory_platform.h"
#include "platform/host_platform.h"
#include "run_tool.h"

namespace tw {
namespace {

// A platform and a scratch directory in it.
class Place {
  public:
    virtual ~Place() = default;
    virtual Platform& platform() = 0;
    // The host name of `file` in the scratch directory.
    virtual std::string name(const std::string& file) const = 0;
    virtual void put(const std::string& file, const std::string& bytes) = 0;
    virtual void putDirectory(const std::string& file) = 0;
    virtual void putReadOnly(const std::string& file, const std::string& bytes) = 0;
    // The file's bytes, or "<missing>".
    virtual std::string bytesOf(const std::string& file) const = 0;
};

class MemoryPlace final : public Place {
  public:
    explicit MemoryPlace(bool hardLinks) { memory_.hardLinks = hardLinks; }
    Platform& platform() override { return memory_; }
    std::string name(const std::string& file) const override { return "DIR/" + file; }
    void put(const std::string& file, const std::string& bytes) override {
        memory_.addFile(name(file), bytes);
    }
    void putDirectory(const std::string& file) override { memory_.addDirectory(name(file)); }
    void putReadOnly(const std::string& file, const std::string& bytes) override {
        memory_.addFile(name(file), bytes, 0444);
    }
    std::string bytesOf(const std::string& file) const override {
        return memory_.contents(name(file));
    }

  private:
    MemoryPlatform memory_;
};

class HostPlace final : public Place {
  public:
    Platform& platform() override { return host_; }
    std::string name(const std::string& file) const override { return directory_.file(file); }
    void put(const std::string& file, const std::string& bytes) override {
        writeHostText(name(file), bytes);
    }
    void putDirectory(const std::string& file) override {
        std::filesystem::create_directory(name(file));
    }
    void putReadOnly(const std::string& file, const std::string& bytes) override {
        put(file, bytes);
        makeReadOnly(name(file));
    }
    std::string bytesOf(const std::string& file) const override { return readHostFile(name(file)); }

  private:
    TempDir directory_;
    HostPlatform host_;
};

struct Subject {
    const char* name;
    std::function<std::unique_ptr<Place>()> make;
};

void PrintTo(const Subject& subject, std::ostream* out) {
    *out << subject.name;
}

class FilePrimitives : public ::testing::TestWithParam<Subject> {
  protected:
    void SetUp() override { place_ = GetParam().make(); }
    Platform& platform() { return place_->platform(); }
    std::string name(const std::string& file) const { return place_->name(file); }
    // Whether the file may be written: deleteFile refuses read-only files.
    bool writable(const std::string& file) {
        return platform().deleteFile(name(file).c_str()) && place_->bytesOf(file) == "<missing>";
    }
    std::unique_ptr<Place> place_;
};

TEST_P(FilePrimitives, CreateNewMakesOnlyAFileThatIsNotThere) {
    place_->put("OLD", "old");
    EXPECT_FALSE(platform().createNew(name("OLD").c_str()));
    EXPECT_EQ(place_->bytesOf("OLD"), "old");

    File file = platform().createNew(name("NEW").c_str());
    ASSERT_TRUE(file);
    EXPECT_EQ(platform().kindOf(name("NEW").c_str()), FileKind::Regular);
    const IoResult written = platform().writeBytes(file, "new\r\n", 5);
    EXPECT_TRUE(written.ok);
    EXPECT_EQ(written.count, 5u);
    EXPECT_TRUE(platform().syncFile(file));
    EXPECT_TRUE(platform().closeFile(file));
    EXPECT_TRUE(platform().syncDirectory(name("NEW").c_str()));
    EXPECT_EQ(place_->bytesOf("NEW"), "new\r\n");
}

TEST_P(FilePrimitives, KindAndReadingTellFilesFromTheRest) {
    place_->put("FILE", "bytes");
    place_->putDirectory("DIR");
    EXPECT_EQ(platform().kindOf(name("FILE").c_str()), FileKind::Regular);
    EXPECT_EQ(platform().kindOf(name("DIR").c_str()), FileKind::Other);
    EXPECT_EQ(platform().kindOf(name("MISSING").c_str()), FileKind::Missing);
    EXPECT_FALSE(platform().openExisting(name("DIR").c_str()));
    EXPECT_FALSE(platform().openExisting(name("MISSING").c_str()));
    File file = platform().openExisting(name("FILE").c_str());
    ASSERT_TRUE(file);
    char bytes[16];
    const IoResult got = platform().readBytes(file, bytes, sizeof bytes);
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(std::string(bytes, got.count), "bytes");
    EXPECT_TRUE(platform().closeFile(file));
}

TEST_P(FilePrimitives, HostNamesOfWhatIsThereAndWhatIsNot) {
    place_->put("FILE", "bytes");
    HostPathText host;
    ASSERT_TRUE(platform().hostPath(name("FILE").c_str(), host));
    EXPECT_EQ(platform().kindOf(host), FileKind::Regular);
    ASSERT_TRUE(platform().finalPath(name("FILE").c_str(), host));
    EXPECT_EQ(platform().kindOf(host), FileKind::Regular);
    // A name not taken yet leads to where a file of that name would be.
    ASSERT_TRUE(platform().finalPath(name("NEW").c_str(), host));
    File file = platform().createNew(host);
    ASSERT_TRUE(file);
    EXPECT_TRUE(platform().closeFile(file));
    EXPECT_EQ(place_->bytesOf("NEW"), "");
}

TEST_P(FilePrimitives, ANewFileTakesTheAttributesItIsGiven) {
    place_->putReadOnly("READONLY", "r");
    for (const char* like : {"READONLY", ""}) {
        SCOPED_TRACE(like);
        File file = platform().createNew(name("NEW").c_str());
        ASSERT_TRUE(file);
        const std::string likeName = name(like);
        EXPECT_TRUE(platform().giveAttributes(file, *like ? likeName.c_str() : nullptr));
        // Still written through the handle it was made with.
        EXPECT_TRUE(platform().writeBytes(file, "n", 1).ok);
        EXPECT_TRUE(platform().closeFile(file));
        EXPECT_EQ(place_->bytesOf("NEW"), "n");
        EXPECT_EQ(writable("NEW"), *like == '\0');
        EXPECT_TRUE(platform().removeFile(name("NEW").c_str()) || *like == '\0');
    }
    File file = platform().createNew(name("NEW").c_str());
    ASSERT_TRUE(file);
    EXPECT_FALSE(platform().giveAttributes(file, name("MISSING").c_str()));
    EXPECT_TRUE(platform().closeFile(file));
}

TEST_P(FilePrimitives, LinksMakeFurtherNamesOnly) {
    place_->put("FILE", "bytes");
    place_->put("TAKEN", "taken");
    EXPECT_EQ(platform().linkFile(name("FILE").c_str(), name("TAKEN").c_str()), LinkResult::Failed);
    EXPECT_EQ(place_->bytesOf("TAKEN"), "taken");
    EXPECT_EQ(platform().linkFile(name("MISSING").c_str(), name("NEW").c_str()),
              LinkResult::Failed);
    const LinkResult linked = platform().linkFile(name("FILE").c_str(), name("LINK").c_str());
    if (linked == LinkResult::NotPossible) {
        EXPECT_EQ(place_->bytesOf("LINK"), "<missing>");
        return;
    }
    ASSERT_EQ(linked, LinkResult::Linked);
    EXPECT_EQ(place_->bytesOf("LINK"), "bytes");
    EXPECT_TRUE(platform().sameFile(name("FILE").c_str(), name("LINK").c_str()));
}

TEST_P(FilePrimitives, MovesReplaceOnlyWhenAskedAndEvenReadOnlyFiles) {
    place_->put("FROM", "from");
    place_->putReadOnly("TO", "to");
    EXPECT_FALSE(platform().moveFile(name("FROM").c_str(), name("TO").c_str(), false));
    EXPECT_EQ(place_->bytesOf("FROM"), "from");
    EXPECT_EQ(place_->bytesOf("TO"), "to");
    EXPECT_FALSE(platform().moveFile(name("MISSING").c_str(), name("NEW").c_str(), true));
    EXPECT_TRUE(platform().moveFile(name("FROM").c_str(), name("TO").c_str(), true));
    EXPECT_EQ(place_->bytesOf("FROM"), "<missing>");
    EXPECT_EQ(place_->bytesOf("TO"), "from");
    EXPECT_TRUE(platform().moveFile(name("TO").c_str(), name("NEW").c_str(), false));
    EXPECT_EQ(place_->bytesOf("NEW"), "from");
    EXPECT_TRUE(platform().syncDirectory(name("NEW").c_str()));
}

TEST_P(FilePrimitives, RemovingTakesFilesEvenReadOnlyButNoDirectory) {
    place_->putReadOnly("READONLY", "r");
    place_->putDirectory("DIR");
    EXPECT_TRUE(platform().removeFile(name("READONLY").c_str()));
    EXPECT_EQ(place_->bytesOf("READONLY"), "<missing>");
    EXPECT_FALSE(platform().removeFile(name("MISSING").c_str()));
    EXPECT_FALSE(platform().removeFile(name("DIR").c_str()));
    EXPECT_EQ(platform().kindOf(name("DIR").c_str()), FileKind::Other);
}

void collect(void* context, const char* host) {
    static_cast<std::set<std::string>*>(context)->insert(host);
}

TEST_P(FilePrimitives, ListingGivesTheFilesWhoseNamesStartSo) {
    for (const char* file : {"SETUP.TW", "SETUP.TW.ONE", "SETUP.TW.TWO", "OTHER.TW"}) {
        place_->put(file, "x");
    }
    place_->putDirectory("SETUP.TW.DIR");
    std::set<std::string> found;
    EXPECT_TRUE(platform().listFiles(name("SETUP.TW.").c_str(), collect, &found));
    EXPECT_EQ(found, (std::set<std::string>{name("SETUP.TW.ONE"), name("SETUP.TW.TWO")}));
    found.clear();
    EXPECT_TRUE(platform().listFiles(name("NONE").c_str(), collect, &found));
    EXPECT_TRUE(found.empty());
}

TEST_P(FilePrimitives, UniqueNumbersDiffer) {
    std::set<std::uint64_t> numbers;
    for (int call = 0; call < 100; ++call) numbers.insert(platform().uniqueNumber());
    EXPECT_EQ(numbers.size(), 100u);
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, FilePrimitives,
    ::testing::Values(Subject{"Host", [] { return std::make_unique<HostPlace>(); }},
                      Subject{"Memory", [] { return std::make_unique<MemoryPlace>(true); }},
                      Subject{"MemoryWithoutLinks",
                              [] { return std::make_unique<MemoryPlace>(false); }}),
    [](const ::testing::TestParamInfo<Subject>& subject) {
        return std::string(subject.param.name);
    });

}  // namespace
}  // namespace tw

// Update runs on a setup file that is cut off or vanishes before it is
// opened: each is refused with its message and exit status 1, and leaves the
// files exactly as they were.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "driver/driver.h"
#include "memory_platform.h"
#include "setup_builder.h"

namespace tw {
namespace {

std::string demoBytes() {
    const SetupImage image = demoSetup();
    return std::string(reinterpret_cast<const char*>(image.bytes), kSetupSize);
}

std::map<std::string, std::string> contentsOf(const MemoryPlatform& platform) {
    std::map<std::string, std::string> contents;
    for (const auto& [path, node] : platform.files) contents[path] = node->bytes;
    return contents;
}

TEST(BadSetupFile, CutOffAtAnyLengthIsRefusedUnchanged) {
    const std::string whole = demoBytes();
    const char* argv[] = {"twtune", "=RETRYDELAY:1"};
    for (std::size_t length = 0; length < kSetupSize; ++length) {
        MemoryPlatform platform;
        platform.addFile("SETUP.TW", whole.substr(0, length));
        const auto before = contentsOf(platform);
        const int status = runTwtune(platform, 2, argv);
        ASSERT_EQ(platform.out, "Reading file SETUP.TW\nInvalid setup file length: SETUP.TW\n")
            << length;
        ASSERT_EQ(status, 1) << length;
        ASSERT_EQ(contentsOf(platform), before) << length;
    }
}

// Passes every operation to an in-memory platform, but the setup file is
// taken away right after its existence was asked: as if another program
// removed it between the test and the open.
class VanishingSetup final : public Platform {
  public:
    explicit VanishingSetup(MemoryPlatform& files) : inner_(files) {}

    bool pathExists(const char* path) override {
        const bool there = inner_.pathExists(path);
        inner_.files.erase(path);
        return there;
    }

    void writeOut(std::string_view text) override { inner_.writeOut(text); }
    void writeErr(std::string_view text) override { inner_.writeErr(text); }
    void flushOutput() override { inner_.flushOutput(); }
    int readKey() override { return inner_.readKey(); }
    bool keyWaiting() override { return inner_.keyWaiting(); }
    int screenRows() override { return inner_.screenRows(); }
    const char* getEnv(const char* name) override { return inner_.getEnv(name); }
    File openRead(const char* path) override { return inner_.openRead(path); }
    bool fileLength(File file, std::uint32_t& length) override {
        return inner_.fileLength(file, length);
    }
    IoResult readBytes(File file, void* buffer, std::size_t count) override {
        return inner_.readBytes(file, buffer, count);
    }
    IoResult writeBytes(File file, const void* buffer, std::size_t count) override {
        return inner_.writeBytes(file, buffer, count);
    }
    bool closeFile(File file) override { return inner_.closeFile(file); }
    bool deleteFile(const char* path) override { return inner_.deleteFile(path); }
    bool sameFile(const char* first, const char* second) override {
        return inner_.sameFile(first, second);
    }
    bool hostPath(const char* path, HostPathText& host) override {
        return inner_.hostPath(path, host);
    }
    bool finalPath(const char* path, HostPathText& host) override {
        return inner_.finalPath(path, host);
    }
    FileKind kindOf(const char* host) override { return inner_.kindOf(host); }
    File openExisting(const char* host) override { return inner_.openExisting(host); }
    File createNew(const char* host) override { return inner_.createNew(host); }
    bool giveAttributes(File file, const char* likeHost) override {
        return inner_.giveAttributes(file, likeHost);
    }
    bool syncFile(File file) override { return inner_.syncFile(file); }
    bool syncDirectory(const char* host) override { return inner_.syncDirectory(host); }
    LinkResult linkFile(const char* from, const char* to) override {
        return inner_.linkFile(from, to);
    }
    bool moveFile(const char* from, const char* to, bool replace) override {
        return inner_.moveFile(from, to, replace);
    }
    bool removeFile(const char* host) override { return inner_.removeFile(host); }
    bool listFiles(const char* hostPrefix, NameVisitor visit, void* context) override {
        return inner_.listFiles(hostPrefix, visit, context);
    }
    std::uint64_t uniqueNumber() override { return inner_.uniqueNumber(); }
    LockResult lockForUpdate(const char* path, unsigned long waitSeconds) override {
        return inner_.lockForUpdate(path, waitSeconds);
    }
    File openText(const char* path) override { return inner_.openText(path); }
    IoResult readLine(File file, char* line, std::size_t room) override {
        return inner_.readLine(file, line, room);
    }
    void closeText(File file) override { inner_.closeText(file); }

  private:
    MemoryPlatform& inner_;
};

TEST(BadSetupFile, RemovedBetweenTheTestAndTheOpenIsNotOpened) {
    MemoryPlatform files;
    files.addFile("SETUP.TW", demoBytes());
    files.addFile("PARAMS.RSP", "=RETRYDELAY:1\n");
    VanishingSetup platform(files);
    const char* argv[] = {"twtune", "@PARAMS.RSP"};
    EXPECT_EQ(runTwtune(platform, 2, argv), 1);
    EXPECT_EQ(files.out, "Reading file SETUP.TW\nCan't open: SETUP.TW\n");
    EXPECT_EQ(files.files.size(), 1u) << "nothing is written in its place";
    EXPECT_EQ(files.files.count("PARAMS.RSP"), 1u);
}

}  // namespace
}  // namespace tw

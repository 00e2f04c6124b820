/*
 * Checks how a setup image in memory is verified and how a setup file is read into one. The damage
 * cases copy one sealed image, change a single byte and compare the message that verifySetup
 * throws; where it quotes checksums, the test computes them anew. The loading cases put a file on
 * the in-memory platform, hold it, then load it, and expect either the exact bytes or the message
 * for that failure.
 */
#include "setup/setup_image.h"

#include <gtest/gtest.h>

#include <cstring>

#include "memory_platform.h"
#include "setup/load_setup.h"
#include "setup/save_setup.h"
#include "setup_builder.h"
#include "shared/fail.h"

namespace tw {
namespace {

// An empty result means the image verified. Only Failure is caught, so another exception still
// fails the test.
std::string failureOf(const SetupImage& image) {
    try {
        verifySetup(image);
    } catch (const Failure& failure) {
        return failure.message;
    }
    return "";
}

// The explicit length keeps zero bytes in the image from ending the string.
std::string imageBytes(const SetupImage& image) {
    return std::string(reinterpret_cast<const char*>(image.bytes), kSetupSize);
}

TEST(VerifySetup, SealedImageVerifies) {
    EXPECT_EQ(failureOf(SetupBuilder().text("LOGFILE", "C:\\TW\\TW.LOG").sealed()), "");
}

TEST(VerifySetup, ReportsEachDamageInOrder) {
    const SetupImage sound = SetupBuilder().sealed();
    struct Case {
        const char* what;
        std::size_t offset;
        std::uint8_t value;
        const char* message;  // empty: the integrity message, checked below
    } cases[] = {
        {"signature case", 0, 'z', "Invalid setup file signature\a\n"},
        {"signature terminator", 4, 'X', "Invalid setup file signature\a\n"},
        // A wrong revision is reported even though the checksums then differ too.
        {"revision 0x0101", 5, 0x01, "Invalid setup file revision\a\n"},
        {"revision 0x0000", 6, 0x00, "Invalid setup file revision\a\n"},
        {"data byte", 5000, 0x55, ""},
        {"stored data checksum", 8, 0x00, ""},
        {"stored file checksum", 14698, 0x00, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        SetupImage image = sound;
        image.bytes[test.offset] = test.value;
        // If the byte already had the test value, nothing would be damaged. Flipping the lowest
        // bit makes sure it differs: a 0x55 already at offset 5000 becomes 0x54.
        if (image.bytes[test.offset] == sound.bytes[test.offset]) image.bytes[test.offset] ^= 0x01;
        std::string message = failureOf(image);
        if (*test.message != '\0') {
            EXPECT_EQ(message, test.message);
            continue;
        }
        // The file checksum covers the bytes before it, the stored data checksum among them.
        // Damage at offset 8 therefore upsets both pairs, while damage at 14698 lies outside both
        // runs and upsets only the file pair.
        std::uint32_t c1 = setupCrc(image.bytes + kDataOffset, kDataSize);
        std::uint32_t c2 = setupCrc(image.bytes, kFileCrcOffset);
        // Each value is 32 bits wide and prints as 8 digits, so the message takes 73 characters
        // and fits.
        char expected[128];
        std::snprintf(expected, sizeof expected,
                      "Setup file integrity lost: %08lXh (%08lXh), %08lXh (%08lXh)\a\n",
                      static_cast<unsigned long>(readLe32(image.bytes + kDataCrcOffset)),
                      static_cast<unsigned long>(c1),
                      static_cast<unsigned long>(readLe32(image.bytes + kFileCrcOffset)),
                      static_cast<unsigned long>(c2));
        EXPECT_EQ(message, expected);
        const bool dataPairAgrees = readLe32(image.bytes + kDataCrcOffset) == c1;
        EXPECT_EQ(dataPairAgrees, test.offset == 14698)
            << "only a damaged file checksum keeps the data pair";
        EXPECT_NE(readLe32(image.bytes + kFileCrcOffset), c2);
    }
}

// The file that is one byte short lacks its first byte, which damages the signature too, yet the
// length is what must be reported.
TEST(LoadSetup, ReadsTheWholeFileAndReportsEachFailure) {
    const SetupImage sound = SetupBuilder().sealed();
    const std::string bytes = imageBytes(sound);
    struct Case {
        const char* what;
        std::string fileBytes;
        bool directory;
        const char* failing;
        const char* message;
    } cases[] = {
        {"sound file", bytes, false, "", ""},
        {"one byte short", bytes.substr(1), false, "", "Invalid setup file length: SETUP.TW\n"},
        {"one byte long", bytes + "x", false, "", "Invalid setup file length: SETUP.TW\n"},
        {"empty", "", false, "", "Invalid setup file length: SETUP.TW\n"},
        {"directory", "", true, "", "Can't open: SETUP.TW\n"},
        {"locked against reading", bytes, false, "openExisting", "Can't open: SETUP.TW\n"},
        {"read error", bytes, false, "readFile", "Can't read: SETUP.TW\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        MemoryPlatform platform;
        if (test.directory) {
            platform.addDirectory("SETUP.TW");
        } else {
            platform.addFile("SETUP.TW", test.fileBytes);
        }
        platform.failing = test.failing;
        SetupImage image;
        std::string message;
        try {
            // Either step may throw, so both stand inside the try block; the held file is released
            // before the checks below.
            HeldSetup held;
            holdSetupFile(platform, "SETUP.TW", hostPath("SETUP.TW"), held);
            loadSetup(platform, image, "SETUP.TW", held);
        } catch (const Failure& failure) {
            message = failure.message;
        }
        // Expected in each case, even when the file cannot be opened: the progress line comes
        // before the first failure.
        EXPECT_EQ(platform.out, "Reading file SETUP.TW\n");
        EXPECT_EQ(message, test.message);
        if (message.empty()) {
            EXPECT_EQ(imageBytes(image), bytes);
        }
    }
}

}  // namespace
}  // namespace tw

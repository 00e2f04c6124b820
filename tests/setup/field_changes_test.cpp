#include "setup/field_changes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "items/item_table.h"
#include "items/item_values.h"
#include "memory_platform.h"
#include "params/apply_parameter.h"
#include "setup/load_setup.h"
#include "setup/save_setup.h"
#include "setup_builder.h"

namespace tw {
namespace {

// The checksums a whole pass gives the image's bytes.
SetupImage sealedByWholePass(const SetupImage& image) {
    SetupImage whole;
    std::memcpy(whole.bytes, image.bytes, kSetupSize);
    sealSetup(whole);
    return whole;
}

void expectSealedAsByWholePass(SetupImage& image) {
    const SetupImage whole = sealedByWholePass(image);
    sealSetup(image);
    EXPECT_EQ(std::memcmp(image.bytes, whole.bytes, kSetupSize), 0);
    EXPECT_NO_THROW(verifySetup(image));
}

// Random parameters over every kind of item, each item changed many times
// and flags that share a field changed in turn, in runs of a few to a few
// hundred.
TEST(FieldChanges, SealAsAWholePassDoes) {
    std::mt19937 random(2026);
    const char* const values[] = {"0", "7", "65535", "-3", "C:\\TW\\TW.LOG", "", "AT&F S0=1"};
    for (const std::size_t count : {1u, 2u, 5u, 148u, 600u}) {
        SCOPED_TRACE(count);
        SetupImage image = demoSetup();
        recordChangesFrom(image);
        MemoryPlatform platform;
        for (std::size_t index = 0; index < count; ++index) {
            const ItemDef& item = kItemTable[random() % kItemCount];
            std::string text = std::string(1, "=+-"[random() % 3]) + item.name;
            if (item.kind != ItemKind::Flag) text += std::string(":") + values[random() % 7];
            ParameterOutcome outcome;
            applyParameter(image, text.data(), outcome);
        }
        expectSealedAsByWholePass(image);
    }
}

TEST(FieldChanges, ChangesBesideItemFieldsSealAsAWholePassDoes) {
    const ItemDef& logFile = *findItem("LOGFILE");
    struct Case {
        const char* what;
        std::size_t offset;
        std::size_t size;
    } cases[] = {
        {"in the header", kDataCrcOffset - 2, 2},
        {"into the file checksum", kFileCrcOffset - 1, 2},
        {"in the file checksum", kFileCrcOffset + 1, 2},
        {"inside a changed field", logFile.offset + 3u, 8},
        {"partly over a changed field", logFile.offset + logFile.size - 2u, 8},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        SetupImage image = demoSetup();
        recordChangesFrom(image);
        setItemValue(image, *findItem("RETRYDELAY"), 99);
        std::memset(changeField(image, logFile.offset, logFile.size), 'L', 8);
        std::memset(changeField(image, test.offset, test.size), 0x5A, test.size);
        const SetupImage whole = sealedByWholePass(image);
        sealSetup(image);
        // A header change is sealed as it is, not verified: only the checksums compare.
        EXPECT_EQ(readLe32(image.bytes + kDataCrcOffset), readLe32(whole.bytes + kDataCrcOffset));
        EXPECT_EQ(readLe32(image.bytes + kFileCrcOffset), readLe32(whole.bytes + kFileCrcOffset));
    }
}

TEST(FieldChanges, MoreFieldsThanKeptSealByAWholePass) {
    SetupImage image = demoSetup();
    recordChangesFrom(image);
    for (std::size_t field = 0; field <= FieldChanges::kMaxFields; ++field) {
        changeField(image, kDataOffset + 2 * field, 1)[0] ^= 0x80;
    }
    expectSealedAsByWholePass(image);
    // The seal ends the recording: the next change is sealed by a whole pass.
    changeField(image, kDataOffset, 1)[0] ^= 1;
    expectSealedAsByWholePass(image);
}

}  // namespace
}  // namespace tw

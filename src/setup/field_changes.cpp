#include "setup/field_changes.h"

#include <cstring>

namespace tw {
namespace {

constexpr std::size_t kDataEnd = kDataOffset + kDataSize;

// Calls `visit` with each word of the kept-byte bits and the mask of the
// bytes of [offset, offset + size) in it.
template <class Visit>
void forEachWord(std::size_t offset, std::size_t size, Visit visit) {
    for (std::size_t at = offset, end = offset + size; at < end;) {
        const std::size_t bit = at % 64;
        const std::size_t taken = end - at < 64 - bit ? end - at : 64 - bit;
        const std::uint64_t ones =
            taken == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << taken) - 1;
        visit(at / 64, ones << bit);
        at += taken;
    }
}

// Whether none, all or only some bytes of [offset, offset + size) have their
// old bytes kept.
enum class Kept { None, All, Some };

Kept keptBytes(const FieldChanges& changes, std::size_t offset, std::size_t size) {
    bool any = false;
    bool all = true;
    forEachWord(offset, size, [&](std::size_t word, std::uint64_t mask) {
        const std::uint64_t kept = changes.kept[word] & mask;
        any = any || kept != 0;
        all = all && kept == mask;
    });
    return all ? Kept::All : any ? Kept::Some : Kept::None;
}

void markKept(FieldChanges& changes, std::size_t offset, std::size_t size, bool kept) {
    forEachWord(offset, size, [&](std::size_t word, std::uint64_t mask) {
        changes.kept[word] = kept ? changes.kept[word] | mask : changes.kept[word] & ~mask;
    });
}

// Forgets the recorded fields; only their own bits are cleared.
void clearFields(FieldChanges& changes) {
    for (std::size_t index = 0; index < changes.count; ++index) {
        markKept(changes, changes.fields[index].offset, changes.fields[index].size, false);
        changes.keptSize[changes.fields[index].offset] = 0;
    }
    changes.count = 0;
}

// Keeps the old bytes of a field unless they are kept already (a field is
// changed again, or flags share it); false when the change cannot be
// followed.  Recorded fields never overlap, so each changed byte counts once.
bool keepField(FieldChanges& changes, const std::uint8_t* bytes, std::size_t offset,
               std::size_t size) {
    if (offset < kDataOffset || offset > kDataEnd || size > kDataEnd - offset) return false;
    if (changes.keptSize[offset] == size) return true;  // the same field again
    const Kept kept = keptBytes(changes, offset, size);
    if (kept == Kept::All) return true;
    if (kept == Kept::Some || changes.count == FieldChanges::kMaxFields) return false;
    changes.fields[changes.count++] = {static_cast<std::uint16_t>(offset),
                                       static_cast<std::uint16_t>(size)};
    markKept(changes, offset, size, true);
    // Only the sizes of items' fields are remembered; a longer field is
    // looked up bit by bit when it changes again.
    if (size <= 0xFF) changes.keptSize[offset] = static_cast<std::uint8_t>(size);
    std::memcpy(changes.before + offset, bytes + offset, size);
    return true;
}

}  // namespace

void recordChangesFrom(SetupImage& image) {
    clearFields(image.changes);
    image.changes.recording = true;
}

std::uint8_t* changeField(SetupImage& image, std::size_t offset, std::size_t size) {
    FieldChanges& changes = image.changes;
    if (changes.recording && !keepField(changes, image.bytes, offset, size)) {
        changes.recording = false;
    }
    return image.bytes + offset;
}

std::uint32_t currentDataCrc(SetupImage& image) {
    FieldChanges& changes = image.changes;
    std::uint32_t crc = 0;
    if (changes.recording) {
        crc = readLe32(image.bytes + kDataCrcOffset);
        for (std::size_t index = 0; index < changes.count; ++index) {
            const std::size_t offset = changes.fields[index].offset;
            const std::size_t size = changes.fields[index].size;
            crc ^= setupCrcChange(changes.before + offset, image.bytes + offset, size,
                                  kDataEnd - offset - size);
        }
    } else {
        crc = setupCrc(image.bytes + kDataOffset, kDataSize);
    }
    changes.recording = false;
    clearFields(changes);
    return crc;
}

}  // namespace tw

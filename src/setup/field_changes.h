// Sealing a changed image without a pass over its whole data area.  An update
// run verifies the image it read, which proves the stored data checksum right
// for it; every field it changes afterwards is changed through changeField,
// which keeps the field's old bytes first.  The new checksum is then the old
// one with the change of each such field added.
#pragma once

#include <cstddef>
#include <cstdint>

#include "setup/setup_image.h"

namespace tw {

// From here on the image's stored checksums are right for what it holds, and
// every change to it goes through changeField until it is sealed.
void recordChangesFrom(SetupImage& image);

// The `size` bytes at `offset`, to be changed; their old bytes are kept first
// while changes are recorded.  Changes that cannot be followed (too many
// fields, a field outside the data area) make the next seal a whole pass.
std::uint8_t* changeField(SetupImage& image, std::size_t offset, std::size_t size);

// The checksum of the image's data area as it is now: from the recorded
// changes where there are such, else by a pass over the data area.  Ends the
// recording.
std::uint32_t currentDataCrc(SetupImage& image);

}  // namespace tw

// Builds valid, sealed setup images with chosen item values, for the tests
// and for the demo.  Not part of the tool itself.
#pragma once

#include <cstdint>

#include "items/item_table.h"
#include "setup/setup_image.h"

namespace tw {

class SetupBuilder {
  public:
    // An image with the signature and revision set and every item empty.
    SetupBuilder();

    SetupBuilder& text(const char* name, const char* value);
    SetupBuilder& number(const char* name, std::uint32_t value);
    SetupBuilder& flag(const char* name, bool on = true);
    // Fills the bytes that no item names with a repeating pattern, so that a
    // test can see them carried through unchanged.
    SetupBuilder& patternUnnamedBytes();

    // The image with fresh checksums.
    SetupImage sealed() const;

  private:
    const ItemDef& item(const char* name) const;
    SetupImage image_;
};

// The setup of a plausible working mailer under C:\TW.
SetupImage demoSetup();

// Writes bytes to a host file; false on any failure.
bool writeHostFile(const char* hostPath, const void* bytes, std::size_t count);

}  // namespace tw

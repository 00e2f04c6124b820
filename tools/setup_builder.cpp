/*
 * Builds a setup image in memory from item names and values, and writes raw bytes to a host file.
 * Each setter looks its name up through item(), changes image_ in place and returns the builder,
 * so calls chain. Checksums are not kept up to date along the way: sealed() adds them to a copy at
 * the end. demoSetup() is one such chain, run from constructor to sealed().
 */
#include "setup_builder.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "items/item_values.h"
#include "setup/save_setup.h"

namespace tw {

SetupBuilder::SetupBuilder() {
    std::memcpy(image_.bytes + kSignatureOffset, kSignature, kSignatureSize);
    // Low byte first: the revision is stored little-endian whatever the host's byte order.
    image_.bytes[kRevisionOffset] = kRevision & 0xFF;
    image_.bytes[kRevisionOffset + 1] = kRevision >> 8;
}

// An unknown name throws instead of being skipped, so a misspelt item in a chain stops the build.
const ItemDef& SetupBuilder::item(const char* name) const {
    const ItemDef* found = findItem(name);
    if (found == nullptr) throw std::invalid_argument(name);
    return *found;
}

SetupBuilder& SetupBuilder::text(const char* name, const char* value) {
    const ItemDef& field = item(name);
    char* target = reinterpret_cast<char*>(image_.bytes + field.offset);
    // Clearing the whole field first leaves no tail of a longer earlier value.
    std::memset(target, 0, field.size);
    // The last byte stays zero as terminator, so a value that is too long is cut silently: a
    // 5-byte field given "CONNECT" holds "CONN".
    std::strncpy(target, value, field.size - 1u);
    return *this;
}

SetupBuilder& SetupBuilder::number(const char* name, std::uint32_t value) {
    setItemValue(image_, item(name), value);
    return *this;
}

SetupBuilder& SetupBuilder::flag(const char* name, bool on) {
    const ItemDef& field = item(name);
    // Read first, so that bits outside this item's mask survive: with mask 2, a value of 5 becomes
    // 7 when on, and 7 goes back to 5 when off.
    std::uint32_t value = getItemValue(image_, field);
    setItemValue(image_, field, on ? value | field.mask : value & ~field.mask);
    return *this;
}

SetupBuilder& SetupBuilder::patternUnnamedBytes() {
    bool named[kSetupSize] = {};
    for (const ItemDef& field : kItemTable) {
        for (std::size_t index = 0; index < field.size; ++index) named[field.offset + index] = true;
    }
    // The bytes before kDataOffset and from kFileCrcOffset on are left alone. The cast keeps the
    // low eight bits, so index 100 gives 701, stored as 189.
    for (std::size_t index = kDataOffset; index < kFileCrcOffset; ++index) {
        if (!named[index]) image_.bytes[index] = static_cast<std::uint8_t>(index * 7 + 1);
    }
    return *this;
}

SetupImage SetupBuilder::sealed() const {
    // Sealing a copy leaves the builder usable for more changes and another sealed() call.
    SetupImage image = image_;
    sealSetup(image);
    return image;
}

SetupImage demoSetup() {
    SetupBuilder builder;
    builder.text("LOGFILE", "C:\\TW\\TW.LOG")
        .flag("LOGFATAL")
        .flag("LOGERROR")
        .flag("LOGBRIEF")
        .flag("LOGACCT")
        .flag("LOGXFER")
        .text("PREFIX", "ATDT")
        .flag("DTR_HANGUP")
        .flag("CLOCK")
        .flag("ZONE_ADAPTION")
        .flag("INMAILNOISE")
        .flag("ERRORNOISE")
        .number("CRASHEXIT", 100)
        .number("MODEMBAUD", 38400)
        .number("MODEMPORT", 1)
        .number("MODEMDELAY", 5)
        .text("B2400MSG", "CONNECT 2400")
        .text("B9600MSG", "CONNECT 9600")
        .text("B19200MSG", "CONNECT 19200")
        .text("B38400MSG", "CONNECT 38400")
        .text("ERRORMSG", "ERROR")
        .text("BUSYMSG", "BUSY")
        .text("CARRIERMSG", "NO CARRIER")
        .text("OKMSG", "OK")
        .text("RINGMSG", "RING")
        .text("NODIALMSG", "NO DIALTONE")
        .text("NOANSWMSG", "NO ANSWER")
        .text("VOICEMSG", "VOICE")
        .text("ESCAPESTR", "+++")
        .text("OFFHOOKSTR", "ATH1")
        .text("RECONNECTSTR", "ATO")
        .text("INIT1", "ATZ")
        .text("INIT2", "AT&C1&D2S0=0")
        .text("RESETSTR", "ATZ")
        .text("DOWNSTR", "ATH1")
        .text("HANGUPSTR", "ATH0")
        .text("DIALSTR", "ATDT")
        .number("ANSWERDELAY", 2)
        .number("END_HOUR", 23)
        .number("END_MINUTE", 59)
        .number("RETRYBUSY", 10)
        .number("RETRYRESEND", 3)
        .number("RETRYDELAY", 30)
        .text("REQLIST", "C:\\TW\\REQLIST.TW")
        .text("REQALIAS", "C:\\TW\\REQALIAS.TW")
        .text("REQMESSAGE", "C:\\TW\\REQMSG.TXT")
        .number("REQMAXFILES", 10)
        .number("REQMAXTIME", 30)
        .number("REQMAXSIZE", 2048)
        .number("REQMINBAUD", 2400)
        .number("REQENDHR", 23)
        .number("REQENDMIN", 59)
        .flag("REQALLDAYS")
        .flag("REQLISTED")
        .text("BBSNAME", "TIDEBBS")
        .text("SLAVEPWD", "SECRET")
        .number("CDMASK", 128)
        .number("FOSSIL_OUTBS", 2048)
        .number("FOSSIL_INBS", 2048)
        .text("SYSTEMPATH", "C:\\TW\\")
        .text("MAILPATH", "C:\\TW\\MAIL\\")
        .text("SWAP_PATH", "C:\\TW\\SWAP\\")
        .text("INFILEPATH", "C:\\TW\\INBOUND\\")
        .text("PACKETPATH", "C:\\TW\\PACKETS\\")
        .text("NODELISTPATH", "C:\\TW\\NODELIST\\");
    return builder.sealed();
}

bool writeHostFile(const char* hostPath, const void* bytes, std::size_t count) {
    std::FILE* file = std::fopen(hostPath, "wb");
    if (file == nullptr) return false;
    bool written = std::fwrite(bytes, 1, count, file) == count;
    // fclose comes first so that the file is closed even after a short write. It also flushes
    // buffered data, so a full disk may show only here.
    return std::fclose(file) == 0 && written;
}

}  // namespace tw

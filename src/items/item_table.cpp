/*
 * Describes where each setting lies in the setup image and finds a setting's record by its name.
 * The records are constant data: an offset and size in bytes, and for flags the mask within that
 * field, so LOGFILE at 11 with 71 bytes ends where the log flags begin, at 82. At compile time the
 * names are hashed into a second table of record numbers, and findItem walks that table with the
 * same hash and the same step. Building and searching must stay in agreement, or names that exist
 * would not be found.
 */
#include "items/item_table.h"

#include <array>
#include <cstring>
#include <string>

namespace tw {

// In listing order.  Flags that share a field list their masks as wide as
// that field.
constexpr ItemDef kItemTable[kItemCount] = {
    {"LOGFILE", ItemKind::String, 11, 71, 0},
    {"LOGFATAL", ItemKind::Flag, 82, 2, 0x0001},
    {"LOGERROR", ItemKind::Flag, 82, 2, 0x0002},
    {"LOGBRIEF", ItemKind::Flag, 82, 2, 0x0004},
    {"LOGACCT", ItemKind::Flag, 82, 2, 0x0008},
    {"LOGXFER", ItemKind::Flag, 82, 2, 0x0010},
    {"LOGTRIVIAL", ItemKind::Flag, 82, 2, 0x0020},
    {"LOGXFERMSG", ItemKind::Flag, 82, 2, 0x0040},
    {"LOGMODEM", ItemKind::Flag, 82, 2, 0x0080},
    {"LOGTRX", ItemKind::Flag, 82, 2, 0x0100},
    {"LOGSESSION", ItemKind::Flag, 82, 2, 0x0200},
    {"LOGRMTAKAS", ItemKind::Flag, 82, 2, 0x0400},
    {"LOGRMTINFO", ItemKind::Flag, 82, 2, 0x0800},
    {"LOGUNEXPECT", ItemKind::Flag, 82, 2, 0x1000},
    {"LOGDEBUG", ItemKind::Flag, 82, 2, 0x8000},
    {"PREFIX", ItemKind::String, 84, 31, 0},
    {"POSTFIX", ItemKind::String, 425, 31, 0},
    {"NOUNLISTED", ItemKind::Flag, 456, 4, 0x00000001},
    {"CREATE_BATCH", ItemKind::Flag, 456, 4, 0x00000002},
    {"TERMONLY", ItemKind::Flag, 456, 4, 0x00000004},
    {"DTR_HANGUP", ItemKind::Flag, 456, 4, 0x00000008},
    {"DTR_DIAL", ItemKind::Flag, 456, 4, 0x00000010},
    {"DTR_BUSY", ItemKind::Flag, 456, 4, 0x00000020},
    {"MANUAL_ANSWER", ItemKind::Flag, 456, 4, 0x00000040},
    {"CONNECT_RESET", ItemKind::Flag, 456, 4, 0x00000080},
    {"MODEM_FIXED", ItemKind::Flag, 456, 4, 0x00000100},
    {"NOMAIL_NOPWD", ItemKind::Flag, 456, 4, 0x00000200},
    {"DELAYFIRST", ItemKind::Flag, 456, 4, 0x00000400},
    {"CLOCK", ItemKind::Flag, 456, 4, 0x00000800},
    {"KILLNULL", ItemKind::Flag, 456, 4, 0x00001000},
    {"MAILONLY", ItemKind::Flag, 456, 4, 0x00002000},
    {"LIMITED_ANSWER", ItemKind::Flag, 456, 4, 0x00004000},
    {"EXIT_NETMAIL", ItemKind::Flag, 456, 4, 0x00008000},
    {"ZONE_ADAPTION", ItemKind::Flag, 456, 4, 0x00010000},
    {"PRINTNEWMSGS", ItemKind::Flag, 456, 4, 0x00020000},
    {"NOUNKNOWNPOINTS", ItemKind::Flag, 456, 4, 0x00040000},
    {"FORCEDCARRIER", ItemKind::Flag, 456, 4, 0x00080000},
    {"NULLMODEM", ItemKind::Flag, 456, 4, 0x00100000},
    {"MAILER43LINES", ItemKind::Flag, 456, 4, 0x00200000},
    {"SWAPTOEMSDISK", ItemKind::Flag, 456, 4, 0x00400000},
    {"MAILEREMSOK", ItemKind::Flag, 456, 4, 0x00800000},
    {"PRESENTAKAS", ItemKind::Flag, 456, 4, 0x01000000},
    {"NOBLINKMAIL", ItemKind::Flag, 456, 4, 0x02000000},
    {"EXITONANYFILE", ItemKind::Flag, 456, 4, 0x04000000},
    {"MAILERAUTOLINES", ItemKind::Flag, 456, 4, 0x08000000},
    {"HONOR_RRQ", ItemKind::Flag, 456, 4, 0x10000000},
    {"NO_TIMESTAMP", ItemKind::Flag, 456, 4, 0x20000000},
    {"MAILERCUSTOMCRT", ItemKind::Flag, 456, 4, 0x40000000},
    {"CLOCKNOISE", ItemKind::Flag, 464, 2, 0x0001},
    {"INMAILNOISE", ItemKind::Flag, 464, 2, 0x0002},
    {"INCRASHNOISE", ItemKind::Flag, 464, 2, 0x0004},
    {"INCONNECTNOISE", ItemKind::Flag, 464, 2, 0x0008},
    {"INCALLERNOISE", ItemKind::Flag, 464, 2, 0x0010},
    {"MAILWAITING", ItemKind::Flag, 464, 2, 0x0020},
    {"OUTMAILNOISE", ItemKind::Flag, 464, 2, 0x0040},
    {"OUTCONNECTNOISE", ItemKind::Flag, 464, 2, 0x0080},
    {"ERRORNOISE", ItemKind::Flag, 464, 2, 0x0100},
    {"CRASHEXIT", ItemKind::Variable, 467, 1, 0},
    {"BBS300", ItemKind::Variable, 468, 1, 0},
    {"BBS1200", ItemKind::Variable, 469, 1, 0},
    {"BBS1275", ItemKind::Variable, 470, 1, 0},
    {"BBS2400", ItemKind::Variable, 471, 1, 0},
    {"BBS4800", ItemKind::Variable, 472, 1, 0},
    {"BBS9600", ItemKind::Variable, 473, 1, 0},
    {"BBS19200", ItemKind::Variable, 474, 1, 0},
    {"BBS38400", ItemKind::Variable, 475, 1, 0},
    {"MODEMBAUD", ItemKind::Variable, 476, 2, 0},
    {"MODEMPORT", ItemKind::Variable, 478, 1, 0},
    {"MODEMDELAY", ItemKind::Variable, 479, 1, 0},
    {"B300MSG", ItemKind::String, 480, 16, 0},
    {"B1200MSG", ItemKind::String, 496, 16, 0},
    {"B1275MSG", ItemKind::String, 512, 16, 0},
    {"B2400MSG", ItemKind::String, 528, 16, 0},
    {"B4800MSG", ItemKind::String, 544, 16, 0},
    {"B9600MSG", ItemKind::String, 560, 16, 0},
    {"B19200MSG", ItemKind::String, 576, 16, 0},
    {"B38400MSG", ItemKind::String, 592, 16, 0},
    {"ERRORMSG", ItemKind::String, 608, 16, 0},
    {"BUSYMSG", ItemKind::String, 624, 16, 0},
    {"CARRIERMSG", ItemKind::String, 640, 16, 0},
    {"OKMSG", ItemKind::String, 656, 16, 0},
    {"RINGMSG", ItemKind::String, 672, 16, 0},
    {"NODIALMSG", ItemKind::String, 688, 16, 0},
    {"NOANSWMSG", ItemKind::String, 704, 16, 0},
    {"VOICEMSG", ItemKind::String, 720, 16, 0},
    {"ESCAPESTR", ItemKind::String, 736, 11, 0},
    {"OFFHOOKSTR", ItemKind::String, 747, 11, 0},
    {"RECONNECTSTR", ItemKind::String, 758, 11, 0},
    {"INIT1", ItemKind::String, 769, 50, 0},
    {"INIT2", ItemKind::String, 819, 50, 0},
    {"INIT3", ItemKind::String, 869, 50, 0},
    {"RESETSTR", ItemKind::String, 919, 50, 0},
    {"DOWNSTR", ItemKind::String, 969, 50, 0},
    {"HANGUPSTR", ItemKind::String, 1019, 11, 0},
    {"DIALSTR", ItemKind::String, 1030, 11, 0},
    {"ANSWERDELAY", ItemKind::Variable, 1052, 1, 0},
    {"BEGIN_HOUR", ItemKind::Variable, 1053, 1, 0},
    {"BEGIN_MINUTE", ItemKind::Variable, 1054, 1, 0},
    {"END_HOUR", ItemKind::Variable, 1055, 1, 0},
    {"END_MINUTE", ItemKind::Variable, 1056, 1, 0},
    {"RETRYBUSY", ItemKind::Variable, 1057, 1, 0},
    {"RETRYRESEND", ItemKind::Variable, 1058, 1, 0},
    {"RETRYDELAY", ItemKind::Variable, 1059, 1, 0},
    {"REQLIST", ItemKind::String, 1060, 71, 0},
    {"REQALIAS", ItemKind::String, 1131, 71, 0},
    {"REQMESSAGE", ItemKind::String, 1202, 71, 0},
    {"REQMAXFILES", ItemKind::Variable, 1274, 1, 0},
    {"REQMAXTIME", ItemKind::Variable, 1275, 2, 0},
    {"REQMAXSIZE", ItemKind::Variable, 1277, 2, 0},
    {"REQMINBAUD", ItemKind::Variable, 1279, 2, 0},
    {"REQSTARTHR", ItemKind::Variable, 1281, 1, 0},
    {"REQSTARTMIN", ItemKind::Variable, 1282, 1, 0},
    {"REQENDHR", ItemKind::Variable, 1283, 1, 0},
    {"REQENDMIN", ItemKind::Variable, 1284, 1, 0},
    {"REQALLDAYS", ItemKind::Flag, 1285, 1, 0x80},
    {"REQSUNDAY", ItemKind::Flag, 1285, 1, 0x40},
    {"REQMONDAY", ItemKind::Flag, 1285, 1, 0x20},
    {"REQTUESDAY", ItemKind::Flag, 1285, 1, 0x10},
    {"REQWEDNESDAY", ItemKind::Flag, 1285, 1, 0x08},
    {"REQTHURSDAY", ItemKind::Flag, 1285, 1, 0x04},
    {"REQFRIDAY", ItemKind::Flag, 1285, 1, 0x02},
    {"REQSATURDAY", ItemKind::Flag, 1285, 1, 0x01},
    {"REQALL", ItemKind::Flag, 1273, 1, 0x01},
    {"REQNONE", ItemKind::Flag, 1273, 1, 0x02},
    {"REQLISTED", ItemKind::Flag, 1273, 1, 0x04},
    {"REQLIMITED", ItemKind::Flag, 1273, 1, 0x08},
    {"BBSNAME", ItemKind::String, 1286, 11, 0},
    {"BEFOREBBSBANNER", ItemKind::String, 1297, 71, 0},
    {"SLAVEPWD", ItemKind::String, 3492, 21, 0},
    {"INEVENTFILE", ItemKind::String, 3513, 71, 0},
    {"MAILONLYFILE", ItemKind::String, 3584, 71, 0},
    {"MIN_UNDIAL_COST", ItemKind::Variable, 4069, 2, 0},
    {"CDMASK", ItemKind::Variable, 4071, 1, 0},
    {"FOSSIL_OUTBS", ItemKind::Variable, 4072, 2, 0},
    {"FOSSIL_INBS", ItemKind::Variable, 4074, 2, 0},
    {"REQSECLIST", ItemKind::String, 4076, 71, 0},
    {"BBS7200", ItemKind::Variable, 4147, 1, 0},
    {"BBS12000", ItemKind::Variable, 4148, 1, 0},
    {"BBS14400", ItemKind::Variable, 4149, 1, 0},
    {"REQSECALIAS", ItemKind::String, 4166, 71, 0},
    {"MODEMANSWER", ItemKind::String, 4237, 41, 0},
    {"SYSTEMPATH", ItemKind::String, 9406, 71, 0},
    {"MAILPATH", ItemKind::String, 9477, 71, 0},
    {"SWAP_PATH", ItemKind::String, 9548, 71, 0},
    {"RESCANPATH", ItemKind::String, 9619, 71, 0},
    {"INFILEPATH", ItemKind::String, 9761, 71, 0},
    {"PACKETPATH", ItemKind::String, 9832, 71, 0},
    {"NODELISTPATH", ItemKind::String, 9903, 71, 0},
};

namespace {

// Names are found through a hash table of record numbers built at compile
// time: a name costs its length, a hash of that and four of its characters,
// and almost always one comparison.
constexpr std::size_t kNameSlots = 512;  // a power of two, more than three per item
// Marks a slot that holds no record number. Zero could not serve, since it is the number of the
// first record, LOGFILE.
constexpr std::uint8_t kEmptySlot = 0xFF;
// A slot is one byte wide, so record numbers must fit in it and stay clear of the marker. With 148
// items the highest is 147; a table grown to 255 items would stop the build here, and the slots
// would need a wider type.
static_assert(kItemCount < kEmptySlot);

// Gives the slot where the search for a name starts. Both makeNameSlots and findItem call it, so a
// change here reaches the two together. Names of equal length that agree in the four picked
// characters share a start: REQMAXTIME and REQMAXSIZE both have ten characters and pick R, E, E
// and X. Such clashes are allowed, as the callers step on to further slots.
constexpr std::size_t slotOf(const char* name) {
    const std::size_t length = std::char_traits<char>::length(name);
    // An empty name has no last character, and name[length - 1] would read outside it. Any valid
    // slot will do, because findItem still compares the whole name.
    if (length == 0) return 0;
    // name[1] is the terminator of a one-character name.
    const char picked[] = {name[0], name[1], name[length - 1], name[length / 2]};
    // The arithmetic is unsigned, so overflow wraps in a defined way; in signed arithmetic it
    // would be an error in a compile-time evaluation.
    std::uint32_t hash = (2166136261u ^ static_cast<std::uint32_t>(length)) * 16777619u;
    // Plain char may be signed. The cast keeps a character above 127 from spreading its sign over
    // the upper bits of the hash.
    for (const char c : picked) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    // Keeps the low nine bits, giving 0 to 511. This equals a remainder only while kNameSlots is a
    // power of two.
    return hash & (kNameSlots - 1);
}

// Places the records in table order, each in the first free slot at or after its start, going
// round from slot 511 to 0. The search for a free slot ends because 148 records can never fill 512
// slots. If a name were listed twice, the earlier record would come first on the path and be the
// one found.
constexpr std::array<std::uint8_t, kNameSlots> makeNameSlots() {
    std::array<std::uint8_t, kNameSlots> slots{};
    // The array starts out zeroed, which would read as record 0 in every slot, so the marker has
    // to be stored before the first record is placed.
    for (auto& slot : slots) slot = kEmptySlot;
    for (std::size_t item = 0; item < kItemCount; ++item) {
        std::size_t slot = slotOf(kItemTable[item].name);
        while (slots[slot] != kEmptySlot) slot = (slot + 1) & (kNameSlots - 1);
        // The cast loses nothing, as the assertion on kItemCount keeps each record number below
        // 255.
        slots[slot] = static_cast<std::uint8_t>(item);
    }
    return slots;
}

// Being constexpr, the table is ready before any code runs and does not depend on the order of
// start-up initialisation. It follows kItemTable by itself when an item is added or renamed.
constexpr std::array<std::uint8_t, kNameSlots> kNameSlotTable = makeNameSlots();

}  // namespace

// Follows the path on which makeNameSlots would have stored the name, until the name or an empty
// slot turns up. The name must be a NUL-terminated string and not null, since its length is taken
// at once. The table's names are in upper case and the comparison is exact, so "LogFile" finds
// nothing while "LOGFILE" does. The result points into kItemTable itself, so it stays valid for
// the whole run and can be compared by address.
const ItemDef* findItem(const char* name) {
    // An empty slot proves the name absent, because a stored name would have taken that slot or an
    // earlier one on the path. The same slots being empty for good also guarantees that the loop
    // ends.
    for (std::size_t slot = slotOf(name); kNameSlotTable[slot] != kEmptySlot;
         slot = (slot + 1) & (kNameSlots - 1)) {
        const ItemDef& item = kItemTable[kNameSlotTable[slot]];
        // The hash sees only part of a name, so the full comparison decides. REQMAXSIZE passes
        // over REQMAXTIME here, which was placed earlier from the same start.
        if (std::strcmp(item.name, name) == 0) return &item;
    }
    return nullptr;
}

}  // namespace tw

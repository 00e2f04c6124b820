// Texts as the mailer shows them, numbers without a value, strict JSON, the
// password kept out of every message, and copies between nodes: each row a
// run of the built tool of any host, its standard output, standard error,
// exit status and the setup file's bytes after it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "e2e_support.h"
#include "items/item_table.h"
#include "items/item_values.h"
#include "setup/save_setup.h"
#include "setup_builder.h"

namespace tw {
namespace {

// Drives the tool through tables of rows, each giving arguments, extra files and standard input
// together with the expected output, exit status and changed fields. runRows sets up a directory
// for each row, runs the tool and compares the whole setup file with one that withStored builds
// from the starting image, so a stray change to any other byte fails too. The tables cover text
// lengths, encodings, missing numbers, strict JSON, masked passwords and copies between nodes. The
// starting image is the demo setup unless a row names another function.
const std::string kUpdating = "Reading file SETUP.TW\nUpdating item(s)...\n";
// Ends standard output when a run that is not quiet has written the setup file.
const std::string kSaved = "Old setup saved in SETUP.BAK\nWriting file SETUP.TW\nDone...\n";

// An item's field after a run: a text's bytes (NULs after them to the end of
// the room) or a number or flag field's value.
struct Stored {
    // Must be a name that findItem knows, since withStored uses the result without a check.
    const char* item;
    const char* text;  // nullptr for a number or flag field
    std::uint32_t value = 0;
};

// Works on its own copy of the image and applies the changes in order, so the caller's image stays
// as it was and a later change to the same field wins.
SetupImage withStored(SetupImage image, const std::vector<Stored>& changes) {
    for (const Stored& change : changes) {
        const ItemDef& item = *findItem(change.item);
        if (change.text != nullptr) {
            char* field = reinterpret_cast<char*>(image.bytes + item.offset);
            // Clears the whole field first, so nothing of a longer old text stays behind a shorter
            // new one: "KLMNOPQRST" over the full "ABCDEFGHIJK" must leave a NUL where the K was.
            std::memset(field, 0, item.size);
            // Copies without the NUL, which the clearing above has already put there. The text
            // must not be longer than the field.
            std::memcpy(field, change.text, std::strlen(change.text));
        } else {
            setItemValue(image, item, change.value);
        }
    }
    // Sealed after the last change, like the file the tool writes, or the byte comparison in
    // runRows would not match.
    sealSetup(image);
    return image;
}

// The demo setup with BBSNAME filling all 11 bytes of its field, no NUL
// after it, as a file written by another tool may hold it.
SetupImage withFullBbsName() {
    SetupImage image = demoSetup();
    // The count of 11 leaves out the literal's own NUL, so the text runs up to the last byte of
    // the field.
    std::memcpy(image.bytes + findItem("BBSNAME")->offset, "ABCDEFGHIJK", 11);
    sealSetup(image);
    return image;
}

// The members from `setup` on have defaults, so most rows end with `stored`. A row that sets
// `outIsPart` must also give `setup`, because the values are taken by position.
struct Row {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> files;  // beside SETUP.TW
    std::string input;                                       // on standard input
    std::string out;
    std::string err;
    int status;
    std::vector<Stored> stored;  // the fields changed; the file as it was when none
    // A function rather than an image, so the setup is built when the row runs.
    std::function<SetupImage()> setup = demoSetup;
    bool outIsPart = false;  // `out` is one line of a longer standard output
};

// Takes the rows one by one, each in its own directory, so no row depends on what another left
// behind. The expectations do not stop the loop: one run of the test reports every row that
// differs, named by its `what`.
void runRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        const SetupImage old = row.setup();
        writeHostText(dir.file("SETUP.TW"), bytesOf(old));
        // Written before the run because the arguments may name these files, as "@t.rsp" does.
        for (const auto& [name, bytes] : row.files) writeHostText(dir.file(name), bytes);
        ToolOptions options;
        options.directory = dir.path();
        options.input = row.input;
        const ToolRun run = runTwtune(row.arguments, options);
        if (row.outIsPart) {
            // Prints the whole output on failure, since a failed search alone would not show what
            // the tool said.
            EXPECT_NE(run.out.find(row.out), std::string::npos) << run.out;
        } else {
            EXPECT_EQ(run.out, row.out);
        }
        // A failed update run adds that it changed nothing; the reading
        // options only read.
        bool reading = false;
        // Searches all arguments, as the option need not come first: "--strict --export" is a
        // reading run too. A row with a reading option not listed here would wrongly be expected
        // to say that the setup file was left unchanged.
        for (const std::string& argument : row.arguments) {
            reading = reading || argument == "--export" || argument == "--diff" ||
                      argument == "--get" || argument == "--items" || argument == "--list";
        }
        // Rows leave the closing message out of `err`; it is added for a failed update or import,
        // which exit with 1.
        EXPECT_EQ(run.err, row.err + (row.status == 1 && !reading ? kLeftUnchanged : ""));
        EXPECT_EQ(run.status, row.status);
        // With no stored fields this demands the starting image byte for byte, so refused runs are
        // shown to write nothing different.
        EXPECT_TRUE(readHostFile(dir.file("SETUP.TW")) == bytesOf(withStored(old, row.stored)))
            << "the setup file is not as expected";
    }
}

// Builds the bytes of a UTF-16 file: the byte-order mark, then two bytes for each code unit.
// U+00DC becomes DC 00 in little-endian order and 00 DC in big-endian order.
std::string utf16(const std::u16string& text, bool littleEndian) {
    std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (const char16_t unit : text) {
        // The low byte is masked out before the cast, so it does not depend on how a wider value
        // is narrowed.
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        // Appends single characters, so the zero bytes of ASCII text are kept and do not end the
        // string.
        bytes += littleEndian ? low : high;
        bytes += littleEndian ? high : low;
    }
    return bytes;
}

// A text never fills its field: the NUL after it stays on every path.
TEST(Texts, NeverFillTheirField) {
    // BBSNAME has 11 bytes, room for 10 characters and a NUL. An import refuses 11 characters
    // outright, while "=" stores the first 10 of 12 and warns. The last two rows start from a
    // field without a NUL: "=" must restore it, and "+" finds no room and must leave even the
    // eleventh byte alone. An import keeps lower case, which a parameter does not.
    runRows({
        {"import of a text one too long",
         {"--import", "-"},
         {},
         R"({"BBSNAME": "ABCDEFGHIJK"})",
         kUpdating,
         "standard input: BBSNAME holds at most 10 characters, not 11\n",
         1,
         {}},
        {"import of a text that fits",
         {"--quiet", "--import", "-"},
         {},
         R"({"BBSNAME": "abcdefghij"})",
         "",
         "",
         0,
         {{"BBSNAME", "abcdefghij"}}},
        {"= over a field a text fills",
         {"=BBSName:klmnopqrstuv"},
         {},
         "",
         kUpdating + "*         BBSNAME: KLMNOPQRST\n" + kSaved,
         kBanner + "Warning: BBSNAME holds 10 characters, so only the first 10 of 12 were stored\n",
         0,
         {{"BBSNAME", "KLMNOPQRST"}},
         withFullBbsName},
        {"+ on a field a text fills",
         {"--quiet", "+BBSName:X"},
         {},
         "",
         "",
         "Warning: BBSNAME holds 10 characters and is full, so nothing was appended\n",
         0,
         {},
         withFullBbsName},
    });
}

// A response file that begins with a byte-order mark is read in its
// encoding and stored in code page 437; one without is stored as its bytes.
TEST(Texts, ResponseFilesAreReadInTheirEncoding) {
    // This line shows the file name in upper case, while the place of a failure, such as
    // "t.rsp:1", keeps it as typed.
    const std::string reading = "Reading response file T.RSP\n";
    const std::string closing = "Closing response file\n";
    runRows({
        {"UTF-8 with a mark",
         {"@t.rsp"},
         {{"t.rsp", "\xEF\xBB\xBF=BBSName:Caf\xC3\xA9\r\n"}},
         "",
         kUpdating + reading + "*         BBSNAME: CAF\x82\n" + closing + kSaved,
         kBanner,
         0,
         {{"BBSNAME", "CAF\x82"}}},
        {"UTF-16, little-endian, with a mark",
         {"--quiet", "@t.rsp"},
         {{"t.rsp", utf16(u"=RetryDelay:7\r\n=BBSName:\u00dcn\u00ef\r\n", true)}},
         "",
         "",
         "",
         0,
         {{"RETRYDELAY", nullptr, 7}, {"BBSNAME", "\x9AN\x8B"}}},
        {"UTF-16, big-endian, with a mark",
         {"--quiet", "@t.rsp"},
         {{"t.rsp", utf16(u"=BBSName:\u00e9\u00e8\n", false)}},
         "",
         "",
         "",
         0,
         {{"BBSNAME", "\x82\x8A"}}},
        {"characters code page 437 lacks",
         {"--quiet", "@t.rsp"},
         {{"t.rsp", utf16(u"=BBSName:A\u2014B\u65e5\u2014\n", true)}},
         "",
         "",
         "Warning: code page 437 has no \"\xE2\x80\x94\" (U+2014), \"\xE6\x97\xA5\" (U+65E5); "
         "BBSNAME was given \"?\" in their places\n",
         0,
         {{"BBSNAME", "A?B??"}}},
        {"characters code page 437 lacks, strict",
         {"--quiet", "--strict", "@t.rsp"},
         {{"t.rsp", "\xEF\xBB\xBF=BBSName:\xE2\x80\x9CQ\xE2\x80\x9D\n"}},
         "",
         "",
         "twtune: t.rsp:1: Refused by --strict: =BBSNAME:?Q?: code page 437 has no "
         "\"\xE2\x80\x9C\" (U+201C), \"\xE2\x80\x9D\" (U+201D); BBSNAME would be given \"?\" in "
         "their places\n",
         1,
         {}},
        {"code page 437 bytes without a mark",
         {"--quiet", "--strict", "@t.rsp"},
         {{"t.rsp", "=BBSName:CAF\x82\n"}},
         "",
         "",
         "",
         0,
         {{"BBSNAME", "CAF\x82"}}},
        {"standard input with a mark",
         {"--quiet", "@-"},
         {},
         utf16(u"=BBSName:\u00c9T\u00c9\n", true),
         "",
         "",
         0,
         {{"BBSNAME", "\x90T\x90"}}},
    });
}

// On POSIX a text is stored as the bytes typed, as DOS stored them; UTF-8
// beyond ASCII warns with what the mailer shows for it.  On Windows the
// command line is Unicode and is taken into code page 437.
TEST(Texts, TypedTextsWarnWhereTheMailerShowsThemOtherwise) {
    // On POSIX the bytes C3 A9 are stored as typed, and code page 437 shows them as two other
    // characters, which the warning spells out in UTF-8. Bytes that do not form valid UTF-8, such
    // as FF 82 C3, are taken as meant and pass even --strict. The last row runs on both hosts: "-"
    // only looks for its text and stores none of it, so there is nothing to warn about.
    runRows({
#ifdef _WIN32
        {"a character code page 437 has",
         {"--quiet", "--strict", "=BBSName:Caf\xC3\xA9"},
         {},
         "",
         "",
         "",
         0,
         {{"BBSNAME", "CAF\x82"}}},
        {"a character code page 437 lacks",
         {"--quiet", "=BBSName:A\xE2\x80\x94"},
         {},
         "",
         "",
         "Warning: code page 437 has no \"\xE2\x80\x94\" (U+2014); BBSNAME was given \"?\" in "
         "its place\n",
         0,
         {{"BBSNAME", "A?"}}},
        {"a character code page 437 lacks, strict",
         {"--quiet", "--strict", "=BBSName:\xE6\x97\xA5"},
         {},
         "",
         "",
         "Refused by --strict: =BBSNAME:?: code page 437 has no \"\xE6\x97\xA5\" (U+65E5); "
         "BBSNAME would be given \"?\" in its place\n",
         1,
         {}},
#else
        {"UTF-8 typed",
         {"=BBSName:Caf\xC3\xA9"},
         {},
         "",
         kUpdating + "*         BBSNAME: CAF\xC3\xA9\n" + kSaved,
         kBanner + "Warning: BBSNAME holds the UTF-8 bytes of \"CAF\xC3\xA9\", which the mailer "
                   "shows as \"CAF\xE2\x94\x9C\xE2\x8C\x90\"\n",
         0,
         {{"BBSNAME", "CAF\xC3\xA9"}}},
        {"UTF-8 typed, strict",
         {"--quiet", "--strict", "+BBSName:\xC3\xA9"},
         {},
         "",
         "",
         "Refused by --strict: +BBSNAME:\xC3\xA9: BBSNAME would hold the UTF-8 bytes of "
         "\"\xC3\xA9\", which the mailer shows as \"\xE2\x94\x9C\xE2\x8C\x90\"\n",
         1,
         {}},
        {"bytes that are not UTF-8",
         {"--quiet", "--strict", "=BBSName:\xFF\x82\xC3"},
         {},
         "",
         "",
         "",
         0,
         {{"BBSNAME", "\xFF\x82\xC3"}}},
        {"UTF-8 in a response file without a mark",
         {"--quiet", "@t.rsp"},
         {{"t.rsp", "=LogFile:\xC3\xA9t\xC3\xA9\n"}},
         "",
         "",
         "Warning: LOGFILE holds the UTF-8 bytes of \"\xC3\xA9T\xC3\xA9\", which the mailer shows "
         "as \"\xE2\x94\x9C\xE2\x8C\x90T\xE2\x94\x9C\xE2\x8C\x90\"\n",
         0,
         {{"LOGFILE", "\xC3\xA9T\xC3\xA9"}}},
#endif
        {"\"-\" cuts out what the field holds, however it reads",
         {"--quiet", "--strict", "-Prefix:T\xC3\xA9"},
         {},
         "",
         "",
         "",
         0,
         {}},
    });
}

// =NUMBER without a colon stores 0 as =NUMBER: does, and says so.
TEST(Numbers, WithoutAColonWarnAsWithAnEmptyValue) {
    // The first row takes RETRYDELAY to 0, which a script may not have meant, hence the warning
    // and the refusal under --strict. "+" and "-" without an amount leave the value as it is, so
    // the last row passes --strict and expects the file unchanged.
    runRows({
        {"=RetryDelay",
         {"=RetryDelay"},
         {},
         "",
         kUpdating + "*      RETRYDELAY: 0\n" + kSaved,
         kBanner + "Warning: no number after the name counts as 0; RETRYDELAY is now 0\n",
         0,
         {{"RETRYDELAY", nullptr, 0}}},
        {"=RetryDelay, strict",
         {"--quiet", "--strict", "=RetryDelay"},
         {},
         "",
         "",
         "Refused by --strict: =RETRYDELAY: no number after the name counts as 0; RETRYDELAY "
         "would be 0\n",
         1,
         {}},
        {"+ and - change nothing",
         {"--quiet", "--strict", "+RetryDelay", "-RetryDelay"},
         {},
         "",
         "",
         "",
         0,
         {}},
    });
}

// --import takes only a JSON text that RFC 8259 and the schema allow, and
// refuses anything else before storing a value.
TEST(StrictJson, RefusesAnyOtherDocumentBeforeStoring) {
    // Makes the row for a document that must fail: exit status 1, nothing on standard output and
    // no field stored. `reason` is only the tool's own message; runRows adds the closing line
    // about the unchanged files.
    const auto refused = [](const char* what, std::string document, const std::string& reason) {
        // Moves the document into the row, which keeps a NUL inside it; passing it on as a C
        // string would cut it there.
        return Row{what, {"--quiet", "--import", "-"}, {}, std::move(document), "", reason, 1, {}};
    };
    // The length of 22 is given because the string would otherwise end at the NUL: 17 characters
    // of JSON, the NUL as column 18, and "junk". Keys are compared without regard to case, as item
    // names are, so "RetryDelay" and "retrydelay" count as the same key given twice. The last row
    // marks the other side of the rule: -0 and 2.0 are whole numbers in JSON terms and are stored
    // as 0 and 2.
    runRows({
        refused("input after a NUL", std::string("{\"RetryDelay\": 5}\0junk", 22),
                "standard input: not JSON: a NUL byte at line 1, column 18\n"),
        refused("a second document", "{\"RetryDelay\": 5} {}",
                "standard input: not JSON: parse error at line 1, column 19: syntax error while "
                "parsing value "
                "- unexpected '{'; expected end of input\n"),
        refused(
            "a key given twice", R"({"RetryDelay": "x", "RetryDelay": 6})",
            "standard input: the key \"RetryDelay\" is given twice (\"RetryDelay\" before it)\n"),
        refused(
            "a key given twice in another case", R"({"RetryDelay": 1, "retrydelay": 2})",
            "standard input: the key \"retrydelay\" is given twice (\"RetryDelay\" before it)\n"),
        refused("a comment", "{\"RetryDelay\": 1 /* one */}",
                "standard input: not JSON: parse error at line 1, column 18: syntax error while "
                "parsing object "
                "- invalid literal; expected '}'\n"),
        refused("a number beyond any", R"({"RetryDelay": 1e999})",
                "standard input: not JSON: number overflow parsing '1e999'\n"),
        {"-0 is 0",
         {"--quiet", "--import", "-"},
         {},
         R"({"RetryDelay": -0, "ModemPort": 2.0})",
         "",
         "",
         0,
         {{"RETRYDELAY", nullptr, 0}, {"MODEMPORT", nullptr, 2}}},
    });
}

// Every message shows the password masked, as listings do, unless
// --with-secrets asks for it: refusals, warnings and failures alike.
TEST(Secrets, AreMaskedInEveryMessage) {
    // 27 characters, longer than the 20 that SLAVEPWD holds, so storing it always gives a message
    // in which the password could appear.
    const std::string secret = "TOPSECRETTOPSECRETTOPSECRET";
    // The lengths decide which message a row gets. "=SlavePwd:" and three secrets make 10 + 81 =
    // 91 characters. An argument is cut to 80, which leaves 70 of the password; a response-file
    // line is split at 79, which leaves 69. The 12 characters after the split are read as a
    // parameter of their own, and since they continue the password they are masked whole. For a
    // character the code page lacks, the message gives only a count, and the broken-off document
    // is reported by position without quoting its text.
    runRows({
        {"a strict refusal",
         {"--strict", "=SlavePwd:" + secret},
         {},
         "",
         kUpdating,
         kBanner + "Refused by --strict: =SLAVEPWD:********: SLAVEPWD holds 20 characters, so "
                   "only the first 20 of 27 would be stored\n",
         1,
         {}},
        {"a strict refusal with --json",
         {"--json", "--strict", "=SlavePwd:" + secret},
         {},
         "",
         "",
         "Refused by --strict: =SLAVEPWD:********: SLAVEPWD holds 20 characters, so only the "
         "first 20 of 27 would be stored\n",
         1,
         {}},
        {"a strict refusal with --with-secrets",
         {"--json", "--with-secrets", "--strict", "=SlavePwd:" + secret},
         {},
         "",
         "",
         "Refused by --strict: =SLAVEPWD:" + secret +
             ": SLAVEPWD holds 20 characters, so only the first 20 of 27 would be stored\n",
         1,
         {}},
        {"an argument cut",
         {"--quiet", "=SlavePwd:" + secret + secret + secret},
         {},
         "",
         "",
         "Warning: an argument is longer than 80 characters and was cut to its first 80: "
         "=SlavePwd:********\n"
         "Warning: SLAVEPWD holds 20 characters, so only the first 20 of 70 were stored\n",
         0,
         {{"SLAVEPWD", "TOPSECRETTOPSECRETTO"}}},
        {"the rest of an over-long line",
         {"--quiet", "@t.rsp"},
         {{"t.rsp", "=SlavePwd:" + secret + secret + secret + "\n"}},
         "",
         "Invalid parameter: ********\a\n",
         "Warning: SLAVEPWD holds 20 characters, so only the first 20 of 69 were stored\n"
         "Warning: t.rsp:1: the line is longer than 79 characters, and what follows its first 79 "
         "is read as a parameter of its own\n"
         "twtune: t.rsp:1: Invalid parameter: ********\n",
         1,
         {}},
        {"a line without its prefix",
         {"--quiet", "@t.rsp"},
         {{"t.rsp", "SlavePwd:" + secret + "\n"}},
         "",
         "Invalid parameter: SLAVEPWD:********\a\n",
         "twtune: t.rsp:1: Invalid parameter: SLAVEPWD:********\n",
         1,
         {}},
        {"a character code page 437 lacks",
         {"--quiet", "@t.rsp"},
         {{"t.rsp", "\xEF\xBB\xBF=SlavePwd:\xE2\x80\x94x\n"}},
         "",
         "",
         "Warning: SLAVEPWD was given \"?\" for 1 character that code page 437 lacks\n",
         0,
         {{"SLAVEPWD", "?X"}}},
#ifndef _WIN32
        {"UTF-8 typed",
         {"--quiet", "=SlavePwd:\xC3\xA9t\xC3\xA9"},
         {},
         "",
         "",
         "Warning: SLAVEPWD holds the UTF-8 bytes of its text, which the mailer shows otherwise\n",
         0,
         {{"SLAVEPWD", "\xC3\xA9T\xC3\xA9"}}},
#endif
        {"a document that breaks off in the password",
         {"--quiet", "--import", "-"},
         {},
         "{\"SLAVEPWD\": \"" + secret,
         "",
         "standard input: not JSON: parse error at line 1, column 42: syntax error while parsing "
         "value - "
         "invalid string: missing closing quote\n",
         1,
         {}},
    });
}

// A setup copied to another node: --import of a document exported without
// --with-secrets leaves the target's password as it is and says so; the
// text --export names each item it could write as a comment only.
TEST(Copies, BetweenNodesTellWhatTheyLeaveOut) {
    // Gives a setup that parameters cannot reproduce, because they upper-case their text.
    const auto lowerCaseLogFile = [] {
        SetupImage image = demoSetup();
        // Nine characters and their NUL; the NUL ends the text before the rest of the longer path
        // that the demo setup holds there.
        std::memcpy(image.bytes + findItem("LOGFILE")->offset, "c:\\tw.log", 10);
        sealSetup(image);
        return image;
    };
    // A mask in the document skips only the password: RETRYDELAY is still set to 9. Under --strict
    // the whole document is refused, so the 9 is not stored either. In an export the same split
    // holds: a text that parameters cannot set becomes a comment with a warning and status 0, and
    // under --strict a refusal with nothing on standard output. The first export row compares one
    // line only, as the rest of the listing is not its subject.
    runRows({
        {"the password's mask",
         {"--quiet", "--import", "-"},
         {},
         R"({"SLAVEPWD": "********", "RETRYDELAY": 9})",
         "",
         "Warning: SLAVEPWD holds the mask \"********\" of a listing, not a password; the "
         "password was left as it is\n",
         0,
         {{"RETRYDELAY", nullptr, 9}}},
        {"the password's mask, strict",
         {"--quiet", "--strict", "--import", "-"},
         {},
         R"({"SLAVEPWD": "********", "RETRYDELAY": 9})",
         "",
         "standard input: SLAVEPWD holds the mask \"********\" of a listing, not the password; "
         "export with "
         "--with-secrets\n",
         1,
         {}},
        {"an export with a text no parameter sets",
         {"--export"},
         {},
         "",
         "; LOGFILE not written: lower-case letters, which parameters upper-case\n",
         "Warning: LOGFILE is written as a comment only: lower-case letters, which parameters "
         "upper-case\n",
         0,
         {},
         lowerCaseLogFile,
         true},
        {"a strict export with a text no parameter sets",
         {"--strict", "--export"},
         {},
         "",
         "",
         "Refused by --strict: LOGFILE can be written as a comment only: lower-case letters, "
         "which parameters upper-case\n",
         1,
         {},
         lowerCaseLogFile},
        {"a strict export of a text that fills its field",
         {"--strict", "--export"},
         {},
         "",
         "",
         "Refused by --strict: BBSNAME can be written as a comment only: it fills its field, a "
         "byte more than a parameter sets\n",
         1,
         {},
         withFullBbsName},
    });
}

}  // namespace
}  // namespace tw

// Options of the built tool of any host: output, exit status, and the files
// left exactly as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "setup_builder.h"

namespace tw {
namespace {

// The demo listing as it comes all at once, without the prompts between pages.
std::string listingWithoutPrompts() {
    // The prompt has to match the golden text to the letter. If its wording changed in one place
    // only, the prompts would stay in and the comparison with --list would fail.
    std::string listing = golden("demo_listing.txt");
    const std::string prompt = "Press <Enter> to see more, any other key to exit...\n";
    // Each turn removes one prompt and searches again from the start, so the loop ends when none
    // is left.
    for (std::size_t at; (at = listing.find(prompt)) != std::string::npos;)
        listing.erase(at, prompt.size());
    return listing;
}

// A directory with the demo setup in TW\SETUP.TW, which TW names.
class OptionsTest : public ::testing::Test {
  protected:
    // This runs anew before each test, so a test may update or remove the setup file without
    // affecting the others.
    void SetUp() override {
        std::filesystem::create_directory(dir_.file("TW"));
        writeHostText(dir_.file("TW/SETUP.TW"), bytesOf(demoSetup()));
    }

    // The run starts in the directory above TW, so names such as tw/setup.tw are relative to it.
    // TW is given in lower case while the directory is in upper case, so each run that relies on
    // it also needs the lookup to ignore case. Such a file is shown as TW\SETUP.TW, while one
    // named by an argument keeps its own slashes.
    ToolRun run(const std::vector<std::string>& arguments) {
        ToolOptions options;
        options.directory = dir_.path();
        options.environment = {{"TW", "tw"}};
        return runTwtune(arguments, options);
    }

    // Runs the tool and expects its output, no banner, and no file changed.
    void expectRun(const std::vector<std::string>& arguments, const std::string& out, int status,
                   const std::string& err = "") {
        SCOPED_TRACE(arguments.empty() ? "" : arguments[0]);
        // The comparison covers TW, where the setup file and its backup lie, not the directory
        // above it.
        const auto before = directoryContents(dir_.file("TW"));
        const ToolRun result = run(arguments);
        EXPECT_EQ(result.out, out);
        EXPECT_EQ(result.err, err);
        EXPECT_EQ(result.status, status);
        EXPECT_EQ(directoryContents(dir_.file("TW")), before);
    }

    TempDir dir_;
};

TEST_F(OptionsTest, HelpInEveryFormLooksForNoFile) {
    const ToolRun help = run({"--help"});
    // rfind from position 0 can match only at the very start, so this checks how the text begins
    // and leaves the list of options free to change.
    EXPECT_EQ(help.out.rfind(kUsage + "Options, in the place of the parameters", 0), 0u);
    for (const char* form : {"-h", "-?", "/?", "--HELP"}) expectRun({form}, help.out, 0);
    // Without a setup file, a run that looked for one would fail, so the same help with status 0
    // shows that none is sought.
    std::filesystem::remove(dir_.file("TW/SETUP.TW"));
    expectRun({"--help"}, help.out, 0);
}

TEST_F(OptionsTest, VersionFollowsTheBanner) {
    // The banner goes to standard error here, where expectRun would expect nothing by default, so
    // the result is checked by hand.
    const ToolRun result = run({"--version"});
    EXPECT_EQ(result.err, kBanner);
    EXPECT_EQ(result.out, "twtune " TWTUNE_VERSION "\n");
    EXPECT_EQ(result.status, 0);
}

TEST_F(OptionsTest, ReadingOptions) {
    expectRun({"--list"}, listingWithoutPrompts(), 0);
    // Values come one to a line in the order asked for, whatever the case of the names, and the
    // password is masked.
    expectRun({"--get", "LogFile", "RETRYDELAY", "limited_answer", "SlavePwd"},
              "C:\\TW\\TW.LOG\n30\nOff\n********\n", 0);
    expectRun({"tw/setup.tw", "--get", "prefix"}, "ATDT\n", 0);
    expectRun({"--check"}, "Setup file TW\\SETUP.TW is sound\n", 0);
    // A file compared with itself gives the heading alone and status 0. Both names are shown with
    // the slashes they were given.
    expectRun({"tw/setup.tw", "--diff", "TW/SETUP.TW"},
              "; Changes that make the items of TW/SETUP.TW equal to those of TW/SETUP.TW\n", 0);
    expectRun({"--dry-run", "=RetryDelay:5", "-LOGFATAL"},
              "Reading file TW\\SETUP.TW\nUpdating item(s)...\n*      RETRYDELAY: 5\n"
              "*        LOGFATAL: Off\nDry run: 2 items would change; nothing was written\n",
              0);
    // The count is of items whose value ends up different, not of parameters: setting 30 where 30
    // is stored and then subtracting 0 leaves nothing to change.
    expectRun({"--dry-run", "=RetryDelay:30", "-RetryDelay:0"},
              "Reading file TW\\SETUP.TW\nUpdating item(s)...\n*      RETRYDELAY: 30\n"
              "*      RETRYDELAY: 30\nDry run: no item would change; nothing was written\n",
              0);
}

// Modifiers may stand anywhere among the words before the parameters, and an
// option's one value may follow it after "=".
TEST_F(OptionsTest, ModifiersAmongOptionsAndValuesAfterEquals) {
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
    } cases[] = {
        {{"--get", "--json", "RetryDelay"}, "{\n  \"RETRYDELAY\": 30\n}\n"},
        {{"--get=RetryDelay"}, "30\n"},
        {{"--GET=retrydelay", "prefix"}, "30\nATDT\n"},
        {{"--items=RetryDelay"}, "RETRYDELAY: variable item, 1 byte at offset 1059, 0 to 255\n"},
        {{"--diff=tw/setup.tw"},
         "; Changes that make the items of TW\\SETUP.TW equal to those of TW/SETUP.TW\n"},
        {{"--dry-run", "--quiet", "=RetryDelay:5"}, ""},
        {{"--dry-run", "--json", "--quiet", "--import=tw/values.json"}, ""},
    };
    // Written before any case runs, so it is already part of the state that expectRun compares.
    writeHostText(dir_.file("TW/values.json"), "{\"RetryDelay\": 5}");
    for (const Case& test : cases) {
        // The import case is known by its last argument, which has to stay the same as in the
        // table. Its JSON report is only searched for the new value, so its `out` is not used.
        if (test.arguments.back() == "--import=tw/values.json") {
            const ToolRun imported = run(test.arguments);
            EXPECT_EQ(imported.status, 0) << imported.err;
            EXPECT_NE(imported.out.find("\"after\": 5"), std::string::npos) << imported.out;
            continue;
        }
        expectRun(test.arguments, test.out, 0);
    }
}

TEST_F(OptionsTest, DiffWithTheBackupShowsWhatTheLastRunChanged) {
    // Only the prefix ends up different: LOGFATAL goes off and on again, and RETRYDELAY is set to
    // the 30 it already had. The backup keeps the state before this run, so the comparison below
    // should name PREFIX alone.
    ASSERT_EQ(run({"=Prefix:ATDP", "-LogFatal", "+LogFatal", "=RetryDelay:30"}).status, 0);
    // Differences are told by exit status 2, as diff(1) tells them.
    expectRun({"tw/setup.bak", "--diff", "tw\\setup.tw"},
              "; Changes that make the items of TW/SETUP.BAK equal to those of TW\\SETUP.TW\n"
              "=PREFIX:ATDP\n",
              2);
}

TEST_F(OptionsTest, MistakesFailWithOneLine) {
    // The file has the right length, so it passes that check and is refused for its signature.
    writeHostText(dir_.file("TW/BROKEN.TW"), std::string(kSetupSize, 'x'));
    // A sound setup file under the backup's own name lets the run get past reading, to the point
    // where its backup would be the file itself.
    writeHostText(dir_.file("TW/SETUP.BAK"), bytesOf(demoSetup()));
    // Options that read keep standard output for data: their failures go to
    // standard error, without the bell.
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
        std::string err = "";
    } cases[] = {
        {{"--get"}, "", "Option --get needs at least one item name\n"},
        {{"--get", "LOGFILE", "nosuch"}, "", "Unknown item specified: NOSUCH\n"},
        {{"--diff"}, "", "Option --diff needs the name of the other setup file\n"},
        {{"--diff", "a", "b"}, "", "Surplus argument for --diff: b\n"},
        {{"--export", "tw/setup.tw"}, "", "Surplus argument for --export: tw/setup.tw\n"},
        {{"=RETRYDELAY:1", "--check"}, "Option --check can't be mixed with parameters\a\n"},
        {{"--check", "--list"}, "", "Options can't be combined: --check --list\n"},
        {{"--diff", "nosuch.tw"}, "", "Can't locate setup file NOSUCH.TW\n"},
        {{"tw/broken.tw", "--check"}, "", "Invalid setup file signature\n"},
        {{"--items", "nosuch"}, "", "Unknown item specified: NOSUCH\n"},
        {{"--get", "RetryDelya"},
         "",
         "Unknown item specified: RETRYDELYA\ntwtune: did you mean RETRYDELAY?\n"},
        {{"--list=all"}, "", "Option --list takes no value\n"},
        // Said before the option that follows is known.
        {{"--json=yes", "--list"}, "Option --json takes no value\a\n"},
        {{"--dry-run=x"}, "Option --dry-run takes no value\a\n"},
        {{"--get=RetryDelay", "--list"}, "", "Options can't be combined: --get --list\n"},
        {{"--json", "--help"},
         "",
         "Option --json goes with an option that reads or an update run, not with --help\n"},
        {{"--export", "--with-secrets"}, "", "Option --with-secrets goes with --json\n"},
        {{"--get", "clock", "--strict"},
         "",
         "Option --strict goes with an update run or --dry-run, not with --get\n"},
        {{"--import"}, "Option --import needs the name of a JSON file, or -\a\n"},
        {{"tw/setup.bak", "--dry-run"},
         "Reading file TW/SETUP.BAK\nUpdating item(s)...\n"
         "Can't keep a backup of TW/SETUP.BAK in itself (TW/SETUP.BAK)\a\n"},
        {{"--dry-run", "=RETRYDELAY:1", "=foo"},
         "Reading file TW\\SETUP.TW\nUpdating item(s)...\n*      RETRYDELAY: 1\n"
         "Unknown item specified: =FOO\a\n"},
    };
    // Every mistake ends with status 1 and leaves TW as it was, the failed dry runs included.
    for (const Case& test : cases) expectRun(test.arguments, test.out, 1, test.err);
    // An unknown --word is still an unknown item of an update run.
    const ToolRun unknown = run({"--nosuch"});
    // The closing line names the file as it was found through TW, so kLeftUnchanged, which says
    // SETUP.TW alone, does not fit here.
    EXPECT_EQ(unknown.err,
              kBanner + "twtune: setup file TW\\SETUP.TW and its backup were left unchanged\n");
    EXPECT_EQ(
        unknown.out,
        "Reading file TW\\SETUP.TW\nUpdating item(s)...\nUnknown item specified: --NOSUCH\a\n");
    EXPECT_EQ(unknown.status, 1);
}

TEST_F(OptionsTest, ExportAppliedElsewhereGivesEqualItems) {
    const ToolRun exported = run({"--export"});
    ASSERT_EQ(exported.status, 0);
    EXPECT_EQ(
        exported.out.rfind("; Items of the setup file TW\\SETUP.TW\n=LOGFILE:C:\\TW\\TW.LOG\n", 0),
        0u);
    // The export goes beside TW, because @export.rsp is looked up from the directory of the run.
    // Its heading starts with a semicolon, and the update has to succeed with that line in place.
    writeHostText(dir_.file("EXPORT.RSP"), exported.out);
    // The other file starts from the builder's own values rather than the demo's, so the items can
    // agree only if the export carried them over.
    writeHostText(dir_.file("TW/OTHER.TW"), bytesOf(SetupBuilder().patternUnnamedBytes().sealed()));
    ASSERT_EQ(run({"tw/other.tw", "@export.rsp"}).status, 0);
    // The password is never written; everything else is now the same.
    expectRun({"tw/other.tw", "--diff", "tw/setup.tw"},
              "; Changes that make the items of TW/OTHER.TW equal to those of TW/SETUP.TW\n"
              "; SLAVEPWD is set; passwords are never written\n",
              2);
}

}  // namespace
}  // namespace tw

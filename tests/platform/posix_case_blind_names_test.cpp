/*
 * Checks how CaseBlindNames turns DOS paths into host paths when entries may be spelled in another
 * case, using directories held in a map. resolve gives the host spelling of a path, while settle
 * takes a typed name and either accepts it or lists the entries it could mean. A spelling accepted
 * by settle changes what later resolve calls on the same object give, so the order of calls within
 * a test matters.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "platform/posix/case_blind_names.h"

namespace tw {
namespace {

// Directories by path ("." for the current one), each with its entries.
class FakeDirectories final : public DirectoryEntries {
  public:
    // Keys other than "." keep their final slash, as in "tw/" and "/", because exists looks them
    // up that way.
    std::map<std::string, std::set<std::string>> entries;
    // Counts visitNames calls, so a test can show that none was needed.
    int listings = 0;

    bool exists(const char* path) override {
        const std::string text = path;
        const std::size_t slash = text.rfind('/');
        const std::string directory = slash == std::string::npos ? "." : text.substr(0, slash + 1);
        const auto found = entries.find(directory);
        // Case counts here. Without a slash, npos + 1 wraps to 0 and the whole text is the name.
        return found != entries.end() && found->second.contains(text.substr(slash + 1));
    }
    void visitNames(const char* directory, EntryVisitor visit) override {
        ++listings;
        // The set gives names in byte order. An unknown directory is added empty by the lookup and
        // lists nothing.
        for (const std::string& name : entries[directory]) {
            if (visit(name.c_str())) return;
        }
    }
};

class CaseBlindNamesTest : public ::testing::Test {
  protected:
    std::string resolved(const char* dosPath) {
        NameBuffer out;
        return names.resolve(dosPath, out) ? std::string(out) : "(none)";
    }

    FakeDirectories directories;
    CaseBlindNames names{directories};
};

TEST_F(CaseBlindNamesTest, EachComponentTakesTheSpellingOfAnEntryThatAnswersToIt) {
    directories.entries = {
        {".", {"tw", "SETUP.TW", "setup.tw"}}, {"tw/", {"Setup.Tw", "NODE.TW"}}, {"/", {"etc"}}};
    // Nothing in "." answers to "C:", so it stays as written; "C:/" has no entries either, so TW
    // below it is not turned into tw.
    const std::pair<const char*, const char*> cases[] = {
        {"SETUP.TW", "SETUP.TW"},               // exactly so, without a listing
        {"TW\\SETUP.TW", "tw/Setup.Tw"},        // the only one, however spelled
        {"TW/NODE.TW", "tw/NODE.TW"},           // "/" separates too
        {"TW\\NEW.TW", "tw/NEW.TW"},            // none yet: as written
        {"\\ETC\\.\\..", "/etc/./.."},          // the root; dot names as they are
        {"C:\\TW\\SETUP.TW", "C:/TW/SETUP.TW"}  // a drive is an ordinary name
    };
    for (const auto& [dosPath, host] : cases) EXPECT_EQ(resolved(dosPath), host) << dosPath;
    EXPECT_EQ(resolved(""), "(none)");
}

TEST_F(CaseBlindNamesTest, ATypedNameChoosesAmongEntriesThatDifferOnlyInCase) {
    directories.entries = {{".", {"SETUP.TW", "Setup.tw", "setup.tw", "OTHER.TW"}}};
    char candidates[64] = "";
    EXPECT_TRUE(names.settle("OTHER.TW", candidates, sizeof candidates));
    EXPECT_EQ(resolved("SETUP.TW"), "SETUP.TW");
    // From here the settled spelling wins even over an entry that matches the request exactly.
    EXPECT_TRUE(names.settle("setup.tw", candidates, sizeof candidates));
    EXPECT_EQ(resolved("SETUP.TW"), "setup.tw") << "the name chosen, however spelled";
    EXPECT_EQ(resolved("OTHER.TW"), "OTHER.TW");

    // No entry is spelled just so and three differ only in case, so no choice is made.
    EXPECT_FALSE(names.settle("SeTuP.tw", candidates, sizeof candidates));
    EXPECT_STREQ(candidates, "SETUP.TW, Setup.tw, setup.tw") << "in byte order";
    char small[16] = "";
    // "SETUP.TW, Setup.tw" needs 18 characters and the buffer holds 15 besides the NUL, so the
    // second name is dropped whole.
    EXPECT_FALSE(names.settle("SeTuP.tw", small, sizeof small));
    EXPECT_STREQ(small, "SETUP.TW...") << "cut where the room ends";
}

TEST_F(CaseBlindNamesTest, AComponentTypedAsShownThatNamesAnEntryNeedsNoListing) {
    directories.entries = {{".", {"SETUP.TW", "setup.tw"}}};
    char candidates[64] = "";
    EXPECT_TRUE(names.settle("SETUP.TW", candidates, sizeof candidates));
    // Checked before resolve runs, so the count covers settle alone.
    EXPECT_EQ(directories.listings, 0);
    EXPECT_EQ(resolved("SETUP.TW"), "SETUP.TW");
}

}  // namespace
}  // namespace tw

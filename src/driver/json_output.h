// The JSON documents that scripts read in place of the text (--json), as
// described by the schema shipped with the tool (share/twtune).  Texts are
// given as UTF-8, their bytes 0x80 to 0xFF as code page 437 characters;
// numbers as numbers, flags as true or false.  The password is masked as the
// listing masks it unless `withSecrets`.  Each document ends with a newline.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "items/item_table.h"
#include "items/item_values.h"
#include "params/apply_parameter.h"
#include "setup/setup_image.h"

namespace tw {

// {"NAME": value, ...} for the items given, in that order (--get).
std::string itemValuesJson(const SetupImage& image, const std::vector<const ItemDef*>& items,
                           bool withSecrets);
// The same for every item (--export); what --import reads.
std::string exportJson(const SetupImage& image, bool withSecrets);
// [{"name", "kind", "value"}, ...] for every item (--list).
std::string listingJson(const SetupImage& image, bool withSecrets);
// What each item given is (--items).
std::string itemFactsJson(const std::vector<const ItemDef*>& items);
// A file as a document names it: its path as messages show it ("file") and
// as the host names it ("file_path"), which is null where the host has no
// name for it.
struct NamedFile {
    const char* shown;
    const char* host;
};

// The items whose values differ, with this file's value and the other's
// (--diff); `differ` tells whether there are any.
std::string diffJson(const SetupImage& image, NamedFile file, const SetupImage& other,
                     NamedFile otherFile, bool withSecrets, bool& differ);
// The verdict of --check: sound, or the failure's message as its reason.
std::string checkJson(NamedFile file, const char* failure);

// The files of an update run: the setup file and its backup, each as shown
// and as the host names it; the backup's are nullptr where none was made or
// would be.
struct SummaryFiles {
    const char* path;
    const char* pathHost;
    const char* backup;
    const char* backupHost;
};

// What an update run or dry run did, gathered from the outcome of each
// parameter: each item changed with its value before and after, and the
// warnings.
class UpdateSummary {
  public:
    UpdateSummary();
    ~UpdateSummary();
    UpdateSummary(const UpdateSummary&) = delete;
    UpdateSummary& operator=(const UpdateSummary&) = delete;

    void record(const ParameterOutcome& outcome);
    // The document: `wouldChange` is the number of items a dry run would
    // change, or -1 for a run that is not one; `written` whether the setup
    // file was written.
    std::string document(const SetupImage& image, const SummaryFiles& files, long wouldChange,
                         bool written, bool withSecrets) const;

  private:
    struct Before {
        bool known = false;
        ItemValue value;
    };
    std::unique_ptr<Before[]> before_;  // one for each item of the table
    struct Warning {
        const ItemDef* item;
        std::string text;
    };
    std::vector<Warning> warnings_;
};

}  // namespace tw

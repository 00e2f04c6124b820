// DOS names on a file system that spells names exactly: a DOS program finds
// SETUP.TW whether the directory holds SETUP.TW, setup.tw or Setup.Tw.  How a
// DOS path text becomes a host path there, and how a name as the user typed it
// settles which of several entries that differ only in case it means.  The
// host gives only what its directories hold (DirectoryEntries).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/roles/host_path.h"

namespace tw {

using NameBuffer = HostPath::Buffer;

// Called with the name of each entry of a directory; true ends the listing.
class EntryVisitor {
  public:
    template <class Visit>
    explicit EntryVisitor(Visit& visit)
        : context_(&visit), call_([](void* context, const char* name) {
              return (*static_cast<Visit*>(context))(name);
          }) {}
    bool operator()(const char* name) const { return call_(context_, name); }

  private:
    void* context_;
    bool (*call_)(void* context, const char* name);
};

// What the directories of the host hold.
class DirectoryEntries {
  public:
    virtual ~DirectoryEntries() = default;
    // Whether `path` names a directory entry as it is spelled; a symbolic
    // link counts itself, whatever it leads to.
    virtual bool exists(const char* path) = 0;
    // Calls `visit` with each entry of `directory` until it returns true.  A
    // directory that cannot be read has no entries.
    virtual void visitNames(const char* directory, EntryVisitor visit) = 0;
};

class CaseBlindNames {
  public:
    explicit CaseBlindNames(DirectoryEntries& entries) : entries_(entries) {}

    // Turns a DOS path text into a host path.  "\" and "/" both separate
    // components; a leading separator means the root, otherwise the current
    // directory.  Empty components are skipped, "." and ".." kept as they
    // are.  Each other component takes the name of the entry that settle
    // chose for it, else of the directory entry that matches it exactly, else
    // of the first entry that matches it without regard to ASCII case, else
    // stays as written (so a name about to be created keeps the spelling it
    // was given).  A drive prefix such as "C:" is an ordinary name.  False
    // for an empty path or one too long for `out`.
    bool resolve(const char* dosPath, NameBuffer& out);

    // Settles which entries a path as the user typed it (before it was put in
    // upper case) means, where a component matches several directory entries
    // without regard to case: the one spelled exactly as typed, which resolve
    // then gives for that component however it is spelled, for the rest of
    // the run.  False when none of several is spelled so; their names are
    // then listed in `candidates` (`room` bytes, ", " between names, in byte
    // order).
    bool settle(const char* typedPath, char* candidates, std::size_t room);

  private:
    struct Matches;
    bool matchChosen(NameBuffer& out, std::size_t start) const;
    Matches matchEntries(NameBuffer& out, std::size_t start);
    void listMatches(const NameBuffer& out, std::size_t start, char* list, std::size_t room);
    bool appendComponent(NameBuffer& out, std::size_t& length, const char* name, std::size_t size);
    // Whether an entry is spelled exactly as `path`; the last path found is
    // remembered, since a name is settled and then resolved.
    bool existsAsSpelled(const char* path);

    // Beyond so many choices, a choice is refused, not guessed.
    static constexpr std::size_t kMaxChosen = 8;

    DirectoryEntries& entries_;
    // The entries chosen among several that differ only in case, by their
    // whole host paths.
    std::vector<std::string> chosen_;
    NameBuffer lastFound_ = {};
};

}  // namespace tw

// Shared pieces of the end-to-end tests of every host: the tool's fixed texts,
// its runs, and what a directory holds before and after one.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "run_tool.h"
#include "setup/setup_image.h"

namespace tw {

inline const std::string kBanner =
    "Batch setup utility for Tidewell v2.0x mailer, v1.00, Oct 30 1991\n"
    "Written by the twtune developers, carried over from DOS to today's hosts.\n"
    "Free software under the MIT license; it comes with no warranty.\n"
    "\n";

inline const std::string kUsage =
    "Usage: TWTUNE [setup_file] <parameters>\n"
    "     setup_file - explicit setup file specification, if omitted, the one found\n"
    "                  in the directory pointed by the TW environment variable will\n"
    "                  be used. If TW variable does not exist, the setup file is \n"
    "                  expected to be available in the current directory. \n"
    "     parameters - the list of parameters separated by blanks. If parameter\n"
    "                  contains a blank field by itself, the complete parameter\n"
    "                  specification should be surrounded by the double quotas.\n"
    "\n"
    "Every parameter has to be prefixed by the control character (@, =, + or -),\n"
    "and may be followed by the setup item value preceded by a semicolon.\n"
    "\n"
    "The '@' prefix precedes response file with other parameters specified. The '='\n"
    "prefix sets the setup item to the given value. The '+' prefix appends string\n"
    "items, sets to 'On' flag items and increments value for the variable items.\n"
    "The '-' prefix removes substring off the string items, sets to 'Off' the flag\n"
    "items and decrements variable items. Example:\n"
    "TWTUNE =LogFile:c:\\tw.log +Limited_Answer =RetryDelay:10\n"
    "\n";

inline const std::string kUsagePrompt =
    "Press <Enter> to see parameters, any other key to exit...\n";

// The line after a failed update run of SETUP.TW, on standard error.
inline const std::string kLeftUnchanged =
    "twtune: setup file SETUP.TW and its backup were left unchanged\n";

inline std::string bytesOf(const SetupImage& image) {
    return std::string(reinterpret_cast<const char*>(image.bytes), kSetupSize);
}

inline ToolRun runTwtune(const std::vector<std::string>& arguments, const ToolOptions& options) {
    return runTool(TWTUNE_BINARY, arguments, options);
}

inline std::string golden(const std::string& name) {
    return readHostFile(std::string(TWTUNE_GOLDEN_DIR) + "/" + name);
}

// The text with its ASCII letters in upper case, as the tool shows names.
inline std::string upperCase(std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return text;
}

inline std::ptrdiff_t entriesIn(const std::string& directory) {
    return std::distance(std::filesystem::directory_iterator(directory), {});
}

// What the directory holds: each regular file's bytes, each link's target,
// and a mark for anything else (a directory, a FIFO).
inline std::map<std::string, std::string> directoryContents(const std::string& directory) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(directory)) {
        const fs::file_status status = fs::symlink_status(entry.path());
        std::string& held = entries[entry.path().filename().string()];
        if (fs::is_regular_file(status)) {
            held = readHostFile(entry.path().string());
        } else if (fs::is_symlink(status)) {
            held = "link to " + fs::read_symlink(entry.path()).string();
        } else {
            held = "special";
        }
    }
    return entries;
}

// Runs the tool in `directory` and expects the refusal `out`: exit status 1,
// the banner and then `err` on standard error, every file there as it was
// and nothing new beside them.
inline void expectRefused(const std::string& directory, const std::vector<std::string>& arguments,
                          const std::string& out,
                          const std::vector<std::pair<std::string, std::string>>& environment = {},
                          const std::string& err = "") {
    const auto before = directoryContents(directory);
    ToolOptions options;
    options.directory = directory;
    options.environment = environment;
    const ToolRun run = runTwtune(arguments, options);
    EXPECT_EQ(run.out, out);
#ifdef _WIN32
    // The host's reasons read otherwise on Windows: there, only that one is
    // given where one is expected is checked.
    EXPECT_EQ(run.err.substr(0, kBanner.size()), kBanner);
    EXPECT_EQ(run.err.size() > kBanner.size(), !err.empty()) << run.err;
#else
    EXPECT_EQ(run.err, kBanner + err);
#endif
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(directoryContents(directory), before) << "a file changed or was left behind";
}

}  // namespace tw

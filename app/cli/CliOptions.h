#pragma once

// The command line of quenlo-cli: a command, its options and its operands.
//
//   quenlo-cli shred [--method N|NAME] [--yes] [--quiet] [--then-wipe-free] [--verify]
//                    [--keep-traces] [--clear-change-journal] [--] PATH...
//   quenlo-cli wipe-free [--method N|NAME] [--yes] [--quiet] [--trim] [--cluster-tips]
//                        [--clear-change-journal] [--] DRIVE...
//   quenlo-cli shred-trash [--method N|NAME] [--yes] [--quiet] [--verify]
//   quenlo-cli report FILE.json --pdf OUT.pdf | report summary FILE.json...
//   quenlo-cli schedule add --every daily|weekly|monthly [--at HH:MM]
//                           [--method N|NAME] [--report-dir DIR] wipe-free DRIVE...
//   quenlo-cli schedule list | schedule remove ID
//   (shred, wipe-free and shred-trash also take --report FILE,
//   --report-dir DIR and --report-names)
//   quenlo-cli drives
//   quenlo-cli methods
//   quenlo-cli menus [on|off|status]
//   quenlo-cli --help | help [COMMAND]
//
// Options may stand before, between or after the operands; "--" ends them,
// so a path that begins with "-" is given after it.

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "wipe/WipeMethods.h"

namespace quenlo::cli {

// Bad usage; what() is one line naming the bad argument.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Command { Help, Shred, WipeFree, ShredTrash, Report, Schedule, Drives, Methods, Menus };

struct Options {
    Command command = Command::Help;
    std::optional<std::int32_t> method;  // as given; else the stored default
    bool yes = false;
    bool quiet = false;
    // shred: afterwards, wipe the free space of the drives that received
    // passes elsewhere (copy-on-write file systems).
    bool thenWipeFree = false;
    // shred: read each file back after its last pass (also the stored setting).
    bool verify = false;
    // shred: leave the thumbnails and recent-file entries of shredded files.
    bool keepTraces = false;
    // wipe-free: discard the free blocks afterwards (also the stored setting).
    bool trim = false;
    // wipe-free: overwrite every file's cluster tip first (also the stored setting).
    bool clusterTips = false;
    // shred, wipe-free: afterwards delete NTFS's change journal of each
    // drive and make a new one (Windows, as the administrator).
    bool clearChangeJournal = false;
    // shred, wipe-free, shred-trash: write the job's report to this file,
    // or to a new file in this folder; with paths instead of hashes.
    std::string reportFile;
    std::string reportDir;
    bool reportNames = false;
    // Started by a schedule, not by a person (said in the report).
    bool scheduled = false;
    // report: the certificate to write.
    std::string pdf;
    // schedule add: how often ("daily", "weekly", "monthly") and when.
    std::string every;
    std::string at = "03:00";
    // Paths or drives, byte for byte as given.
    std::vector<std::string> operands;
};

// The short names of the Wipe methods, by index.
inline constexpr const auto& kMethodNames = wipe::kWipeMethodShortNames;

// "0".."4" or a short name (any letter case); nothing for anything else.
std::optional<std::int32_t> ParseMethod(std::string_view text);

// Parses the arguments after the program's name. Throws UsageError.
Options ParseArguments(const std::vector<std::string>& arguments);

// The text of --help.
std::string HelpText();

}  // namespace quenlo::cli

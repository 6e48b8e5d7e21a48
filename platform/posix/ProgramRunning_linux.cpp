// The user's own processes as /proc lists them.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/Process.h"

namespace quenlo::platform {

bool ProgramRunning(const std::string& name) {
    std::error_code error;
    for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = process.path().filename().string();
        struct stat owner {};
        if (pid.find_first_not_of("0123456789") != std::string::npos ||
            ::stat(process.path().c_str(), &owner) != 0 || owner.st_uid != ::getuid()) {
            continue;
        }
        // The kernel keeps at most 15 bytes of a program's name.
        std::ifstream comm(process.path() / "comm");
        std::string running;
        if (std::getline(comm, running) && running == name.substr(0, 15)) {
            return true;
        }
    }
    return false;
}

namespace {

// The parent of process `pid` from its stat line ("pid (comm) state ppid
// ..."; the name may hold blanks and parentheses, so read after the last).
std::optional<std::string> ParentOf(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return std::nullopt;
    }
    const auto close = line.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    std::string parent;
    if (!(rest >> state >> parent) || parent.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return parent;
}

}  // namespace

bool StartedBy(const std::string& name) {
    std::optional<std::string> pid = ParentOf("self");
    // A chain of launchers is short; the bound keeps a loop from spinning.
    for (int depth = 0; depth < 64 && pid && *pid != "0"; ++depth) {
        std::ifstream comm("/proc/" + *pid + "/comm");
        std::string running;
        if (std::getline(comm, running) && running == name.substr(0, 15)) {
            return true;
        }
        if (*pid == "1") {
            break;
        }
        pid = ParentOf(*pid);
    }
    return false;
}

}  // namespace quenlo::platform

namespace quenlo::platform {

bool RunningElevated() {
    return ::geteuid() == 0;
}

}  // namespace quenlo::platform

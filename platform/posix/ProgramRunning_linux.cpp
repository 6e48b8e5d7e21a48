// The user's own processes as /proc lists them.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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

}  // namespace quenlo::platform

/*
 * Collects the device and inode of every file mapped into memory by a process other than this one.
 * It walks the numeric entries of /proc and parses each line of their maps files. The result is
 * sorted and de-duplicated, so the same file mapped many times shows up once.
 */
#include "platform/MappedFiles.h"

#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>

namespace quenlo::platform {
namespace {

// One line of /proc/PID/maps: "start-end perms offset major:minor inode path".
// The device is printed in hex, the inode in decimal; 0 for anonymous memory.
bool ParseMapping(const std::string& line, EntryIdentity& identity) {
    unsigned int major = 0;
    unsigned int minor = 0;
    unsigned long long inode = 0;
    // The %*s conversions skip the address range, permissions and offset. The device numbers are
    // read as hex, and lines that don't parse or have inode 0 are left out.
    if (std::sscanf(line.c_str(), "%*s %*s %*s %x:%x %llu", &major, &minor, &inode) != 3 ||
        inode == 0) {
        return false;
    }
    identity = {static_cast<std::uint64_t>(makedev(major, minor)), inode};
    return true;
}

}  // namespace

std::vector<EntryIdentity> FilesMappedByOtherProcesses() {
    std::vector<EntryIdentity> mapped;
    const std::string self = std::to_string(::getpid());
    std::error_code error;
    // An error while listing /proc stops the walk; whatever was gathered so far is still returned.
    for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end;
         it.increment(error)) {
        const std::string pid = it->path().filename().string();
        // Skips this process and names such as "self" that are not all digits.
        if (pid == self || pid.empty() || !std::all_of(pid.begin(), pid.end(), [](unsigned char c) {
                return std::isdigit(c) != 0;
            })) {
            continue;
        }
        // A maps file that cannot be opened fails the getline loop at once, so that process adds
        // nothing.
        std::ifstream maps(it->path() / "maps");  // unreadable: another user's
        std::string line;
        EntryIdentity identity;
        while (std::getline(maps, line)) {
            if (ParseMapping(line, identity)) {
                mapped.push_back(identity);
            }
        }
    }
    // unique only removes neighbours, so sorting first is what makes every identity appear once.
    std::sort(mapped.begin(), mapped.end());
    mapped.erase(std::unique(mapped.begin(), mapped.end()), mapped.end());
    return mapped;
}

}  // namespace quenlo::platform

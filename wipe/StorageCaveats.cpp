#include "wipe/StorageCaveats.h"

#include <algorithm>

#include "platform/Drives.h"
#include "platform/PathText.h"

namespace quenlo::wipe {
namespace {

std::string Join(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : separator) + part;
    }
    return text;
}

}  // namespace

std::string ShredCaveat(const platform::StorageFacts& facts) {
    std::vector<std::string> parts;
    if (facts.remote) {
        parts.push_back(
            "a network or user-space file system: nothing can be promised about "
            "where the bytes go");
    }
    if (facts.writesElsewhere) {
        parts.push_back(
            "the file system writes every overwrite to new blocks, so the old data "
            "stays in its free space until that is wiped");
    } else if (facts.compresses) {
        parts.push_back("the file system compresses file data, so an overwrite is not in place");
    }
    if (facts.journalsData) {
        parts.push_back("the file system keeps copies of file data in its journal");
    }
    if (facts.medium == platform::Medium::Flash) {
        parts.push_back(
            "flash storage may keep old copies in cells that no file system can "
            "reach");
    }
    return Join(parts, "; ");
}

std::string FreeSpaceCaveat(const platform::StorageFacts& facts) {
    std::vector<std::string> parts;
    if (facts.remote) {
        parts.push_back("a network or user-space file system: nothing can be promised");
    }
    if (facts.writesElsewhere) {
        parts.push_back(
            "each pass goes to new blocks, so every free block is overwritten at "
            "least once but not by every pass");
    }
    if (facts.journalsData) {
        parts.push_back("copies in the file system's journal are not reached");
    }
    if (facts.medium == platform::Medium::Flash) {
        parts.push_back("cells the flash device keeps aside are not reached");
    }
    return Join(parts, "; ");
}

std::vector<std::string> ShredCaveats(const std::vector<std::filesystem::path>& paths) {
    std::vector<std::string> caveats;
    std::vector<std::string> seen;
    for (const std::filesystem::path& path : paths) {
        const auto drive = platform::DriveOfPath(path);
        // The path's own file system (its folder when it is gone already).
        auto facts = platform::StorageFactsOf(path);
        if (!facts) {
            facts = platform::StorageFactsOf(path.parent_path());
        }
        if (!facts) {
            continue;
        }
        const std::string where =
            drive ? std::string(1, drive->letter) + ":\\" : platform::pathToNativeText(path);
        const std::string key = drive ? where : facts->fileSystem + "@" + where;
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
            continue;
        }
        seen.push_back(key);
        const std::string caveat = ShredCaveat(*facts);
        if (!caveat.empty()) {
            caveats.push_back(where + " (" + facts->fileSystem + ", " + MediumText(facts->medium) +
                              "): " + caveat + ".");
        }
    }
    return caveats;
}

std::string MediumText(platform::Medium medium) {
    switch (medium) {
        case platform::Medium::Flash:
            return "flash";
        case platform::Medium::Rotating:
            return "rotating";
        default:
            return "unknown medium";
    }
}

std::string OverwriteText(const platform::StorageFacts& facts) {
    if (facts.remote) {
        return "network";
    }
    if (facts.writesElsewhere) {
        return "elsewhere";
    }
    if (facts.compresses) {
        return "compressed";
    }
    if (facts.journalsData) {
        return "journalled";
    }
    return "in place";
}

}  // namespace quenlo::wipe

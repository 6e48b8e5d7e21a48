/*
 * Stores the write rate of a finished fill in the registry, reads it back, and turns free space,
 * pass count and that rate into the wizard's estimate sentence. SizeText and DurationText do the
 * number formatting that EstimateText uses. DriveReachText builds a separate note for each drive
 * about space a Free-space wipe cannot reach. EstimateText can give a duration only once a rate
 * has been passed in, either one that RecordWriteRate kept or one measured by the running fill.
 */
#include "freespace/WipeEstimate.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/Drives.h"
#include "platform/Storage.h"
#include "wipe/StorageCaveats.h"

namespace quenlo::freespace {

void RecordWriteRate(platform::Registry& registry, std::uint64_t bytes,
                     std::uint64_t milliseconds) {
    if (bytes < kMinimumRecordedBytes || milliseconds == 0) {
        return;
    }
    // Dividing by 1024 before multiplying by 1000 keeps the product small for large fills. For
    // example, 134217728 bytes in 2000 ms gives 131072 KiB × 1000 / 2000 = 65536 KiB/s. The result
    // is clamped to fit the 32-bit value.
    const std::uint64_t kibPerSecond = bytes / 1024 * 1000 / milliseconds;
    if (auto key = registry.openKey(kWriteRateKey)) {
        key->writeDword(kWriteRateValue, static_cast<std::uint32_t>(
                                             std::min<std::uint64_t>(kibPerSecond, 0xFFFFFFFFu)));
    }
}

std::optional<double> StoredWriteRate(platform::Registry& registry) {
    auto key = registry.openKey(kWriteRateKey);
    const auto kib = key ? key->readDword(kWriteRateValue) : std::nullopt;
    // A stored zero is treated the same as no rate, so callers never divide by it.
    if (!kib || *kib == 0) {
        return std::nullopt;
    }
    return static_cast<double>(*kib) * 1024.0;
}

std::string SizeText(std::uint64_t bytes) {
    static constexpr const char* kUnits[] = {"bytes", "KB", "MB", "GB", "TB", "PB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // The loop stops at PB even for larger values. For example, 13314398618 bytes divided by 1024
    // three times gives 12.4, so the unit is GB.
    while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    if (unit == 0) {
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    } else if (value < 100.0) {
        // Truncating instead of rounding keeps a value such as 99.96 at "99.9" rather than
        // "100.0", so the one-decimal form stays below 100.
        std::snprintf(text, sizeof text, "%.1f %s", std::floor(value * 10.0) / 10.0, kUnits[unit]);
    } else {
        std::snprintf(text, sizeof text, "%.0f %s", std::floor(value), kUnits[unit]);
    }
    return text;
}

namespace {

std::string Count(long long number, const char* unit) {
    return std::to_string(number) + " " + unit + (number == 1 ? "" : "s");
}

}  // namespace

std::string DurationText(double seconds) {
    // The time is rounded to whole minutes first. So 29 seconds becomes 0 and reads "less than a
    // minute", while 30 seconds rounds to 1 and reads "about 1 minute".
    const auto minutes = static_cast<long long>(std::llround(seconds / 60.0));
    if (minutes < 1) {
        return "less than a minute";
    }
    if (minutes < 60) {
        return "about " + Count(minutes, "minute");
    }
    const long long hours = minutes / 60;
    if (hours < 24) {
        const long long rest = minutes % 60;
        // For example, 190 minutes becomes "about 3 hours 10 minutes", and exactly 180 minutes
        // drops the minutes part.
        return "about " + Count(hours, "hour") + (rest ? " " + Count(rest, "minute") : "");
    }
    const long long rest = hours % 24;
    // From a day upward only whole hours count. Leftover minutes have already been cut off by the
    // integer division into hours.
    return "about " + Count(hours / 24, "day") + (rest ? " " + Count(rest, "hour") : "");
}

std::string DriveReachText(char letter) {
    const auto root = platform::DriveRootPath(letter);
    if (!root) {
        return {};
    }
    std::vector<std::string> parts;
    if (const auto facts = platform::StorageFactsOf(*root)) {
        if (std::string caveat = wipe::FreeSpaceCaveat(*facts); !caveat.empty()) {
            parts.push_back(std::move(caveat));
        }
    }
    if (const auto reserved = platform::ReservedSpaceOf(*root)) {
        if (reserved->forAdministrator > 0) {
            parts.push_back(SizeText(reserved->forAdministrator) +
                            " reserved for the administrator stays out of reach");
        }
        // The administrator's wipe is given the file system's own reserve.
        if (reserved->byFileSystem > 0 && !platform::RunningAsAdministrator()) {
            parts.push_back(SizeText(reserved->byFileSystem) +
                            " reserved by the file system stays out of reach");
        }
    }
    std::string text;
    for (const std::string& part : parts) {
        // The first note is prefixed with the drive root, such as "E:\: ", and each later note is
        // joined with "; ".
        text += (text.empty() ? std::string(1, letter) + ":\\: " : "; ") + part;
    }
    return text.empty() ? text : text + ".";
}

std::string EstimateText(std::uint64_t freeBytes, int passes,
                         std::optional<double> bytesPerSecond) {
    std::string text = "Free space to wipe: " + SizeText(freeBytes) + ". With " +
                       std::to_string(passes) + (passes == 1 ? " pass" : " passes");
    if (!bytesPerSecond || *bytesPerSecond <= 0.0) {
        return text + " the time it takes is not known yet.";
    }
    // For example, 12 GiB free with 3 passes at 25 MiB/s is 36864 MiB / 25 = 1474.56 s. That
    // rounds to 25 minutes.
    const double seconds = static_cast<double>(freeBytes) * passes / *bytesPerSecond;
    return text + " this takes " + DurationText(seconds) + ".";
}

}  // namespace quenlo::freespace

/*
 * Helpers over job outcomes: they gather what stayed in order, turn a reason's wording into a
 * stable code, and word the exception being handled.
 */
#include "shredlist/JobOutcome.h"

#include <exception>
#include <utility>

namespace quenlo::shredlist {

std::vector<Stayed> WhatStayed(const std::vector<EntryOutcome>& outcomes) {
    std::vector<Stayed> stayed;
    for (const EntryOutcome& outcome : outcomes) {
        stayed.insert(stayed.end(), outcome.stayed.begin(), outcome.stayed.end());
    }
    return stayed;
}

// The first row whose words appear anywhere in the text wins, so row order matters: "could not be
// removed: no permission" gives "permission-denied", because that row comes first.
std::string ReasonCode(const std::string& reasonText) {
    static const std::pair<const char*, const char*> kCodes[] = {
        {"cancelled", "cancelled"},
        {"swapped", "swapped"},
        {"no permission", "permission-denied"},
        {"not permitted", "not-permitted"},
        {"in use", "in-use"},
        {"not a regular file", "not-a-regular-file"},
        {"could not be overwritten", "write-error"},
        {"other names (hard links)", "hard-links"},
        {"root of a file system", "file-system-root"},
        {"another file system", "other-file-system"},
        {"mount point", "other-file-system"},
        {"still there", "still-there"},
        {"could not be removed", "not-removed"},
        {"no such file", "not-found"},
    };
    if (reasonText.empty()) {
        return "";
    }
    for (const auto& [words, code] : kCodes) {
        if (reasonText.find(words) != std::string::npos) {
            return code;
        }
    }
    return "other";
}

std::string UnexpectedError() {
    // Rethrows the exception being handled to read its message. Outside a handler, the bare throw
    // calls std::terminate.
    try {
        throw;
    } catch (const std::exception& caught) {
        return std::string("an unexpected error: ") + caught.what();
    } catch (...) {
        return "an unexpected error";
    }
}

}  // namespace quenlo::shredlist

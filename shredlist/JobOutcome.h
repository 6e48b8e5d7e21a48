#pragma once

// What came of each entry a Shred job was given: the one record the windows,
// quenlo-cli, the notices and the job reports all read. It holds what the
// user must be told (what stayed, and why), never a line for every file that
// went: a job over a million files keeps one outcome per entry it was given.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quenlo::shredlist {

enum class EntryResult {
    Shredded,  // gone, and everything beneath it
    Kept,      // the job was cancelled before it was done with it
    Refused,   // refused for what it is, before anything was searched
    Failed,    // it stays, wholly or in part (Stayed says what and why)
};

// Something the job was asked to destroy and left.
struct Stayed {
    std::filesystem::path path;
    std::string reason;      // as the user reads it: "no permission"
    std::string reasonCode;  // stable, for reports: "permission-denied"
};

struct EntryOutcome {
    std::filesystem::path path;  // as given
    bool folder = false;
    // Given before in the same job: it was shredded there, and counts there.
    bool duplicate = false;
    EntryResult result = EntryResult::Kept;
    // Why it is not shredded: its own reason, or what stayed beneath it.
    std::string reason;
    std::string reasonCode;
    // What the job left of it, in the order met: what stayed beneath a
    // folder, then the entry itself when it stayed for a reason of its own.
    std::vector<Stayed> stayed;
    // What its passes wrote (a folder's: those of every file beneath it).
    std::uint64_t bytes = 0;
};

// Everything the outcomes' entries left, in the order met.
std::vector<Stayed> WhatStayed(const std::vector<EntryOutcome>& outcomes);

// A stable code for a reason a job gave ("in-use", "permission-denied",
// "cancelled", ...; "other" for one without a code of its own; empty for
// none).
std::string ReasonCode(const std::string& reasonText);

// Why an entry's handling ended on the exception being handled: "an
// unexpected error: " and what it says. Called only inside a catch block.
std::string UnexpectedError();

}  // namespace quenlo::shredlist

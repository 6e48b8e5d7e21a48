#pragma once

// Per-file shredding.
//
// Threat model: someone who later reads the disk below the file system (an
// undelete tool, a raw image of the drive) must find neither the file's
// content nor its name. So the content is overwritten in place, pass by pass,
// each pass flushed to the medium before the next; the file is then cut to
// length 0, renamed to a throw-away name and deleted. What this cannot
// reach: copies the file system keeps elsewhere (journals in data mode,
// snapshots, copy-on-write file systems, wear-levelled flash), which the
// free-space wipe narrows but cannot close.
//
// Nothing else may ever be harmed: a link is removed itself and its target is
// not touched; FIFOs, sockets and devices are refused; a throw-away name that
// happens to exist is never replaced.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/FileSystem.h"
#include "wipe/ShredOptions.h"

namespace quenlo::wipe {

// Where the passes over a file went.
enum class Placement {
    InPlace,    // over the blocks that held the file's data
    Elsewhere,  // to new blocks: the old data now lies in the free space
    Shared,     // the blocks are shared with a copy or a snapshot, which keeps them
};

// What shredding one file found out beyond whether it is gone.
struct ShredReport {
    Placement placement = Placement::InPlace;
    // Read back (ShredVerify) and found holding the last pass.
    bool verified = false;
    // Why the file is still there, when it is: "no permission", "in use",
    // "swapped for another file while the job ran" and the like.
    std::string failure;
    // The bytes the passes wrote into the file, every pass counted.
    std::uint64_t written = 0;
    // Named streams and extended attributes overwritten and removed with it.
    int namedData = 0;
};

// Why a file with other names is kept: overwriting it would destroy what
// those names show.
std::string OtherNamesReason(std::uint32_t otherNames);

// A short reason for an error of the file services.
std::string FailureReason(const std::error_code& error);
// ": " and that reason, for the end of a "could not ..."; empty when the
// system said nothing.
std::string Because(const std::error_code& error);
// "could not be removed: no permission" (the reason when the system gave one).
std::string CouldNotRemove(const platform::Change& removal);

// Shreds one file with the process-wide shred state: ShredMethod
// (ShredRepeatCount times for methods 0..3), and returns true when no file
// of that name exists any longer. False when the method index is outside
// 0..4 (nothing is done), when the file could not be opened, overwritten or
// removed, or after a cancel (the file then stays under its own name, its
// size kept, to be shredded again). Never throws. The folder part of the
// name is resolved once, as the user gave it; everything after that goes
// through ShredFileIn on that folder.
bool ShredFile(const std::filesystem::path& fileName, ShredReport* report = nullptr);

// Shreds the entry `name` of the open folder `folder`: every step (attributes,
// open, rename, delete) is taken relative to that folder, so a name changed
// meanwhile on the way to it cannot redirect the job. With `expected` (what a
// listing saw under that name), anything else found there is left alone and
// the result is false. A link is removed itself. Only the parts of the file
// that hold data are overwritten: the holes of a sparse file are never
// allocated. Where the data lies on the medium is read before the first pass
// and after the last; `report` says whether the passes went over it.
// A file with more names (hard links) than `namesToShred`, the names of it
// the caller is going to shred, is kept whole: its other names show the same
// data. Never throws.
bool ShredFileIn(platform::Folder& folder, const std::filesystem::path& name,
                 const ShredOptions& options,
                 const std::optional<platform::EntryIdentity>& expected = std::nullopt,
                 ShredReport* report = nullptr, std::uint32_t namesToShred = 1);
// The same with the options of the process-wide shred state.
bool ShredFileIn(platform::Folder& folder, const std::filesystem::path& name,
                 const std::optional<platform::EntryIdentity>& expected = std::nullopt,
                 ShredReport* report = nullptr, std::uint32_t namesToShred = 1);

// The method routines. They throw std::system_error when the file cannot be
// opened (nothing is changed then) or cannot be overwritten (the file is kept
// under its own name, not cut, so it can be shredded again).
void ShredSimpleOnePass(const std::filesystem::path& fileName, std::int32_t repeatCount);
void ShredSimpleTwoPass(const std::filesystem::path& fileName, std::int32_t repeatCount);
void ShredDoD(const std::filesystem::path& fileName, std::int32_t repeatCount);
void ShredMilitary(const std::filesystem::path& fileName, std::int32_t repeatCount);
void ShredGutmann(const std::filesystem::path& fileName);

// True while a file (not a folder) of that name exists. An entry whose
// attributes cannot be read counts as existing when its folder's listing
// still shows it.
bool FileStillExists(platform::FileSystem& files, const std::filesystem::path& fileName);
bool FileStillExistsIn(platform::Folder& folder, const std::filesystem::path& name);

}  // namespace quenlo::wipe

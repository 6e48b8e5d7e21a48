#pragma once

// What a Free-space wipe may delete from a drive's "$clean_tmp" folder: only
// what a fill made. That folder can hold the user's own files (a folder of
// that name they made themselves, or files they put into ours), and those are
// never the wipe's to delete. A fill file is known by its identity (this run
// made it) or, for one left by a run that was killed, by its name ("tmp" and
// digits) together with its content: nothing but a fill pattern.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace quenlo::freespace {

// Every entry of the open `folder`, listed before any of them is changed;
// nothing when it cannot be listed.
std::optional<std::vector<platform::FindData>> EntriesOf(platform::Folder& folder);

// "tmp" and at least four digits: the names the fill gives its files.
bool IsTemporaryFileName(const std::string& name);

// True when the file `name` of `folder` holds nothing but what a fill writes:
// whole chunks (1,024 bytes, or 64 on removable drives), each pass one chunk
// repeated, so every chunk repeats 64 bytes or equals a chunk beside it
// (also where a killed run cut a pass short), the passes of every method
// alike. An empty file, one the fill made and never wrote, counts; a file
// too short to tell does not.
bool HoldsOnlyFillPattern(platform::Folder& folder, const platform::FindData& entry);

// What the clean-up left in the folder: what the wipe did not make (the
// user's), and the fill's own files it could not delete (the drive stopped
// taking changes), with their size.
struct TempFolderLeftovers {
    std::size_t files = 0;
    std::size_t folders = 0;
    std::size_t fillFiles = 0;
    std::uint64_t fillBytes = 0;
    bool empty() const { return files == 0 && folders == 0; }
};

// Deletes the fill's files from the open temporary folder: those in `made`,
// and leftovers of an earlier fill (their name and their content say so).
// Everything else stays and is counted.
TempFolderLeftovers RemoveFillFiles(platform::Folder& temporary,
                                    const std::vector<platform::EntryIdentity>& made);

// "10000 files and 1 folder that no wipe made were left in it"
std::string LeftText(const TempFolderLeftovers& left);

// "1 file of the fill (436 MB) could not be deleted"; empty when none.
std::string FillFilesLeftText(const TempFolderLeftovers& left);

}  // namespace quenlo::freespace

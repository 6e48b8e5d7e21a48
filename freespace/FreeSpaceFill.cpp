#include "freespace/FreeSpaceFill.h"

#include <algorithm>
#include <cstdio>

#include "freespace/FileTableFill.h"
#include "freespace/FillLeftovers.h"
#include "wipe/RandomSource.h"
#include "wipe/WipeMethods.h"

namespace quenlo::freespace {
namespace {

using platform::FileAttribute::Archive;
using platform::FileAttribute::Hidden;

constexpr std::size_t kFixedChunk = 1024;
constexpr std::size_t kRowBytes = 2048;  // a pass's row, made before the fill starts
constexpr std::uint8_t kDefaultRemovableChunk = 64;

// A drive that keeps refusing whole chunks without an error while it still
// reports free space (the space left is smaller than a block, or taken by
// metadata) ends the fill after this many positions in a row.
constexpr int kStalledLimit = 8;

// Free space a drive may still report once it refuses data for being full:
// blocks too few for a file's next extent, or kept for metadata. More than
// this, and something other than the free space stopped the fill.
constexpr std::uint64_t kUnreachedSlack = std::uint64_t{1} << 20;

// Ask for write-back of what was written every this many bytes, so writing
// to the medium overlaps the fill instead of all waiting for the flush.
constexpr std::uint64_t kWriteBackStep = 8u << 20;

// The most one write carries.
constexpr std::uint64_t kRunBytes = 1u << 20;

std::vector<unsigned char> TripleRow(const wipe::TriplePattern& pattern) {
    std::vector<unsigned char> row(kRowBytes);
    for (std::size_t i = 0; i < kRowBytes; ++i) {
        const char16_t unit = pattern[(i / 2) % 3];
        row[i] = static_cast<unsigned char>(i % 2 == 0 ? unit & 0xFF : unit >> 8);
    }
    return row;
}

}  // namespace

std::string TempFileName(int number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04d", number);
    return std::string("tmp") + digits;
}

FreeSpaceFill::FreeSpaceFill(FillServices services) : services_(std::move(services)) {}

int FillPassCount(std::int32_t method) {
    const wipe::WipeMethodInfo* info = wipe::FindWipeMethod(method);
    return info ? static_cast<int>(info->fillPasses.size()) : 0;
}

void FreeSpaceFill::Measure() {
    const auto space = services_.freeSpace(letter_);
    // A drive that cannot be measured has no free space to fill; keeping the
    // figures of the drive before would fill blindly.
    const auto clamp = [](std::uint64_t value) {
        return static_cast<std::int64_t>(std::min<std::uint64_t>(value, INT64_MAX));
    };
    FillFigures& figures = outcome_.figures;
    figures.freeAvailable = space ? clamp(space->freeToCaller) : 0;
    figures.totalBytes = space ? clamp(space->total) : 0;
    figures.totalFree = space ? clamp(space->free) : 0;
}

FillOutcome FreeSpaceFill::Fill(FillDrive& drive, const wipe::WipeMethodInfo& method,
                                FillReports& reports) {
    // The rows are made first, before anything is created; the random draws
    // of Gutmann's random-byte passes happen here, in pass order, once per
    // drive.
    std::vector<Pass> passes = RowsMadeFirst(method);

    reports_ = &reports;
    letter_ = drive.letter;
    outcome_ = {};
    quotaReached_ = false;
    // Everything below goes through the folder's handle, opened from the
    // drive's root: a "$clean_tmp" swapped for a link, or made by another
    // user to be swapped, can never lead the fill or the clean-up elsewhere.
    std::unique_ptr<platform::Folder> temporary = OpenTempFolder(drive, true);
    if (!temporary) {
        // Not creatable (a write-protected medium), something other than a
        // folder of this drive standing there, or another user's folder:
        // never write through it.
        outcome_.failure = !foreignFolder_.empty() ? foreignFolder_
                           : !drive.path           ? drive.problem
                                         : "the temporary folder " + std::string(kTempFolderName) +
                                               " cannot be made: " + tempFolderProblem_;
        outcome_.notStarted = true;
        return outcome_;
    }
    PreparePasses(drive, method, std::move(passes));

    Measure();
    FillFigures& figures = outcome_.figures;
    if (figures.freeAvailable < static_cast<std::int64_t>(chunk_)) {
        return outcome_;
    }
    figures.progressDivisor = figures.totalBytes > 1'000'000'000 ? 10240 : 1024;
    reports.FillStarted(figures);
    StartProgress();
    FillFiles(*temporary);
    // The temporary folder's own blocks came out of the free space too. A
    // file system with a journal writes a new folder's blocks to their place
    // only later, and never if the folder is removed first, so whatever those
    // blocks held before would stay. Commit the whole volume now, while the
    // folder still exists.
    temporary->flushVolume();
    RefillWhatTheFlushFreed(*temporary);
    if (KeepsFilesInItsTable(drive.fileSystem) && !progress_.stopped && outcome_.failure.empty()) {
        FillFileTable(*temporary, *drive.folder);
    }
    // The fill files' own metadata (ext4's extent-tree blocks) took free
    // blocks too, and a journal holds it until its checkpoint: deleted
    // before that, the journal revokes it and those blocks keep what they
    // held. Written to its place now, where the file system lets us.
    temporary->checkpointJournal(platform::JournalStep::Checkpoint);
    outcome_.stopped = progress_.stopped;
    if (!outcome_.stopped && outcome_.failure.empty()) {
        CheckFreeSpaceReached();
    }
    return outcome_;
}

void FreeSpaceFill::NoteFullRefusal(const std::error_code& error) {
    quotaReached_ = quotaReached_ || platform::IsQuotaExceeded(error);
}

void FreeSpaceFill::CheckFreeSpaceReached() {
    // A drive that refuses data for being full reports (nearly) no free
    // space. Free space it still reports was refused for another reason: a
    // quota of the user or group, a btrfs quota group, a limit of the file
    // system on files or folders. The old data there was never overwritten.
    // On a file system that writes each pass to new blocks, the blocks an
    // earlier pass overwrote are free again once a later one moved on:
    // reported free space that the fill did reach. There only a quota's
    // own refusal tells.
    if (outcome_.passesWentElsewhere && !quotaReached_) {
        return;
    }
    Measure();
    const std::int64_t left = outcome_.figures.freeAvailable;
    if (left <= static_cast<std::int64_t>(kUnreachedSlack)) {
        return;
    }
    outcome_.unreachedFree = left;
    outcome_.unreachedReason =
        quotaReached_ ? "a disk quota refused more data"
                      : "the drive refused more data while it still reported free space (a quota "
                        "or another limit than its free space)";
}

std::vector<FreeSpaceFill::Pass> FreeSpaceFill::RowsMadeFirst(const wipe::WipeMethodInfo& method) {
    std::vector<Pass> passes;
    for (const wipe::PassPattern& pattern : method.fillPasses) {
        switch (pattern.kind) {
            case wipe::PatternKind::Byte:
                passes.push_back({std::vector<unsigned char>(kRowBytes, pattern.value)});
                break;
            case wipe::PatternKind::RandomByte:
                passes.push_back({std::vector<unsigned char>(
                    kRowBytes, static_cast<unsigned char>(wipe::RandomBelow(255)))});
                break;
            case wipe::PatternKind::Triple:
                passes.push_back({TripleRow(wipe::kTriplePatterns[pattern.value])});
                break;
            default:  // a random block: drawn once the chunk is known
                passes.push_back({});
                break;
        }
    }
    return passes;
}

void FreeSpaceFill::PreparePasses(const FillDrive& drive, const wipe::WipeMethodInfo& method,
                                  std::vector<Pass> passes) {
    if (method.method <= wipe::wmDoD) {
        wipe::SeedFromClock(*services_.clock);
    }
    const std::uint8_t removableChunk =
        drive.removableChunk != 0 ? drive.removableChunk : kDefaultRemovableChunk;
    chunk_ = drive.removable ? removableChunk : kFixedChunk;
    DrawRandomChunks(method.fillPasses, passes);
    for (Pass& pass : passes) {
        pass.chunk.resize(chunk_);  // each write uses the row's first chunk
    }
    // chunk / 4, rounded (both chunk sizes divide evenly).
    outcome_.figures.tickInterval = static_cast<std::int32_t>((chunk_ + 2) / 4);
    passes_ = std::move(passes);
    run_.assign(std::max<std::uint64_t>(kRunBytes / chunk_, 1) * chunk_, 0);
    runPass_ = passes_.size();
}

void FreeSpaceFill::DrawRandomChunks(std::span<const wipe::PassPattern> patterns,
                                     std::vector<Pass>& passes) const {
    const bool drawn = std::any_of(patterns.begin(), patterns.end(), [](const auto& pattern) {
        return pattern.kind == wipe::PatternKind::RandomBlock;
    });
    // Position by position: c for the first block (and 255 - c for its
    // complement), then d for the second.
    for (std::size_t i = 0; drawn && i < chunk_; ++i) {
        const auto c = static_cast<unsigned char>(wipe::RandomBetween(0, 255));
        std::optional<unsigned char> d;
        for (std::size_t pass = 0; pass < patterns.size(); ++pass) {
            auto& chunk = passes[pass].chunk;
            switch (patterns[pass].kind) {
                case wipe::PatternKind::RandomBlock:
                    chunk.push_back(c);
                    break;
                case wipe::PatternKind::ComplementBlock:
                    chunk.push_back(static_cast<unsigned char>(255 - c));
                    break;
                case wipe::PatternKind::SecondRandomBlock:
                    d = d ? d : static_cast<unsigned char>(wipe::RandomBetween(0, 255));
                    chunk.push_back(*d);
                    break;
                default:
                    break;
            }
        }
    }
}

void FreeSpaceFill::StartProgress() {
    // Progress is counted in position-passes: a position is done once every
    // pass reached it. Ticks come as they would if the positions were written
    // one by one: after position interval + 1, then every interval positions,
    // counted across files.
    const auto passCount = static_cast<std::uint64_t>(passes_.size());
    const auto interval = static_cast<std::uint64_t>(outcome_.figures.tickInterval);
    progress_ = {0, (interval + 1) * passCount, interval * passCount, passCount, false};
    fileNumber_ = 1;
}

void FreeSpaceFill::RefillWhatTheFlushFreed(platform::Folder& temporary) {
    // ext4 with delayed allocation refuses data as "full" while it still
    // holds blocks back for the metadata of what is not yet written; the
    // flush gives back what it did not need. Blocks the drive reports free
    // after that were never written: they get more fill, until a round
    // adds nothing. A copy-on-write drive frees an earlier pass's blocks
    // once a later one moved on; those were written, and are left.
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds; ++round) {
        if (progress_.stopped || !outcome_.failure.empty() || outcome_.passesWentElsewhere) {
            return;
        }
        Measure();
        if (outcome_.figures.freeAvailable < static_cast<std::int64_t>(chunk_)) {
            return;
        }
        const std::int64_t before = outcome_.bytesWritten;
        FillFiles(temporary);
        temporary.flushVolume();
        if (outcome_.bytesWritten == before) {
            return;
        }
    }
}

bool FreeSpaceFill::FillFileTable(platform::Folder& temporary, platform::Folder& root) {
    // The drive is full now, so neither the table nor a folder's index can
    // grow. The root's index first: its entries take free records, and once
    // its blocks are full a new entry would need a cluster and is refused
    // (the record such a creation takes was made afresh for it, so it holds
    // nothing old). Records freed for it later would not do: a deleted file
    // may stay open a while (Wine's server holds it), and ntfs-3g hands out
    // no record below the last it gave within a mount session.
    const std::uint32_t start = services_.clock->tickCount();
    const std::uint64_t indexEntries = FillFolderIndex(root);
    root.flushVolume();
    // Then every free record, each file's data holding the last pass's
    // pattern.
    platform::EntryIdentity top;
    const std::vector<unsigned char>& pattern = passes_.back().chunk;
    // A stop is asked for at the progress window's pace, not every file.
    int files = 0;
    const TableFill table = FillFreeTableRecords(
        temporary, pattern,
        [&] {
            progress_.stopped = progress_.stopped ||
                                (++files % 256 == 0 &&
                                 !reports_->FillProgress(outcome_.figures, outcome_.bytesWritten));
            return progress_.stopped;
        },
        top);
    made_.push_back(top);
    temporary.flushVolume();
    if (table.keepsNoData) {
        return false;  // no table of records here, whatever the drive calls itself
    }
    const std::uint32_t took = services_.clock->tickCount() - start;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", took / 1000.0);
    reports_->FillLogLine(
        "The file table's free records: " + std::to_string(table.files) + " files and " +
            std::to_string(table.folders) + " folders made in " + seconds +
            " s; the root folder's index: " + std::to_string(indexEntries) + " entries" +
            (table.reachedEnd ? "" : "; the table may hold more free records"),
        table.reachedEnd ? 0 : 1);
    return true;
}

void FreeSpaceFill::FillFiles(platform::Folder& temporary) {
    stalledPositions_ = 0;
    while (outcome_.figures.freeAvailable > 0) {
        Measure();
        const std::filesystem::path name = TempFileName(fileNumber_);
        std::error_code error;
        // Only a file that was not there: what stands under that name is
        // someone else's (the folder may be one the user made) and is never
        // cut; a number further on instead.
        auto file = temporary.createNew(name, error);
        if (!file && error == std::errc::file_exists) {
            ++fileNumber_;
            continue;
        }
        if (!file) {
            // Nothing was opened, so nothing is flushed, closed or logged. A
            // drive that is full refuses the file for that reason alone.
            NoteFullRefusal(error);
            if (outcome_.figures.freeAvailable >= static_cast<std::int64_t>(chunk_) &&
                !platform::IsDiskFull(error)) {
                outcome_.failure = "a temporary file cannot be made: " + error.message();
            }
            break;
        }
        if (const auto made = temporary.entry(name, error)) {
            made_.push_back(made->identity);
        }
        temporary.setAttributes(name, Hidden | Archive, std::nullopt);
        FillOneFile(*file);
        ++fileNumber_;
        reports_->FillLogLine(kFlushLine, 0);
        file->flush();
        file->close();
        if (progress_.stopped) {
            break;
        }
    }
}

void FreeSpaceFill::FillOneFile(platform::File& file) {
    const std::uint64_t positionsPerFile = services_.fileSizeLimit / chunk_ + 1;
    std::uint64_t position = 0;
    bool failed = false;
    while (position < positionsPerFile && outcome_.figures.freeAvailable > 0 &&
           !progress_.stopped && !failed) {
        const std::uint64_t count =
            std::min(std::max<std::uint64_t>(services_.regionBytes / chunk_, 1),
                     positionsPerFile - position);
        position += WriteRegion(file, position, count, failed);
        if (failed) {
            outcome_.figures.freeAvailable =
                0;  // the file can take no more, whatever the drive says
        }
    }
}

void FreeSpaceFill::UsePass(std::size_t pass) {
    if (runPass_ == pass) {
        return;
    }
    const std::vector<unsigned char>& chunk = passes_[pass].chunk;
    for (std::size_t at = 0; at < run_.size(); at += chunk_) {
        std::copy(chunk.begin(), chunk.end(), run_.begin() + static_cast<std::ptrdiff_t>(at));
    }
    runPass_ = pass;
}

void FreeSpaceFill::Advance(std::uint64_t positionPasses) {
    progress_.done += positionPasses;
    while (!progress_.stopped && progress_.done >= progress_.nextTick) {
        outcome_.bytesWritten =
            static_cast<std::int64_t>(progress_.nextTick / progress_.passes * chunk_);
        progress_.nextTick += progress_.tickStep;
        Measure();
        progress_.stopped = !reports_->FillProgress(outcome_.figures, outcome_.bytesWritten);
    }
    outcome_.bytesWritten = static_cast<std::int64_t>(progress_.done / progress_.passes * chunk_);
}

std::uint64_t FreeSpaceFill::WriteRegion(platform::File& file, std::uint64_t first,
                                         std::uint64_t count, bool& failed) {
    const std::uint64_t runPositions = run_.size() / chunk_;
    const std::uint64_t start = first * chunk_;
    for (std::size_t pass = 0; pass < passes_.size() && count > 0; ++pass) {
        UsePass(pass);
        std::uint64_t writtenBack = start;
        for (std::uint64_t j = 0; j < count && !progress_.stopped;) {
            // Up to the position after which the next tick comes, so ticks
            // see the same figures however the writes are cut.
            const std::uint64_t untilTick =
                (progress_.nextTick - progress_.done + progress_.passes - 1) / progress_.passes;
            const std::uint64_t piece =
                std::min({runPositions, count - j, std::max<std::uint64_t>(untilTick, 1)});
            std::error_code error;
            const std::uint64_t offset = (first + j) * chunk_;
            const std::size_t written = file.writeAt(offset, run_.data(), piece * chunk_, error);
            std::uint64_t whole = written / chunk_;
            if (whole < piece) {
                NoteFullRefusal(error);
                if (!platform::IsDiskFull(error)) {
                    // A write error: the positions before it are done; the
                    // file takes nothing more.
                    outcome_.failure = "a write failed: " + error.message();
                    failed = true;
                    Advance(whole + 1);
                    return j + whole + 1;
                }
                if (pass != 0) {
                    // Space that pass 1 was given and a later pass cannot
                    // get: a copy-on-write file system writes each pass to
                    // new blocks, so the drive is full and every free block
                    // has been overwritten at least once. Anywhere else this
                    // is a failure.
                    if (file.onVolumeThatWritesElsewhere()) {
                        outcome_.passesWentElsewhere = true;
                    } else {
                        outcome_.failure =
                            "the drive has no room for pass " + std::to_string(pass + 1);
                    }
                    failed = true;
                    Advance(whole);
                    return j + whole;
                }
                // The drive is (nearly) full: the last chunks that still fit,
                // one by one, and the region ends with them.
                whole += FillTail(file, first + j + whole, count - j - whole, failed);
                Advance(whole);
                count = j + whole;
                break;
            }
            Advance(whole);
            j += whole;
            const std::uint64_t end = (first + j) * chunk_;
            if (end - writtenBack >= kWriteBackStep) {
                file.startWriteBack(writtenBack, end - writtenBack);
                writtenBack = end;
            }
        }
        if (progress_.stopped) {
            return count;
        }
        if (pass + 1 < passes_.size()) {
            // This pass reaches the medium before the next one is written over
            // the same range: unflushed, they would merge in the disk cache and
            // only the last would ever be written.
            if (!file.flush()) {
                outcome_.failure = "the disk cannot be flushed";
                failed = true;
                return count;
            }
        } else {
            file.startWriteBack(writtenBack, (first + count) * chunk_ - writtenBack);
        }
    }
    return count;
}

std::uint64_t FreeSpaceFill::FillTail(platform::File& file, std::uint64_t first,
                                      std::uint64_t count, bool& failed) {
    const std::vector<unsigned char>& chunk = passes_[0].chunk;
    std::uint64_t filled = 0;
    for (std::uint64_t j = 0; j < count; ++j) {
        std::error_code error;
        const std::size_t written = file.writeAt((first + j) * chunk_, chunk.data(), chunk_, error);
        NoteFullRefusal(error);
        if (written < chunk_ && !platform::IsDiskFull(error)) {
            outcome_.failure = "a write failed: " + error.message();
            failed = true;
            return filled;
        }
        if (written == 0) {
            if (++stalledPositions_ >= kStalledLimit) {
                failed = true;
                return filled;
            }
            continue;
        }
        stalledPositions_ = 0;
        filled = j + 1;
    }
    return filled;
}

namespace {

// An error as the log says it: "permission denied", "read-only file system".
std::string Reason(const std::error_code& error) {
    std::string text = error.message();
    if (!text.empty()) {
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return text;
}

}  // namespace

FillDrive OpenFillDrive(char letter, const FillServices& services) {
    FillDrive drive;
    drive.letter = letter;
    drive.root = std::string(1, letter) + ":\\";
    drive.path = services.rootPath(letter);
    drive.fileSystem = services.fileSystemName ? services.fileSystemName(letter) : std::string();
    if (!drive.path) {
        drive.problem = "the drive cannot be reached";
        return drive;
    }
    std::error_code error;
    drive.folder = services.files->openContainingFolder(*drive.path, error);
    if (!drive.folder) {
        drive.problem = "its root cannot be opened: " + Reason(error);
    }
    return drive;
}

std::unique_ptr<platform::Folder> FreeSpaceFill::OpenTempFolder(FillDrive& drive, bool create) {
    foreignFolder_.clear();
    tempFolderProblem_ = drive.problem;
    if (!drive.folder) {
        return nullptr;
    }
    platform::Folder& root = *drive.folder;
    const std::filesystem::path name(std::string{kTempFolderName});
    std::error_code made;
    if (create && !root.createDirectory(name, made) && made != std::errc::file_exists) {
        tempFolderProblem_ = Reason(made);
        return nullptr;
    }
    // Never through a link, never into another file system; an existing
    // folder is used as it is.
    std::error_code error;
    std::unique_ptr<platform::Folder> temporary = root.openChild(name, error);
    if (!temporary) {
        const auto seen = root.entry(name, made);
        tempFolderProblem_ = seen && !platform::IsFolder(seen->attributes)
                                 ? "a file of that name is in the way"
                             : seen && platform::IsMountPoint(seen->attributes)
                                 ? "another file system is mounted there"
                                 : Reason(error);
        return nullptr;
    }
    if (!temporary->ownedByCurrentUser()) {
        foreignFolder_ = "the folder " + std::string(kTempFolderName) +
                         " there belongs to another user; it was left alone";
        return nullptr;
    }
    if (create) {
        root.setAttributes(name, Hidden | Archive, temporary->identity());
    }
    return temporary;
}

CleanOutcome FreeSpaceFill::CleanTempFolder(FillDrive& drive) {
    std::unique_ptr<platform::Folder> temporary = OpenTempFolder(drive, false);
    CleanOutcome outcome{foreignFolder_, {}, {}};
    if (!temporary) {
        return outcome;
    }
    const TempFolderLeftovers left = RemoveFillFiles(*temporary, made_);
    made_.clear();
    if (KeepsFilesInItsTable(drive.fileSystem)) {
        RemoveIndexEntries(*drive.folder);
    }
    outcome.fillFilesLeft = FillFilesLeftText(left);
    if (!left.empty()) {
        outcome.leftInTempFolder = LeftText(left);
    }
    if (!left.empty() || left.fillFiles > 0) {
        return outcome;  // what stays keeps its folder
    }
    // Removed from the root it was opened from, only while it is still the
    // folder that was emptied.
    const auto identity = temporary->identity();
    temporary.reset();
    std::error_code error;
    const std::filesystem::path name(std::string{kTempFolderName});
    if (const auto seen = drive.folder->entry(name, error); seen && seen->identity == identity) {
        // An empty folder that stays holds nothing: the journal of the run
        // names it, and the next start removes it.
        static_cast<void>(drive.folder->removeDirectory(name));
    }
    return outcome;
}

}  // namespace quenlo::freespace

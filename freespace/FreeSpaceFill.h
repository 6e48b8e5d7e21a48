#pragma once

// Filling the free space of one drive with the passes of a Wipe method.
//
// Why: a file deleted plainly leaves its data in blocks the file system now
// counts as free. The only way to reach those blocks through the file
// system is to ask it for all of them: the fill writes hidden temporary
// files into the folder "$clean_tmp" in the drive's root until the drive
// reports no free space, writing every pass of the method over each chunk
// position, and CleanTempFolder deletes them again. What it cannot reach:
// blocks the file system keeps for itself (journal, metadata, slack inside
// other files' last blocks, and on ext4 a reserve of up to 2 % of the blocks
// that no writer, root included, is given), and on flash media the cells the
// device remaps behind the file system's back.
//
// Write model: the unit is one chunk (1024 bytes, 64 on removable drives),
// and every position receives every pass of the method in order. The passes
// go over a region of many positions at a time (kRegionBytes): pass 1 over
// the whole region, then a flush that returns once it is on the medium, then
// pass 2 over the same region, and so on, so no pass can merge with the next
// one in a cache and every pass reaches the disk. The last pass of a region
// is only started towards the disk, so it is written back while the next
// region is written. Writes are large (up to 1 MiB) and cut at progress
// ticks, which come after the same amount of work as if the positions were
// written one by one; near a full drive the fill falls back to one write
// per chunk, so it still reaches the last chunk of free space.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "wipe/WipeMethods.h"

namespace quenlo::freespace {

// The temporary folder's name in the drive's root, and a temporary file's
// name: "tmp" and the number padded to four digits (tmp0001; tmp10000).
inline constexpr std::string_view kTempFolderName = "$clean_tmp";
std::string TempFileName(int number);

// A temporary file is closed once, before a chunk position, its size exceeds
// this; a full file therefore holds the limit plus one chunk.
inline constexpr std::uint64_t kTempFileLimit = std::uint64_t{1} << 31;

// The passes go over a region of this many bytes at a time: pass 1 over the
// whole region, flushed to the medium, then pass 2, and so on. Large enough
// that the disk stays busy between flushes, small enough that the disk cache
// never has to hold much; a stop is noticed at the next tick as ever.
inline constexpr std::uint64_t kRegionBytes = std::uint64_t{32} << 20;

// The log line of each finished temporary file.
inline constexpr std::string_view kFlushLine = "Flushing disk buffers";

// How many passes the fill of `method` writes over each chunk position; 0
// for an index outside 0..4.
int FillPassCount(std::int32_t method);

// The operating-system services a fill uses; tests replace single ones.
struct FillServices {
    platform::FileSystem* files = &platform::systemFileSystem();
    platform::Clock* clock = &platform::systemClock();
    // GetDiskFreeSpaceExW on the drive of a letter.
    std::function<std::optional<platform::DiskFreeSpace>(char)> freeSpace =
        platform::GetDiskFreeSpaceEx;
    // The folder a drive letter's root stands for.
    std::function<std::optional<std::filesystem::path>(char)> rootPath = platform::DriveRootPath;
    // See kTempFileLimit; smaller in tests, so they need not write 2 GiB files.
    std::uint64_t fileSizeLimit = kTempFileLimit;
    // See kRegionBytes; smaller in tests, so a small drive holds many regions.
    std::uint64_t regionBytes = kRegionBytes;
    // The name of a drive's file system ("NTFS", "ntfs", "ext4"); empty
    // when it cannot be told.
    std::function<std::string(char)> fileSystemName = [](char letter) {
        const auto volume = platform::GetVolumeInformation(letter);
        return volume ? volume->fileSystemName : std::string();
    };
};

// A drive as a fill works on it: its letter resolved once into the folder
// it stands for, and that folder opened once. The fill and both clean-ups
// reach the temporary folder through this one handle.
struct FillDrive {
    char letter = '\0';
    // The letter followed by ":\" ("E:\"), as the log names the drive.
    std::string root;
    // The folder the letter stands for; empty when it stands for none.
    std::optional<std::filesystem::path> path;
    // That folder, open; null when it could not be opened (`problem` says why).
    std::unique_ptr<platform::Folder> folder;
    std::string problem;
    bool removable = false;
    // Its file system's name (FillServices::fileSystemName).
    std::string fileSystem;
    // The write chunk on removable drives; 0 for the usual 64 bytes.
    std::uint8_t removableChunk = 0;
};

// Resolves `letter` and opens its root folder.
FillDrive OpenFillDrive(char letter, const FillServices& services);

// The figures a fill works with: the three free-space figures as last
// measured (one call gives all three) and its progress units.
struct FillFigures {
    std::int64_t freeAvailable = 0;
    std::int64_t totalBytes = 0;
    std::int64_t totalFree = 0;
    // 1024, or 10240 on drives of more than 1,000,000,000 bytes: divides
    // byte counts into progress-bar units.
    std::int32_t progressDivisor = 0;
    // Chunk positions between two progress ticks.
    std::int32_t tickInterval = 0;
};

// What a fill tells whoever runs it, on the fill's own thread.
class FillReports {
public:
    virtual ~FillReports() = default;
    // The drive is about to be filled (there is room for one chunk).
    virtual void FillStarted(const FillFigures& figures) = 0;
    // A progress tick, `bytesWritten` the chunk positions written on this
    // drive times the chunk size. False: the fill must stop.
    virtual bool FillProgress(const FillFigures& figures, std::int64_t bytesWritten) = 0;
    // A log line (icon 0 information, 1 warning).
    virtual void FillLogLine(std::string_view caption, int icon) = 0;
};

// What a fill did.
struct FillOutcome {
    // Chunk positions written times the chunk size, whether the writes
    // succeeded or not.
    std::int64_t bytesWritten = 0;
    FillFigures figures;
    // Why the fill ended before the drive was full (the temporary folder or
    // a file could not be made, a write failed); empty when it filled the
    // drive or was stopped.
    std::string failure;
    // The fill reached every block but not every pass could: a
    // copy-on-write file system gives each pass new blocks, so once the
    // drive is full a later pass finds no room. Said as information.
    bool passesWentElsewhere = false;
    // Free space the drive still reported once the fill could write no
    // more, and why it refused (a quota): the fill ended short of the free
    // space without an error of its own. 0 when the drive was filled.
    std::int64_t unreachedFree = 0;
    std::string unreachedReason;
    // The fill could not begin: the drive or its temporary folder could not
    // be reached or made (`failure` says why). Nothing was written.
    bool notStarted = false;
    // A progress report said to stop.
    bool stopped = false;
};

// What a clean-up of the temporary folder left.
struct CleanOutcome {
    // Why it left the folder alone (it belongs to another user); empty
    // otherwise.
    std::string warning;
    // What it left in the folder because no wipe made it ("3 files that no
    // wipe made were left in it, untouched"); empty when nothing was.
    std::string leftInTempFolder;
    // The fill's own files it could not delete ("1 file of the fill (436 MB)
    // could not be deleted"); empty when all went. The folder's journal
    // entry then stays, so that the next start deletes them.
    std::string fillFilesLeft;
};

class FreeSpaceFill {
public:
    explicit FreeSpaceFill(FillServices services = {});
    FreeSpaceFill(const FreeSpaceFill&) = delete;
    FreeSpaceFill& operator=(const FreeSpaceFill&) = delete;

    // Fills the free space of `drive` with the fill passes of `method`,
    // telling `reports` as it goes. The temporary files stay until
    // CleanTempFolder. A stop is noticed at the next progress tick, after
    // which the current file is finished and the fill ends. A temporary
    // folder or file that cannot be created ends the fill without touching
    // anything further.
    FillOutcome Fill(FillDrive& drive, const wipe::WipeMethodInfo& method, FillReports& reports);

    // Deletes the fill's files in the drive's "$clean_tmp" folder (plainly,
    // without overwriting: the files this fill made, and leftovers of an
    // earlier one, see FillLeftovers.h) and then the folder. Anything else in
    // it is the user's: it stays, and so does the folder. A "$clean_tmp"
    // that is a link or a mount point is left alone, so the clean-up never
    // deletes files outside the drive's own folder.
    CleanOutcome CleanTempFolder(FillDrive& drive);

    const FillServices& services() const { return services_; }

private:
    struct Pass {
        std::vector<unsigned char> chunk;  // the data of one chunk position
    };
    // A row for each of the method's fill passes, made before anything is
    // created (a random-byte pass draws its value here, in pass order); a
    // random-block pass stays empty until the chunk size is known.
    static std::vector<Pass> RowsMadeFirst(const wipe::WipeMethodInfo& method);
    // The chunk size and each pass's chunk for `method`, cut from the rows
    // made first.
    void PreparePasses(const FillDrive& drive, const wipe::WipeMethodInfo& method,
                       std::vector<Pass> passes);
    // The chunks of the random-block passes, drawn for the chunk size.
    void DrawRandomChunks(std::span<const wipe::PassPattern> patterns,
                          std::vector<Pass>& passes) const;
    // Progress and file numbers from the start.
    void StartProgress();
    // Temporary files in `temporary`, one after the other, until the drive
    // is full, a file cannot be made, or the fill is stopped.
    void FillFiles(platform::Folder& temporary);
    // Fills again what the drive reports free after the flush.
    void RefillWhatTheFlushFreed(platform::Folder& temporary);
    // The file table's free records, then the index of `root` (the
    // drive's root folder). False when the drive keeps no small file in its
    // table after all (nothing more is done then).
    bool FillFileTable(platform::Folder& temporary, platform::Folder& root);
    // One temporary file, region by region, every pass over each region.
    void FillOneFile(platform::File& file);
    // Progress in position-passes since the fill started, and when the next
    // tick is due.
    struct Progress {
        std::uint64_t done = 0;
        std::uint64_t nextTick = 0;
        std::uint64_t tickStep = 0;
        std::uint64_t passes = 1;
        bool stopped = false;  // a tick's report said to stop
    };

    // The three free-space figures of the drive being filled.
    void Measure();
    // Writes every pass over `count` positions from `first` on, each pass
    // flushed before the next; returns how many positions the region ended
    // with, and sets `failed` when the file can take no more (an error
    // other than a full drive, or a full drive that keeps refusing chunks).
    std::uint64_t WriteRegion(platform::File& file, std::uint64_t first, std::uint64_t count,
                              bool& failed);
    // Pass 1 chunk by chunk where a whole write no longer fits; returns how
    // many positions from `first` on now hold it.
    std::uint64_t FillTail(platform::File& file, std::uint64_t first, std::uint64_t count,
                           bool& failed);
    // Notes a write refused for being full: a quota's refusal is told apart
    // from the medium's.
    void NoteFullRefusal(const std::error_code& error);
    // After the drive stopped taking data: free space it still reports
    // beyond what a full drive keeps (see FillOutcome::unreachedFree).
    void CheckFreeSpaceReached();
    // Counts positions-passes done and makes the ticks that fall due.
    void Advance(std::uint64_t positionPasses);
    // The drive's temporary folder, opened from its root (made first when
    // `create`): null when it is not there, is a link or a mount point, or
    // belongs to another user (`foreignFolder_` then says so).
    std::unique_ptr<platform::Folder> OpenTempFolder(FillDrive& drive, bool create);
    // Fills the write buffer with the chunk of pass `pass`.
    void UsePass(std::size_t pass);

    FillServices services_;
    // The fill under way: whom it reports to, and what it has done.
    FillReports* reports_ = nullptr;
    char letter_ = '\0';
    FillOutcome outcome_;
    std::size_t chunk_ = 1024;
    std::vector<Pass> passes_;
    std::vector<unsigned char> run_;  // one pass's chunk, repeated for a whole write
    std::size_t runPass_ = 0;
    Progress progress_;
    int stalledPositions_ = 0;
    int fileNumber_ = 1;
    bool quotaReached_ = false;
    // The files this fill made, for the clean-up.
    std::vector<platform::EntryIdentity> made_;
    // Why the last OpenTempFolder found nothing to use ("read-only file
    // system", "a file of that name is in the way"), and the warning when
    // the folder is another user's.
    std::string tempFolderProblem_;
    std::string foreignFolder_;
};

}  // namespace quenlo::freespace

#include "wipe/FilePasses.h"

#include <algorithm>
#include <cstring>

#include "platform/Storage.h"
#include "wipe/RandomSource.h"

namespace quenlo::wipe {
namespace {

using platform::File;

// The pass bar moves every this many full blocks.
constexpr int kBlocksPerProgressUpdate = 30;
// Write-back of a pass is started every this many bytes, so the disk works
// while the next blocks are written instead of all of it waiting for the
// flush at the end of the pass.
constexpr std::uint64_t kWriteBackChunk = 8u << 20;

// S / 1024 rounded to the nearest whole number, halves to the even one.
std::int64_t RoundedKilobytes(std::uint64_t bytes) {
    std::uint64_t quotient = bytes / 1024;
    const std::uint64_t remainder = bytes % 1024;
    if (remainder > 512 || (remainder == 512 && quotient % 2 == 1)) {
        ++quotient;
    }
    return static_cast<std::int64_t>(quotient);
}

// One pass with `block` over every part of the file that holds data.
// Returns false when the file could not be overwritten (a failed seek, size,
// query or write); a write that fails leaves the file no longer than it was.
bool PassOverData(File& file, const ShredOptions& options, std::span<const std::uint8_t> block,
                  std::uint64_t& bytesWritten, bool flush) {
    const WipeMethodInfo& method = *options.method;
    ShredProgress* progress = options.progress;
    const std::optional<std::uint64_t> size = file.size();
    if (!size) {
        return false;
    }
    const auto ranges = file.dataRanges(*size);
    if (!ranges || !file.seek(0)) {
        return false;
    }
    std::uint64_t dataBytes = 0;
    for (const File::Range& range : *ranges) {
        dataBytes += range.length;
    }
    const std::int64_t barMaximum = RoundedKilobytes(dataBytes);
    if (progress) {
        progress->startPassBar(barMaximum);
    }
    const auto blockSize = static_cast<std::uint64_t>(block.size());
    std::uint64_t written = 0;
    std::uint64_t writeBackStart = 0;
    int blocksSinceUpdate = 0;
    bool failed = false;
    bool cancelled = false;
    for (std::size_t r = 0; r < ranges->size() && !failed && !cancelled; ++r) {
        const File::Range& range = (*ranges)[r];
        if (range.offset != 0 && !file.seek(range.offset)) {
            failed = true;
            break;
        }
        std::uint64_t remaining = range.length;
        writeBackStart = range.offset;
        std::uint64_t at = range.offset;
        while (remaining > 0) {
            if (remaining < blockSize) {
                if (!file.write(block.data(), static_cast<std::size_t>(remaining))) {
                    failed = true;
                    break;
                }
                written += remaining;
                at += remaining;
                if (progress && method.barFilledAtPassEnd && r + 1 == ranges->size()) {
                    progress->setPassPosition(barMaximum);
                }
                break;
            }
            if (!file.write(block.data(), block.size())) {
                failed = true;
                break;
            }
            remaining -= blockSize;
            written += blockSize;
            at += blockSize;
            if (at - writeBackStart >= kWriteBackChunk) {
                file.startWriteBack(writeBackStart, at - writeBackStart);
                writeBackStart = at;
            }
            if (options.Cancelled()) {
                cancelled = true;
                break;
            }
            if (progress) {
                progress->processPendingMessages();
                if (++blocksSinceUpdate == kBlocksPerProgressUpdate) {
                    blocksSinceUpdate = 0;
                    try {
                        progress->setPassPosition(static_cast<std::int64_t>(written / 1024));
                    } catch (...) {
                        // A failed progress update never stops the overwrite.
                    }
                }
            }
        }
    }
    bytesWritten += written;
    if (failed) {
        // A full disk, or the file cut short by someone else while we wrote:
        // never leave it longer than it was, holding blocks it never had.
        if (file.size().value_or(*size) > *size) {
            file.setSize(*size);
        }
        return false;
    }
    if (!flush) {
        // The caller makes it durable, with the passes of other files.
        file.startWriteBack(0, *size);
        return true;
    }
    // Each pass reaches the medium before the next starts: unflushed passes
    // would merge in the cache and only the last would ever be written.
    return file.flush();
}

// The same mapping however the file system splits it into extents:
// neighbours that continue each other on the medium are joined.
std::vector<File::Extent> Merged(const std::vector<File::Extent>& extents) {
    std::vector<File::Extent> merged;
    for (const File::Extent& extent : extents) {
        if (!merged.empty()) {
            File::Extent& last = merged.back();
            if (last.logical + last.length == extent.logical &&
                last.physical + last.length == extent.physical && last.shared == extent.shared) {
                last.length += extent.length;
                continue;
            }
        }
        merged.push_back(extent);
    }
    return merged;
}

// Whether the passes went over the blocks that held the data, from where
// the data lay before the first pass and after the last.
Placement JudgePlacement(const std::optional<std::vector<File::Extent>>& before,
                         const std::optional<std::vector<File::Extent>>& after,
                         bool volumeWritesElsewhere) {
    if (before && std::any_of(before->begin(), before->end(),
                              [](const File::Extent& extent) { return extent.shared; })) {
        return Placement::Shared;
    }
    if (!before || !after) {
        // Nothing to compare: only a file system known to write elsewhere
        // is taken to have done so.
        return volumeWritesElsewhere ? Placement::Elsewhere : Placement::InPlace;
    }
    return Merged(*before) == Merged(*after) ? Placement::InPlace : Placement::Elsewhere;
}

// True when `data`, which starts `phase` bytes into a run of `block`
// repeated, is that run.
bool MatchesPattern(const unsigned char* data, std::size_t size,
                    std::span<const std::uint8_t> block, std::uint64_t phase) {
    std::size_t at = 0;
    auto index = static_cast<std::size_t>(phase % block.size());
    while (at < size) {
        const std::size_t run = std::min(size - at, block.size() - index);
        if (std::memcmp(data + at, block.data() + index, run) != 0) {
            return false;
        }
        at += run;
        index = 0;
    }
    return true;
}

constexpr std::size_t kVerifyChunk = 1u << 20;

// Reads the file back past the cache and checks it holds `block` laid over
// every data range from the range's start, as PassOverData wrote it.
bool HoldsLastPass(File& file, std::span<const std::uint8_t> block) {
    const auto size = file.size();
    const auto ranges = size ? file.dataRanges(*size) : std::nullopt;
    if (!ranges || block.empty()) {
        return false;
    }
    std::vector<unsigned char> buffer(kVerifyChunk);
    for (const File::Range& range : *ranges) {
        for (std::uint64_t done = 0; done < range.length;) {
            const auto want = static_cast<std::size_t>(
                std::min<std::uint64_t>(kVerifyChunk, range.length - done));
            std::error_code error;
            if (file.readBack(range.offset + done, buffer.data(), want, error) != want ||
                !MatchesPattern(buffer.data(), want, block, done)) {
                return false;
            }
            done += want;
        }
    }
    return true;
}

// Reads, from the device itself, the blocks the file's data lay in before
// the first pass, and checks they hold `block` as the file does. Empty when
// the device cannot be opened at all (a sandbox that denies even the
// administrator its devices): then only the read-back through the file
// stands.
std::optional<bool> DeviceHoldsLastPass(File& file, const std::vector<File::Extent>& extents,
                                        std::span<const std::uint8_t> block) {
    const auto size = file.size();
    const auto ranges = size ? file.dataRanges(*size) : std::nullopt;
    if (!ranges) {
        return false;
    }
    std::vector<unsigned char> buffer(kVerifyChunk);
    bool first = true;
    for (const File::Extent& extent : extents) {
        for (const File::Range& range : *ranges) {
            std::uint64_t from = std::max(extent.logical, range.offset);
            const std::uint64_t to =
                std::min({extent.logical + extent.length, range.offset + range.length, *size});
            while (from < to) {
                const auto want =
                    static_cast<std::size_t>(std::min<std::uint64_t>(kVerifyChunk, to - from));
                std::error_code error;
                const std::size_t read = file.readDevice(extent.physical + (from - extent.logical),
                                                         buffer.data(), want, error);
                if (read == 0 && first &&
                    (error == std::errc::operation_not_permitted ||
                     error == std::errc::permission_denied ||
                     error == std::errc::no_such_file_or_directory ||
                     error == std::errc::no_such_device_or_address)) {
                    return std::nullopt;
                }
                first = false;
                if (read != want ||
                    !MatchesPattern(buffer.data(), want, block, from - range.offset)) {
                    return false;
                }
                from += want;
            }
        }
    }
    return true;
}

// Whether the open file is still the one that was seen under `name`, with
// the size it had when it was opened. Another program may cut, remove or
// replace it while the passes run (a second shredder over the same tree):
// its blocks then changed for that reason, not because the passes went
// elsewhere, and where they went cannot be judged.
bool StillTheFileSeen(platform::Folder& folder, const std::filesystem::path& name,
                      const platform::EntryIdentity& identity, File& file,
                      const std::optional<std::uint64_t>& sizeBefore) {
    std::error_code error;
    const auto now = folder.entry(name, error);
    return now && now->identity == identity && sizeBefore && file.size() == sizeBefore;
}

}  // namespace

FileUnderPasses::FileUnderPasses(platform::Folder& folder, std::filesystem::path name,
                                 const platform::EntryIdentity& identity,
                                 const ShredOptions& options)
    : folder_(folder),
      name_(std::move(name)),
      identity_(identity),
      options_(options),
      method_(*options.method),
      repetitions_(options.method->honoursRepeatCount ? options.repeatCount : 1),
      blocks_(*options.method) {
    std::error_code error;
    file_ = folder_.openFile(name_, identity_, error);
    if (!file_) {
        throw std::system_error(error, "cannot open " + name_.string());
    }
    sizeBefore_ = file_->size();
    extentsBefore_ = file_->extents();
    named_.emplace(*file_);
}

void FileUnderPasses::StartRepetition() {
    try {
        SeedFromClock(*options_.clock);
        blocks_.prepareRepetition();
    } catch (...) {
        overwritten_ = false;
    }
}

bool FileUnderPasses::WritePass(int pass, bool flush) {
    if (!overwritten_) {
        return false;
    }
    const int last = static_cast<int>(method_.passes.size());
    try {
        const std::span<const std::uint8_t> block = blocks_.blockForPass(pass);
        if (options_.verify && pass == last) {
            lastBlock_.assign(block.begin(), block.end());
        }
        if (ShredProgress* progress = options_.progress) {
            progress->setPassText(PassProgressText(method_, pass));
            progress->processPendingMessages();
        }
        // Named data first: one that refuses its pass (a stream held open
        // elsewhere) then keeps the file as it was, not half overwritten.
        if (!named_->WritePass(block)) {
            overwritten_ = false;
            failure_ = named_->Failure();
            return false;
        }
        const std::uint64_t before = written_;
        if (!PassOverData(*file_, options_, block, written_, flush)) {
            overwritten_ = false;
            failure_ = file_->failure();
            return false;
        }
        if (ShredProgress* progress = options_.progress) {
            progress->passWritten(pass, written_ - before);
        }
    } catch (...) {
        overwritten_ = false;
    }
    if (pass == last) {
        ++repetition_;
    }
    return overwritten_;
}

void FileUnderPasses::Finish(ShredReport* report, bool flushFirst) {
    if (report != nullptr) {
        report->written = written_;
    }
    if (flushFirst) {
        file_->flush();
    }
    const bool cancelled = options_.Cancelled();
    // Read first, then checked: a change made by another program up to the
    // reading shows in the check.
    const auto extentsAfter = overwritten_ ? file_->extents() : std::nullopt;
    if (overwritten_ && StillTheFileSeen(folder_, name_, identity_, *file_, sizeBefore_)) {
        placement_ =
            JudgePlacement(extentsBefore_, extentsAfter, file_->onVolumeThatWritesElsewhere());
        if (report != nullptr) {
            report->placement = placement_;
        }
    }
    if (overwritten_ && options_.verify && !cancelled) {
        Verify(report);
    }
    if (!overwritten_) {
        // The content could not be overwritten. Cutting and deleting the file
        // now would report it shredded while its data stays on the disk, so
        // it is kept, whole, under its own name for another attempt.
        file_->close();
        throw OverwriteFailed(name_, failure_);
    }
    if (cancelled) {
        // Stopped part-way: the file keeps its size and its name. Cut now, the
        // rest of its old data would lie in freed blocks that no later run
        // could reach; kept, it can simply be shredded again.
        file_->close();
        return;
    }
    const int namedData = named_->Remove(folder_);
    if (report != nullptr) {
        report->namedData = namedData;
    }
    file_->setSize(0);
    file_->close();
    const platform::Change removed = Remove();
    if (!removed.done() && report != nullptr && report->failure.empty()) {
        report->failure = CouldNotRemove(removed);
    }
}

void FileUnderPasses::Abandon(ShredReport* report) {
    if (report != nullptr) {
        report->written = written_;
    }
    overwritten_ = false;
    file_->close();
}

void FileUnderPasses::Verify(ShredReport* report) {
    // The medium must hold the last pass: read through the file past the
    // cache, and, for the administrator, the old blocks on the device
    // itself where the passes went over them in place.
    bool holds = HoldsLastPass(*file_, lastBlock_);
    if (holds && extentsBefore_ && placement_ == Placement::InPlace &&
        platform::RunningAsAdministrator()) {
        holds = DeviceHoldsLastPass(*file_, *extentsBefore_, lastBlock_).value_or(true);
    }
    overwritten_ = holds;
    if (report != nullptr) {
        report->verified = holds;
        if (!holds) {
            report->failure = "the medium did not give back the last pass";
        }
    }
}

platform::Change FileUnderPasses::Remove() {
    // The random part is drawn first; the sum is formed in 64 bits so it
    // never wraps.
    const std::int64_t number =
        static_cast<std::int64_t>(RandomBetween(1000, 9000)) + options_.clock->tickCount();
    const std::filesystem::path throwAway = std::to_string(number) + ".ZZZ";
    std::error_code ignored;
    const auto now = folder_.entry(name_, ignored);
    if (!now || now->identity != identity_) {
        return {};  // someone else's entry stands there now: not ours to remove
    }
    // The move never replaces an existing file: when the name is taken, the
    // file is deleted under its own name instead.
    return folder_.move(name_, throwAway).done() ? folder_.deleteFile(throwAway)
                                                 : folder_.deleteFile(name_);
}

}  // namespace quenlo::wipe

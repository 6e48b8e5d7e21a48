#include "wipe/ShredFile.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/PathText.h"
#include "platform/Storage.h"
#include "wipe/PatternBlocks.h"
#include "wipe/RandomSource.h"
#include "wipe/ShredState.h"

namespace quenlo::wipe {

ShredServices& CurrentShredServices() {
    static ShredServices services;
    return services;
}

ShredOptions OptionsFromShredState() {
    const ShredServices& services = CurrentShredServices();
    ShredOptions options;
    options.method = FindWipeMethod(ShredMethod);
    options.repeatCount = ShredRepeatCount;
    options.verify = ShredVerify;
    options.cancelled = &ShredCancelled;
    options.progress = services.progress;
    options.files = services.files;
    options.clock = services.clock;
    options.mappedElsewhere = services.mappedElsewhere;
    return options;
}

namespace {

using platform::File;
using platform::FileAttribute::Archive;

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

class OverwriteFailed : public std::system_error {
public:
    explicit OverwriteFailed(const std::filesystem::path& fileName)
        : std::system_error(std::make_error_code(std::errc::io_error),
                            "cannot overwrite " + fileName.string()) {}
};

// One pass with `block` over every part of the file that holds data.
// Returns false when the file could not be overwritten (a failed seek, size,
// query or write); a write that fails leaves the file no longer than it was.
bool WritePass(File& file, const ShredOptions& options, std::span<const std::uint8_t> block,
               std::uint64_t& bytesWritten) {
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
// every data range from the range's start, as WritePass wrote it.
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

// Where a file came from and what was noted on it (browsers' and file
// managers' extended attributes) goes with it: each value is overwritten
// where it lies, same size, with the last pass's pattern, through the open
// file. Returns the names overwritten, for RemoveExtendedAttributes.
std::vector<std::string> OverwriteExtendedAttributes(File& file,
                                                     std::span<const std::uint8_t> pattern) {
    std::vector<std::string> names;
    if (pattern.empty()) {
        return names;
    }
    for (const File::ExtendedAttribute& attribute : file.extendedAttributes()) {
        std::string value(attribute.size, '\0');
        for (std::size_t i = 0; i < value.size(); ++i) {
            value[i] = static_cast<char>(pattern[i % pattern.size()]);
        }
        if (file.overwriteExtendedAttribute(attribute.name, value)) {
            names.push_back(attribute.name);
        }
    }
    return names;
}

// Once the overwritten values are on the medium: a block of attributes
// freed before that would keep the old values there, as a removed folder's
// block keeps its entries. Then they are removed.
void RemoveExtendedAttributes(platform::Folder& folder, File& file,
                              const std::vector<std::string>& names) {
    if (names.empty()) {
        return;
    }
    folder.checkpointJournal(platform::JournalStep::Checkpoint);
    for (const std::string& name : names) {
        file.removeExtendedAttribute(name);
    }
}

// The procedure all five methods share: open; the passes, `repetitions`
// times; flush; cut to 0; close; unless cancelled, rename to a throw-away
// name and delete. `identity` is the file that was looked at under `name`;
// nothing else is opened, and the name is removed only while it is still
// that file.
void ShredWithMethod(platform::Folder& folder, const std::filesystem::path& name,
                     const platform::EntryIdentity& identity, const ShredOptions& options,
                     ShredReport* report = nullptr) {
    const WipeMethodInfo& method = *options.method;
    const std::int32_t repetitions = method.honoursRepeatCount ? options.repeatCount : 1;
    std::error_code error;
    std::unique_ptr<File> file = folder.openFile(name, identity, error);
    if (!file) {
        throw std::system_error(error, "cannot open " + name.string());
    }
    const auto sizeBefore = file->size();
    const auto extentsBefore = file->extents();

    bool overwritten = true;
    std::uint64_t written = 0;
    std::vector<std::uint8_t> lastBlock;  // what the last pass wrote, for the read-back
    std::vector<std::string> attributes;  // extended attributes overwritten
    try {
        PatternBlocks blocks(method);
        for (std::int32_t repetition = 0; repetition < repetitions && overwritten; ++repetition) {
            SeedFromClock(*options.clock);
            blocks.prepareRepetition();
            for (int pass = 1; pass <= static_cast<int>(method.passes.size()); ++pass) {
                const std::span<const std::uint8_t> block = blocks.blockForPass(pass);
                if (options.verify && pass == static_cast<int>(method.passes.size())) {
                    lastBlock.assign(block.begin(), block.end());
                }
                if (ShredProgress* progress = options.progress) {
                    progress->setPassText(PassProgressText(method, pass));
                    progress->processPendingMessages();
                }
                if (!WritePass(*file, options, block, written)) {
                    overwritten = false;
                    break;
                }
                if (pass == static_cast<int>(method.passes.size()) &&
                    repetition + 1 == repetitions && !options.Cancelled()) {
                    attributes = OverwriteExtendedAttributes(*file, block);
                }
            }
        }
    } catch (...) {
        overwritten = false;
    }
    if (report != nullptr) {
        report->written = written;
    }

    file->flush();
    RemoveExtendedAttributes(folder, *file, attributes);
    Placement placement = Placement::InPlace;
    // Read first, then checked: a change made by another program up to the
    // reading shows in the check.
    const auto extentsAfter = overwritten ? file->extents() : std::nullopt;
    if (overwritten && StillTheFileSeen(folder, name, identity, *file, sizeBefore)) {
        placement =
            JudgePlacement(extentsBefore, extentsAfter, file->onVolumeThatWritesElsewhere());
        if (report != nullptr) {
            report->placement = placement;
        }
    }
    if (overwritten && options.verify && !options.Cancelled()) {
        // The medium must hold the last pass: read through the file past the
        // cache, and, for the administrator, the old blocks on the device
        // itself where the passes went over them in place.
        bool holds = HoldsLastPass(*file, lastBlock);
        if (holds && extentsBefore && placement == Placement::InPlace &&
            platform::RunningAsAdministrator()) {
            holds = DeviceHoldsLastPass(*file, *extentsBefore, lastBlock).value_or(true);
        }
        overwritten = holds;
        if (report != nullptr) {
            report->verified = holds;
            if (!holds) {
                report->failure = "the medium did not give back the last pass";
            }
        }
    }
    if (!overwritten) {
        // The content could not be overwritten. Cutting and deleting the file
        // now would report it shredded while its data stays on the disk, so
        // it is kept, whole, under its own name for another attempt.
        file->close();
        throw OverwriteFailed(name);
    }
    if (options.Cancelled()) {
        // Stopped part-way: the file keeps its size and its name. Cut now, the
        // rest of its old data would lie in freed blocks that no later run
        // could reach; kept, it can simply be shredded again.
        file->close();
        return;
    }
    file->setSize(0);
    file->close();

    // The random part is drawn first; the sum is formed in 64 bits so it
    // never wraps.
    const std::int64_t number =
        static_cast<std::int64_t>(RandomBetween(1000, 9000)) + options.clock->tickCount();
    const std::filesystem::path throwAway = std::to_string(number) + ".ZZZ";
    std::error_code ignored;
    const auto now = folder.entry(name, ignored);
    if (!now || now->identity != identity) {
        return;  // someone else's entry stands there now: not ours to remove
    }
    // The move never replaces an existing file: when the name is taken, the
    // file is deleted under its own name instead.
    if (folder.move(name, throwAway)) {
        folder.deleteFile(throwAway);
    } else {
        folder.deleteFile(name);
    }
}

// The folder that holds `fileName`, as the user named it.
std::unique_ptr<platform::Folder> ContainingFolder(platform::FileSystem& files,
                                                   const std::filesystem::path& fileName,
                                                   std::error_code& error) {
    const std::filesystem::path parent = fileName.parent_path();
    return files.openContainingFolder(parent.empty() ? "." : parent, error);
}

// Runs a method routine on a path: the folder is opened once and the file
// looked at there; errors are thrown as the routines document.
void ShredPath(const std::filesystem::path& fileName, WipeMethod method, std::int32_t repetitions) {
    ShredOptions options = OptionsFromShredState();
    options.method = FindWipeMethod(method);
    options.repeatCount = repetitions;
    std::error_code error;
    auto folder = ContainingFolder(*options.files, fileName, error);
    if (!folder) {
        throw std::system_error(error, "cannot open " + fileName.string());
    }
    const auto entry = folder->entry(fileName.filename(), error);
    if (!entry) {
        throw std::system_error(error, "cannot open " + fileName.string());
    }
    ShredWithMethod(*folder, fileName.filename(), entry->identity, options);
}

}  // namespace

void ShredSimpleOnePass(const std::filesystem::path& fileName, std::int32_t repeatCount) {
    ShredPath(fileName, wmSimpleOnePass, repeatCount);
}

void ShredSimpleTwoPass(const std::filesystem::path& fileName, std::int32_t repeatCount) {
    ShredPath(fileName, wmSimpleTwoPass, repeatCount);
}

void ShredDoD(const std::filesystem::path& fileName, std::int32_t repeatCount) {
    ShredPath(fileName, wmDoD, repeatCount);
}

void ShredMilitary(const std::filesystem::path& fileName, std::int32_t repeatCount) {
    ShredPath(fileName, wmMilitary, repeatCount);
}

void ShredGutmann(const std::filesystem::path& fileName) {
    ShredPath(fileName, wmGutmann, 1);
}

bool FileStillExists(platform::FileSystem& files, const std::filesystem::path& fileName) {
    const std::uint32_t attributes = files.getAttributes(fileName);
    if (attributes != platform::InvalidFileAttributes) {
        return !platform::IsFolder(attributes);
    }
    // Unreadable attributes: believe the folder's listing.
    std::filesystem::path folder = fileName.parent_path();
    auto search = files.findFirst(folder.empty() ? std::filesystem::path(".") : folder);
    if (!search) {
        return false;
    }
    const std::filesystem::path name = fileName.filename();
    platform::FindData entry;
    while (search->next(entry)) {
        if (entry.name == name) {
            return !platform::IsFolder(entry.attributes);
        }
    }
    return false;
}

bool FileStillExistsIn(platform::Folder& folder, const std::filesystem::path& name) {
    std::error_code error;
    if (const auto entry = folder.entry(name, error)) {
        return !platform::IsFolder(entry->attributes);
    }
    if (error == std::errc::no_such_file_or_directory) {
        return false;
    }
    // Unreadable attributes: believe the folder's listing.
    auto search = folder.search();
    if (!search) {
        return true;  // nothing shows it gone
    }
    platform::FindData entry;
    while (search->next(entry)) {
        if (entry.name == name) {
            return !platform::IsFolder(entry.attributes);
        }
    }
    return false;
}

std::string FailureReason(const std::error_code& error) {
    if (error == platform::StaleEntryError()) {
        return "swapped for another file while the job ran";
    }
    if (error == std::errc::permission_denied) {
        return "no permission";
    }
    if (error == std::errc::operation_not_permitted) {
        return "not permitted (immutable or append-only)";
    }
    if (error == std::errc::text_file_busy || error == std::errc::device_or_resource_busy) {
        return "in use";
    }
    if (error == std::errc::is_a_directory || error == std::errc::operation_not_supported) {
        return "not a regular file";
    }
    if (error == std::errc::io_error) {
        return "could not be overwritten";
    }
    return error.message();
}

namespace {

// Records why the file is still there (the first reason found stands).
bool Failed(ShredReport* report, std::string reason) {
    if (report != nullptr && report->failure.empty()) {
        report->failure = std::move(reason);
    }
    return false;
}

}  // namespace

namespace {

bool MappedElsewhere(const ShredOptions& options, const platform::EntryIdentity& identity) {
    const auto& mapped = options.mappedElsewhere;
    return std::binary_search(mapped.begin(), mapped.end(), identity);
}

}  // namespace

std::string OtherNamesReason(std::uint32_t otherNames) {
    return "has " + std::to_string(otherNames) + " other names (hard links)";
}

bool ShredFileIn(platform::Folder& folder, const std::filesystem::path& name,
                 const std::optional<platform::EntryIdentity>& expected, ShredReport* report,
                 std::uint32_t namesToShred) {
    return ShredFileIn(folder, name, OptionsFromShredState(), expected, report, namesToShred);
}

bool ShredFileIn(platform::Folder& folder, const std::filesystem::path& name,
                 const ShredOptions& options,
                 const std::optional<platform::EntryIdentity>& expected, ShredReport* report,
                 std::uint32_t namesToShred) {
    if (options.method == nullptr) {
        return !FileStillExistsIn(folder, name);
    }
    std::error_code error;
    const std::optional<platform::FindData> entry = folder.entry(name, error);
    if (!entry) {
        // Only "there is no such file" may count as gone: a file that cannot
        // be looked at must not be reported shredded just because it cannot
        // be seen.
        return error == std::errc::no_such_file_or_directory ||
               Failed(report, FailureReason(error));
    }
    if (expected && entry->identity != *expected) {
        // Not what was seen there: left alone.
        return Failed(report, FailureReason(platform::StaleEntryError()));
    }
    if (platform::IsLink(entry->attributes)) {
        // A link: remove the link itself. What it points to is not the user's
        // choice of file to destroy and is never written.
        folder.deleteFile(name);
        return !FileStillExistsIn(folder, name);
    }
    if (MappedElsewhere(options, entry->identity)) {
        return Failed(report, "in use (mapped into the memory of another program)");
    }
    if (entry->links > std::max<std::uint32_t>(namesToShred, 1)) {
        // Other names of the file lie outside what is being shredded: its
        // data is theirs too and stays, and so does this name.
        return Failed(report, OtherNamesReason(entry->links - 1));
    }
    if (const auto lower = folder.lowerLayerCopy(name)) {
        // Written through the overlay, the upper copy would be shredded and
        // the user told so, while the file stays whole below.
        return Failed(report, "its data lies in an overlay's lower layer (" +
                                  platform::pathToNativeText(*lower) +
                                  "), which shredding through the overlay cannot reach");
    }
    folder.setAttributes(name, Archive, entry->identity);
    try {
        ShredWithMethod(folder, name, entry->identity, options, report);
    } catch (const std::system_error& caught) {
        if (caught.code() != std::errc::no_such_file_or_directory) {
            return Failed(report, FailureReason(caught.code()));
        }
    } catch (...) {
        return Failed(report, "could not be overwritten");
    }
    if (FileStillExistsIn(folder, name)) {
        return Failed(report, options.Cancelled() ? "cancelled" : "could not be removed");
    }
    return true;
}

bool ShredFile(const std::filesystem::path& fileName, ShredReport* report) {
    const ShredOptions options = OptionsFromShredState();
    std::error_code error;
    auto folder = ContainingFolder(*options.files, fileName, error);
    if (!folder) {
        // A folder on the way that does not exist holds no file; any other
        // failure (a name too long, a folder that cannot be searched) means
        // the file could not be reached.
        return error == std::errc::no_such_file_or_directory &&
               !FileStillExists(*options.files, fileName);
    }
    return ShredFileIn(*folder, fileName.filename(), options, std::nullopt, report);
}

}  // namespace quenlo::wipe

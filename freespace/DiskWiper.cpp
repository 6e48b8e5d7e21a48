/*
 * Runs a free-space wipe on a detached worker thread, one drive at a time. Start resolves the
 * method, hands a new TDiskWiper to the thread, and returns a handle that completes once the wiper
 * has been destroyed. Execute wraps Run and, on an exception, cleans up and returns the window to
 * idle. For each drive, WipeDrive cleans the temporary folder, releases the ext4 reserve and
 * optionally overwrites cluster tips. It then fills the free space, restores the reserve, cleans
 * again, and trims and clears journals. The fill reports back through FillStarted, FillProgress
 * and FillLogLine. Every window change runs through Synchronize while the worker waits, so state_,
 * drive_ and fillStart_ are shared without a lock, and Stop reaches the worker only through
 * state_.Cancelled.
 */
#include "freespace/DiskWiper.h"

#include <exception>
#include <stdexcept>
#include <thread>

#include "freespace/ClusterTips.h"
#include "freespace/WipeEstimate.h"
#include "freespace/WipeJournal.h"
#include "platform/PathText.h"
#include "platform/Storage.h"
#include "wipe/JournalSweep.h"
#include "wipe/PatternBlocks.h"
#include "wipe/RandomSource.h"
#include "wipe/ShredFile.h"
#include "wipe/StorageCaveats.h"
#include "wipe/WipeMethods.h"

namespace quenlo::freespace {
namespace {

// Counts live worker threads. Start increments it before the thread exists, and the thread
// decrements it only after its wiper is destroyed, so a run is counted for its whole life.
std::atomic<int> runningThreads{0};

// Slept after each drive whose fill started. A drive whose fill never started returns before this
// pause.
constexpr auto kPauseAfterDrive = std::chrono::milliseconds(1500);

}  // namespace

void SetLowDiskSpacePolicy(platform::Registry& registry, bool restore) {
    // A key that cannot be opened makes both directions a silent no-op.
    auto key = registry.openKey(kPolicyKey);
    if (!key) {
        return;
    }
    if (restore) {
        key->deleteValue(kPolicyValue);
    } else {
        key->writeDword(kPolicyValue, 1);
    }
}

void ResetLowDiskSpacePolicy(platform::Registry& registry) {
    // Writes 0 rather than deleting the value. It is called from SyncDiskFinished at the end of
    // each drive, while Run deletes the value only after the last drive.
    if (auto key = registry.openKey(kPolicyKey)) {
        key->writeDword(kPolicyValue, 0);
    }
}

// Floors first, then rounds half to even. Example: 7/2 gives quotient 3, remainder 1, and twice 2
// equals the denominator with 3 odd, so 4. For 5/2, 2 is even and stays. For -7/2, truncation
// gives -3 r -1, normalized to -4 r 1, and -4 is even, so -4. A zero denominator yields 0.
std::int64_t RoundedQuotient(std::int64_t numerator, std::int64_t denominator) {
    if (denominator == 0) {
        return 0;
    }
    // Flipping both signs keeps the value while making the denominator positive, which the
    // remainder normalization below relies on.
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    std::int64_t quotient = numerator / denominator;
    std::int64_t remainder = numerator % denominator;
    if (remainder < 0) {
        --quotient;
        remainder += denominator;
    }
    const std::int64_t twice = remainder * 2;
    if (twice > denominator || (twice == denominator && quotient % 2 != 0)) {
        ++quotient;
    }
    return quotient;
}

TDiskWiper::TDiskWiper(const wipe::WipeMethodInfo& method, WipeWindow& window,
                       platform::WindowThread& windowThread, DiskWiperServices services)
    : method_(method),
      window_(window),
      windowThread_(windowThread),
      services_(std::move(services)),
      fill_(services_.fill) {
    state_.Method = method.method;
}

WipeRun TDiskWiper::Start(std::string drives, std::int32_t method, WipeWindow& window,
                          platform::WindowThread& windowThread, DiskWiperServices services) {
    // An unknown method throws here, before the counter is touched or any thread exists.
    const wipe::WipeMethodInfo* info = wipe::FindWipeMethod(method);
    if (info == nullptr) {
        throw std::invalid_argument("Wipe method out of range: " + std::to_string(method));
    }
    auto wiper = std::make_unique<TDiskWiper>(*info, window, windowThread, std::move(services));
    wiper->Drives = std::move(drives);
    std::promise<void> ended;
    WipeRun run(ended.get_future().share());
    ++runningThreads;
    std::thread([wiper = std::move(wiper), ended = std::move(ended)]() mutable {
        platform::LowerCurrentThreadPriority();
        wiper->Execute();
        // The wiper is destroyed before the count drops and before the promise is set, so
        // WipeRun::wait returns only after all of its members are gone.
        wiper.reset();
        --runningThreads;
        ended.set_value();
    }).detach();
    return run;
}

int TDiskWiper::RunningThreads() {
    return runningThreads.load();
}

platform::Registry& TDiskWiper::registry() {
    // A null registry in the services means the current user's registry.
    return services_.registry != nullptr ? *services_.registry : platform::currentUserRegistry();
}

void TDiskWiper::Synchronize(const std::function<void()>& step) {
    // runAndWait blocks the worker until the step has run on the window thread. This is what lets
    // the steps read state_ without a lock.
    windowThread_.runAndWait(step);
}

void TDiskWiper::Log(std::string_view caption, int icon) {
    // The caption is copied into a string so the step owns its text.
    const std::string text(caption);
    Synchronize([this, text, icon] { window_.AddLogLine(text, icon); });
}

void TDiskWiper::Execute() {
    try {
        Run();
    } catch (const std::exception& error) {
        // Leave nothing behind and the window usable: the drive's temporary
        // files go, the policy value goes, the window returns to idle.
        std::string what = error.what();
        // Each clean-up step has its own try, so one failing step does not skip the next. Its
        // message is appended to the single error line shown in the log.
        try {
            CleanTempFolder();
        } catch (const std::exception& cleaning) {
            what += "; its temporary files could not be removed: " + std::string(cleaning.what());
        }
        try {
            SetLowDiskSpacePolicy(registry(), true);
        } catch (const std::exception& policy) {
            what += "; the low-disk-space notice could not be turned on again: " +
                    std::string(policy.what());
        }
        try {
            Synchronize([this, what] {
                ShowIdle();
                window_.AddLogLine(std::string(kErrorLinePrefix) + what, kWarningIcon);
            });
        } catch (...) {
        }
    }
    // Runs whether or not Run threw, so the window always learns that the thread is ending.
    try {
        Synchronize([this] { window_.WipeThreadEnded(); });
    } catch (...) {
        // The window is gone: nobody is left to tell.
    }
}

namespace {

// The first seconds of a fill say more about the cache than about the disk.
constexpr std::uint32_t kRateSettleMilliseconds = 2000;

// The reserve ext4 keeps for itself is given to the fill when running as
// the administrator, and put back when the drive's fill ends, however it
// ends; the journal holds the value meanwhile, for a run that is killed.
class ReleasedReserve {
public:
    // The journal records the reserve before it is set to 0, so a run killed in between can still
    // be put right. If setting it fails, the journal entry is withdrawn and reserve_ stays empty,
    // which makes Restore a no-op.
    ReleasedReserve(WipeJournal& journal, const std::optional<std::filesystem::path>& root)
        : journal_(journal) {
        if (!root || !platform::RunningAsAdministrator()) {
            return;
        }
        const auto reserve = platform::FileSystemReserveOf(*root);
        if (!reserve || reserve->clusters == 0) {
            return;
        }
        journal_.ReserveReleased(reserve->control, reserve->clusters);
        if (platform::SetFileSystemReserve(reserve->control, 0)) {
            reserve_ = reserve;
        } else {
            journal_.ReserveRestored(reserve->control);
        }
    }
    ~ReleasedReserve() { Restore(); }
    ReleasedReserve(const ReleasedReserve&) = delete;
    ReleasedReserve& operator=(const ReleasedReserve&) = delete;

    void Restore() {
        // reserve_ is cleared even when the restore fails, so only one attempt is made; on failure
        // the journal keeps its entry for the next start.
        if (reserve_ && platform::SetFileSystemReserve(reserve_->control, reserve_->clusters)) {
            journal_.ReserveRestored(reserve_->control);
        }
        reserve_.reset();
    }

private:
    WipeJournal& journal_;
    std::optional<platform::FileSystemReserve> reserve_;
};

// "1.6 MB reserved for the administrator and 640.0 KB reserved by the file
// system were out of reach"; empty when nothing was.
std::string UnreachedText(const std::filesystem::path& root) {
    // One part yields "X was out of reach", two yield "X and Y were out of reach", and unknown or
    // zero figures yield an empty string.
    const auto reserved = platform::ReservedSpaceOf(root);
    if (!reserved) {
        return {};
    }
    std::vector<std::string> parts;
    if (reserved->forAdministrator > 0) {
        parts.push_back(SizeText(reserved->forAdministrator) + " reserved for the administrator");
    }
    if (reserved->byFileSystem > 0) {
        parts.push_back(SizeText(reserved->byFileSystem) + " reserved by the file system");
    }
    if (parts.empty()) {
        return {};
    }
    return (parts.size() == 1 ? parts[0] + " was" : parts[0] + " and " + parts[1] + " were") +
           " out of reach";
}

}  // namespace

void TDiskWiper::Run() {
    SetLowDiskSpacePolicy(registry(), false);
    // Set once for the whole run and copied into each drive's FillDrive in WipeDrive.
    state_.RemovableChunk = 64;
    bool anyWiped = false;
    for (const char letter : Drives) {
        const bool wiped = WipeDrive(letter);
        // Read after WipeDrive, which resets the count to 0 at its start, so DriveDone receives
        // only this drive's bytes.
        const std::int64_t written = state_.BytesWritten;
        Synchronize([this, letter, wiped, written] { window_.DriveDone(letter, wiped, written); });
        anyWiped = wiped || anyWiped;
    }
    SetLowDiskSpacePolicy(registry(), true);
    if (anyWiped) {
        Log(kFinishedLine, kInformationIcon);
    } else {
        Log(kNothingWipedLine, kWarningIcon);
    }
}

bool TDiskWiper::WipeDrive(char letter) {
    // The drive is opened before the first clean, because CleanTempFolder works on drive_.
    drive_ = OpenFillDrive(letter, services_.fill);
    state_.DriveRoot = drive_.root;
    const std::string caption = std::string("DISK ") + letter;
    Synchronize([this, caption] { window_.SetDiskCaption(caption); });
    Log(std::string(kStartLinePrefix) + state_.DriveRoot, kInformationIcon);
    // Kept from the first clean and told only if the fill ends without a failure.
    const std::string foreignFolder = CleanTempFolder().warning;
    const auto& root = drive_.path;
    WipeJournal journal(registry());
    // Declared here so that its destructor restores the reserve if an exception leaves WipeDrive.
    ReleasedReserve released(journal, root);
    if (root) {
        journal.TemporaryFolderInUse(*root / std::string(kTempFolderName));
    }
    state_.Removable = services_.driveType(letter) == platform::DriveType::Removable;
    drive_.removable = state_.Removable;
    drive_.removableChunk = state_.RemovableChunk;
    state_.BytesWritten = 0;
    // Tips are overwritten only for a drive with a path and an open root folder, with the option
    // on and no Stop pending.
    if (root && drive_.folder && services_.clusterTips && !state_.Cancelled) {
        WipeTips(journal);
    }
    // Read by SyncProgress on the window thread to compute the measured rate.
    fillStart_ = services_.fill.clock->tickCount();
    const FillOutcome outcome = fill_.Fill(drive_, method_, *this);
    state_.BytesWritten = outcome.bytesWritten;
    if (!state_.Cancelled) {
        // The rate of a whole fill, for the wizard's next estimate.
        RecordWriteRate(registry(),
                        static_cast<std::uint64_t>(outcome.bytesWritten) *
                            static_cast<std::uint64_t>(method_.fillPasses.size()),
                        services_.fill.clock->tickCount() - fillStart_);
    }
    TellFillOutcome(outcome, foreignFolder);
    // Done after TellFillOutcome, because UnreachedText must measure while the reserve is still
    // released, and before the final clean.
    released.Restore();
    const CleanOutcome cleaned = CleanTempFolder();
    if (!cleaned.leftInTempFolder.empty()) {
        Log(state_.DriveRoot + std::string(kTempFolderName) + ": " + cleaned.leftInTempFolder,
            kWarningIcon);
    }
    if (!cleaned.fillFilesLeft.empty()) {
        // The journal keeps the folder, so the next start of Quenlo or of
        // quenlo-cli deletes what the drive would not let go of now.
        Log(state_.DriveRoot + std::string(kTempFolderName) + ": " + cleaned.fillFilesLeft +
                "; the next start of Quenlo deletes it",
            kWarningIcon);
    } else if (root) {
        // The journal entry is dropped only when no fill file stayed behind.
        journal.TemporaryFolderRemoved(*root / std::string(kTempFolderName));
    }
    // Returns before trim, journal clearing and the pause, but the window is still returned to
    // idle.
    if (outcome.notStarted) {
        Synchronize([this] { SyncDiskFinished(); });
        return false;
    }
    if (root && services_.trimAfterFill && !state_.Cancelled) {
        Trim(*root);
    }
    if (root && !state_.Cancelled) {
        ClearJournal(*root);
    }
    // A drive whose fill failed or fell short of its free space was said
    // above not to be wiped completely; it is never called wiped.
    // Nor is one its fill still fills.
    const bool filled =
        outcome.failure.empty() && outcome.unreachedFree == 0 && cleaned.fillFilesLeft.empty();
    if (filled) {
        Log(std::string(kWipedLinePrefix) + state_.DriveRoot, kInformationIcon);
    }
    Synchronize([this] { SyncDiskFinished(); });
    // Only drives that reach this point are followed by the pause.
    services_.sleep(kPauseAfterDrive);
    return filled;
}

void TDiskWiper::TellFillOutcome(const FillOutcome& outcome, const std::string& foreignFolder) {
    const std::string& driveRoot = state_.DriveRoot;
    // While cancelled, only the not-started line and the foreign-folder line can be logged; the
    // other branches are checked in order, and only the first that matches is told.
    if (!state_.Cancelled && outcome.passesWentElsewhere) {
        Log(std::string(kCopyOnWriteLinePrefix) + driveRoot, kInformationIcon);
    }
    if (outcome.notStarted) {
        // Nothing was written: the drive is not called wiped.
        Log(std::string(kNotWipedLinePrefix) + driveRoot + ": " + outcome.failure, kWarningIcon);
    } else if (!state_.Cancelled && !outcome.failure.empty()) {
        // Never let a drive that was not filled pass for a wiped one.
        Log(std::string(kIncompleteLinePrefix) + driveRoot + ": " + outcome.failure, kWarningIcon);
    } else if (!state_.Cancelled && outcome.unreachedFree > 0) {
        Log(std::string(kIncompleteLinePrefix) + driveRoot + ": " +
                SizeText(static_cast<std::uint64_t>(outcome.unreachedFree)) +
                " of free space was not reached: " + outcome.unreachedReason,
            kWarningIcon);
    } else if (!state_.Cancelled && drive_.path) {
        // Measured while the drive is full and the reserve still released:
        // what no writer of ours was given.
        if (const std::string unreached = UnreachedText(*drive_.path); !unreached.empty()) {
            Log(std::string(kIncompleteLinePrefix) + driveRoot + ": " + unreached, kWarningIcon);
        }
    }
    if (!foreignFolder.empty() && outcome.failure.empty()) {
        Log(std::string(kIncompleteLinePrefix) + driveRoot + ": " + foreignFolder, kWarningIcon);
    }
}

CleanOutcome TDiskWiper::CleanTempFolder() {
    // With no drive letter set there is nothing to clean, and an empty outcome is returned.
    // Execute's error path relies on this when no drive was opened.
    if (drive_.letter == '\0') {
        return {};
    }
    return fill_.CleanTempFolder(drive_);
}

void TDiskWiper::ClearJournal(const std::filesystem::path& root) {
    const auto facts = platform::StorageFactsOf(root);
    // Unknown storage facts are treated the same as a copy-on-write drive, and nothing is cleared.
    if (!facts || facts->writesElsewhere) {
        return;  // old metadata lay in the free space the fill overwrote
    }
    // A file system without such a journal says so, and nothing is done.
    const wipe::JournalNotice notice =
        wipe::JournalSweep::NoticeFor(root, *facts, platform::ClearJournal(root));
    if (!notice.text.empty()) {
        // Names alone are told; kept file data means the wipe fell short.
        Log(notice.text, notice.keepsData ? kWarningIcon : kInformationIcon);
    }
    // Runs whether or not the journal notice had any text.
    TellNtfsRecords(*facts);
}

void TDiskWiper::TellNtfsRecords(const platform::StorageFacts& facts) {
    if (services_.clearChangeJournal &&
        facts.changeJournal != platform::StorageFacts::ChangeJournal::None) {
        if (const std::error_code error = platform::ClearChangeJournal(facts.mountPoint)) {
            Log("The change journal of " + state_.DriveRoot +
                    " could not be deleted: " + error.message(),
                kWarningIcon);
        } else {
            Log("Deleted the change journal of " + state_.DriveRoot + " and made a new, empty one",
                kInformationIcon);
        }
        return;
    }
    if (const std::string records = wipe::NtfsRecordsCaveat(facts); !records.empty()) {
        Log(state_.DriveRoot + ": " + records, kInformationIcon);
    }
}

void TDiskWiper::WipeTips(WipeJournal& journal) {
    // Other file systems get one information line and no walk.
    if (!KeepsClusterTips(drive_.fileSystem)) {
        Log(state_.DriveRoot + ": cluster tips are overwritten on NTFS, exFAT and FAT; " +
                (drive_.fileSystem.empty() ? std::string("this file system") : drive_.fileSystem) +
                " gives no file more than it holds to the end of its last block",
            kInformationIcon);
        return;
    }
    Log("Overwriting the cluster tips of every file on " + state_.DriveRoot, kInformationIcon);
    TipsRun run;
    run.root = drive_.folder.get();
    run.rootPath = *drive_.path;
    run.journal = &journal;
    run.stop = [this] { return state_.Cancelled; };
    // Matches the whole entry name, so only the fill's own folder in the root is skipped.
    run.skipInRoot = [](const std::filesystem::path& name) {
        return name == std::filesystem::path(std::string(kTempFolderName));
    };
    // The random source is seeded before PatternBlocks builds random passes. There is one pattern
    // per method pass, as opposed to the fill's fillPasses.
    wipe::SeedFromClock(*services_.fill.clock);
    wipe::PatternBlocks blocks(method_);
    blocks.prepareRepetition();
    for (int pass = 1; pass <= static_cast<int>(method_.passes.size()); ++pass) {
        const auto block = blocks.blockForPass(pass);
        run.passes.emplace_back(block.begin(), block.end());
    }
    const std::uint32_t start = services_.fill.clock->tickCount();
    const TipsOutcome outcome = WipeClusterTips(run);
    // Milliseconds to seconds; the unsigned subtraction handles a single wrap of the tick counter.
    const double seconds = (services_.fill.clock->tickCount() - start) / 1000.0;
    Log(TipsSummary(outcome, seconds), outcome.skipped.empty() ? kInformationIcon : kWarningIcon);
    constexpr std::size_t kNamedSkips = 20;
    // At most 20 files are named. Example: 23 skipped files give 20 named lines and then "3 more
    // files".
    for (std::size_t i = 0; i < outcome.skipped.size() && i < kNamedSkips; ++i) {
        Log("Cluster tip left: " + platform::pathToNativeText(outcome.skipped[i].path) + ": " +
                outcome.skipped[i].reason,
            kWarningIcon);
    }
    if (outcome.skipped.size() > kNamedSkips) {
        Log("Cluster tips left: " + std::to_string(outcome.skipped.size() - kNamedSkips) +
                " more files",
            kWarningIcon);
    }
}

void TDiskWiper::Trim(const std::filesystem::path& root) {
    const auto facts = platform::StorageFactsOf(root);
    // Missing storage facts are treated as a device that takes no discard requests.
    if (!facts || !facts->discard) {
        Log(state_.DriveRoot + " takes no trim requests; its free space was not trimmed",
            kInformationIcon);
        return;
    }
    // The temporary files' blocks are free once the deletes are committed.
    if (drive_.folder) {
        drive_.folder->flushVolume();
    }
    std::error_code error;
    if (const auto trimmed = platform::TrimFreeSpace(root, error)) {
        Log("Trimmed " + SizeText(*trimmed) + " of free space on " + state_.DriveRoot,
            kInformationIcon);
    } else {
        Log("The free space of " + state_.DriveRoot + " could not be trimmed" +
                wipe::Because(error),
            kWarningIcon);
    }
}

void TDiskWiper::FillStarted(const FillFigures& figures) {
    TakeFigures(figures);
    // The figures are stored before the step, so SyncFillStarted reads this drive's values.
    Synchronize([this] { SyncFillStarted(); });
}

bool TDiskWiper::FillProgress(const FillFigures& figures, std::int64_t bytesWritten) {
    TakeFigures(figures);
    state_.BytesWritten = bytesWritten;
    Synchronize([this] { SyncProgress(); });
    // Cancelled may have been set inside SyncProgress just above, so a Stop click is returned to
    // the fill on the same report.
    return !state_.Cancelled;
}

void TDiskWiper::TakeFigures(const FillFigures& figures) {
    state_.FreeAvailable = figures.freeAvailable;
    state_.TotalBytes = figures.totalBytes;
    state_.TotalFree = figures.totalFree;
    state_.ProgressDivisor = figures.progressDivisor;
    state_.TickInterval = figures.tickInterval;
}

void TDiskWiper::FillLogLine(std::string_view caption, int icon) {
    Log(caption, icon);
}

void TDiskWiper::SyncFillStarted() {
    // Shows the first two characters of the drive root.
    window_.SetDiskCaption("DRIVE " + state_.DriveRoot.substr(0, 2));
    // The range and the position in SyncProgress use the same divisor. Example: 10,000,000 free
    // bytes with a divisor of 1,000 give a range of 0..10,000.
    window_.SetProgressRange(0, RoundedQuotient(state_.TotalFree, state_.ProgressDivisor));
    window_.SetProgressPosition(0);
    window_.SetWipeRunning(true);
    window_.SetStartVisible(false);
    window_.SetStopVisible(true);
    window_.StartElapsedTime();
    window_.SetBackEnabled(false);
}

void TDiskWiper::SyncProgress() {
    // This is the only place where a Stop click reaches the worker.
    if (window_.StopRequested()) {
        state_.Cancelled = true;
    }
    if (state_.Cancelled) {
        window_.AddLogLine(kCancelLine, kWarningIcon);
    }
    window_.SetProgressPosition(RoundedQuotient(state_.BytesWritten, state_.ProgressDivisor));
    const std::uint32_t elapsed = services_.fill.clock->tickCount() - fillStart_;
    // The rate is shown only after 2 s and once bytes exist. Example: 200,000,000 bytes with 2
    // passes over 4,000 ms gives 100,000,000 bytes per second.
    if (elapsed >= kRateSettleMilliseconds && state_.BytesWritten > 0) {
        window_.ShowMeasuredRate(static_cast<double>(state_.BytesWritten) *
                                 static_cast<double>(method_.fillPasses.size()) * 1000.0 / elapsed);
    }
}

void TDiskWiper::ShowIdle() {
    window_.SetStopVisible(false);
    window_.SetStartVisible(true);
    window_.StopElapsedTime();
    window_.SetBackEnabled(true);
    window_.SetWipeRunning(false);
}

void TDiskWiper::SyncDiskFinished() {
    const bool stopped = state_.Cancelled;
    // Cleared per drive so that the next drive starts uncancelled; the Stop is still remembered in
    // the local `stopped` for this drive.
    state_.Cancelled = false;
    // The worker cleaned the drive's temporary folder just before this step;
    // the window's thread never touches the drive (a clean here would block
    // the window while files are deleted).
    ResetLowDiskSpacePolicy(registry());
    ShowIdle();
    // A stopped drive leaves an empty bar. Otherwise the range is reset to 0..100 and shown full,
    // whatever divisor the fill used.
    if (stopped) {
        window_.SetProgressPosition(0);
    } else {
        window_.SetProgressRange(0, 100);
        window_.SetProgressPosition(100);
    }
}

}  // namespace quenlo::freespace

#include "freespace/DiskWiper.h"

#include "freespace/WipeEstimate.h"
#include "freespace/WipeJournal.h"
#include "platform/Storage.h"
#include "wipe/JournalSweep.h"

#include <exception>
#include <stdexcept>
#include <thread>

#include "wipe/WipeMethods.h"

namespace quenlo::freespace {
namespace {

std::atomic<int> runningThreads{0};

constexpr auto kPauseAfterDrive = std::chrono::milliseconds(1500);

}  // namespace

void SetLowDiskSpacePolicy(platform::Registry& registry, bool restore) {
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
    if (auto key = registry.openKey(kPolicyKey)) {
        key->writeDword(kPolicyValue, 0);
    }
}

std::int64_t RoundedQuotient(std::int64_t numerator, std::int64_t denominator) {
    if (denominator == 0) {
        return 0;
    }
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

TDiskWiper::TDiskWiper(WipeWindow& window, platform::WindowThread& windowThread,
                       DiskWiperServices services)
    : FreeSpaceFill(services.fill),
      window_(window),
      windowThread_(windowThread),
      services_(std::move(services)) {}

WipeRun TDiskWiper::Start(std::string drives, std::int32_t method, WipeWindow& window,
                          platform::WindowThread& windowThread, DiskWiperServices services) {
    if (wipe::FindWipeMethod(method) == nullptr) {
        throw std::invalid_argument("Wipe method out of range: " + std::to_string(method));
    }
    auto wiper = std::make_unique<TDiskWiper>(window, windowThread, std::move(services));
    wiper->Drives = std::move(drives);
    wiper->Method = method;
    std::promise<void> ended;
    WipeRun run(ended.get_future().share());
    ++runningThreads;
    std::thread([wiper = std::move(wiper), ended = std::move(ended)]() mutable {
        platform::LowerCurrentThreadPriority();
        wiper->Execute();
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
    return services_.registry != nullptr ? *services_.registry : platform::currentUserRegistry();
}

void TDiskWiper::Synchronize(const std::function<void()>& step) {
    windowThread_.runAndWait(step);
}

void TDiskWiper::Log(std::string_view caption, int icon) {
    const std::string text(caption);
    Synchronize([this, text, icon] { window_.AddLogLine(text, icon); });
}

void TDiskWiper::Execute() {
    try {
        Run();
    } catch (const std::exception& error) {
        // Leave nothing behind and the window usable: the drive's temporary
        // files go, the policy value goes, the window returns to idle.
        const std::string what = error.what();
        try {
            if (!DriveRoot.empty()) {
                CleanTempFolder(DriveRoot[0]);
            }
        } catch (...) {
        }
        try {
            SetLowDiskSpacePolicy(registry(), true);
        } catch (...) {
        }
        try {
            Synchronize([this, what] {
                ShowIdle();
                window_.AddLogLine(std::string(kErrorLinePrefix) + what, kWarningIcon);
            });
        } catch (...) {
        }
    }
    try {
        Synchronize([this] { window_.WipeThreadEnded(); });
    } catch (...) {
    }
}

namespace {
// The first seconds of a fill say more about the cache than about the disk.
constexpr std::uint32_t kRateSettleMilliseconds = 2000;
}  // namespace

namespace {

// The reserve ext4 keeps for itself is given to the fill when running as
// the administrator, and put back when the drive's fill ends, however it
// ends; the journal holds the value meanwhile, for a run that is killed.
class ReleasedReserve {
public:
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
    RemovableChunk = 64;
    bool anyWiped = false;
    for (const char letter : Drives) {
        DriveRoot = std::string(1, letter) + ":\\";
        const std::string caption = std::string("DISK ") + letter;
        Synchronize([this, caption] { window_.SetDiskCaption(caption); });
        Log(std::string(kStartLinePrefix) + DriveRoot, kInformationIcon);
        CleanTempFolder(letter);
        const std::string foreignFolder = CleanupWarning;
        const auto root = services_.fill.rootPath(letter);
        WipeJournal journal(registry());
        ReleasedReserve released(journal, root);
        if (root) {
            journal.TemporaryFolderInUse(*root / std::string(kTempFolderName));
        }
        Removable = services_.driveType(letter) == platform::DriveType::Removable;
        BytesWritten = 0;
        fillStart_ = services_.fill.clock->tickCount();
        FillWithMethod(Method);  // FillSimpleOnePass ... FillGutmann
        if (!Cancelled) {
            // The rate of a whole fill, for the wizard's next estimate.
            RecordWriteRate(registry(),
                            static_cast<std::uint64_t>(BytesWritten) *
                                static_cast<std::uint64_t>(FillPassCount(Method)),
                            services_.fill.clock->tickCount() - fillStart_);
        }
        if (!Cancelled && PassesWentElsewhere) {
            Log(std::string(kCopyOnWriteLinePrefix) + DriveRoot, kInformationIcon);
        }
        if (NotStarted) {
            // Nothing was written: the drive is not called wiped.
            Log(std::string(kNotWipedLinePrefix) + DriveRoot + ": " + Failure, kWarningIcon);
        } else if (!Cancelled && !Failure.empty()) {
            // Never let a drive that was not filled pass for a wiped one.
            Log(std::string(kIncompleteLinePrefix) + DriveRoot + ": " + Failure, kWarningIcon);
        } else if (!Cancelled && root) {
            // Measured while the drive is full and the reserve still released:
            // what no writer of ours was given.
            if (const std::string unreached = UnreachedText(*root); !unreached.empty()) {
                Log(std::string(kIncompleteLinePrefix) + DriveRoot + ": " + unreached,
                    kWarningIcon);
            }
        }
        released.Restore();
        CleanTempFolder(letter);
        if (!foreignFolder.empty() && Failure.empty()) {
            Log(std::string(kIncompleteLinePrefix) + DriveRoot + ": " + foreignFolder,
                kWarningIcon);
        }
        if (!LeftInTempFolder.empty()) {
            Log(DriveRoot + std::string(kTempFolderName) + ": " + LeftInTempFolder, kWarningIcon);
        }
        if (root) {
            journal.TemporaryFolderRemoved(*root / std::string(kTempFolderName));
        }
        if (NotStarted) {
            Synchronize([this] { SyncDiskFinished(); });
            continue;
        }
        if (root && services_.trimAfterFill && !Cancelled) {
            Trim(*root);
        }
        if (root && !Cancelled) {
            ClearJournal(*root);
        }
        anyWiped = true;
        Log(std::string(kWipedLinePrefix) + DriveRoot, kInformationIcon);
        Synchronize([this] { SyncDiskFinished(); });
        services_.sleep(kPauseAfterDrive);
    }
    SetLowDiskSpacePolicy(registry(), true);
    if (anyWiped) {
        Log(kFinishedLine, kInformationIcon);
    } else {
        Log(kNothingWipedLine, kWarningIcon);
    }
}

void TDiskWiper::ClearJournal(const std::filesystem::path& root) {
    const auto facts = platform::StorageFactsOf(root);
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
}

void TDiskWiper::Trim(const std::filesystem::path& root) {
    const auto facts = platform::StorageFactsOf(root);
    if (!facts || !facts->discard) {
        Log(DriveRoot + " takes no trim requests; its free space was not trimmed",
            kInformationIcon);
        return;
    }
    // The temporary files' blocks are free once the deletes are committed.
    services_.fill.files->flushVolume(root);
    if (const auto trimmed = platform::TrimFreeSpace(root)) {
        Log("Trimmed " + SizeText(*trimmed) + " of free space on " + DriveRoot, kInformationIcon);
    } else {
        Log("The free space of " + DriveRoot + " could not be trimmed", kWarningIcon);
    }
}

void TDiskWiper::FillStarted() {
    Synchronize([this] { SyncFillStarted(); });
}

void TDiskWiper::FillProgress() {
    Synchronize([this] { SyncProgress(); });
}

void TDiskWiper::FillLogLine(std::string_view caption, int icon) {
    Log(caption, icon);
}

void TDiskWiper::SyncFillStarted() {
    window_.SetDiskCaption("DRIVE " + DriveRoot.substr(0, 2));
    window_.SetProgressRange(0, RoundedQuotient(TotalFree, ProgressDivisor));
    window_.SetProgressPosition(0);
    window_.SetWipeRunning(true);
    window_.SetStartVisible(false);
    window_.SetStopVisible(true);
    window_.StartElapsedTime();
    window_.SetBackEnabled(false);
}

void TDiskWiper::SyncProgress() {
    if (window_.StopRequested()) {
        Cancelled = true;
    }
    if (Cancelled) {
        window_.AddLogLine(kCancelLine, kWarningIcon);
    }
    window_.SetProgressPosition(RoundedQuotient(BytesWritten, ProgressDivisor));
    const std::uint32_t elapsed = services_.fill.clock->tickCount() - fillStart_;
    if (elapsed >= kRateSettleMilliseconds && BytesWritten > 0) {
        window_.ShowMeasuredRate(static_cast<double>(BytesWritten) * FillPassCount(Method) *
                                 1000.0 / elapsed);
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
    const bool stopped = Cancelled;
    Cancelled = false;
    // The worker cleaned the drive's temporary folder just before this step;
    // the window's thread never touches the drive (a clean here would block
    // the window while files are deleted).
    ResetLowDiskSpacePolicy(registry());
    ShowIdle();
    if (stopped) {
        window_.SetProgressPosition(0);
    } else {
        window_.SetProgressRange(0, 100);
        window_.SetProgressPosition(100);
    }
}

}  // namespace quenlo::freespace

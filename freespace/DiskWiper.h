#pragma once

// A Free-space wipe in the background: for each chosen drive in turn, clear
// what an earlier run left, fill the free space with the method's passes,
// clear the temporary files again and log the outcome. Around the run the
// Explorer policy value "NoLowDiskSpaceChecks" is set (so the shell does not
// pester the user about a drive the wipe fills on purpose) and deleted again.
//
// The worker never touches the window itself: every change goes through
// WipeWindow on the window's thread, with the worker waiting, so the fill
// state those steps read needs no lock and log lines arrive in order.

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include "freespace/FillState.h"
#include "freespace/FreeSpaceFill.h"
#include "freespace/WipeWindow.h"
#include "platform/Registry.h"
#include "platform/Thread.h"

namespace quenlo::freespace {

class WipeJournal;

// The log lines of a run.
inline constexpr std::string_view kStartLinePrefix = "Start Wiping disk ";
inline constexpr std::string_view kCancelLine = "Wipe cancelled by user";
inline constexpr std::string_view kWipedLinePrefix = "Disk wiped ";
inline constexpr std::string_view kFinishedLine = "Wipe finshed.";
// When a drive's fill ended before the drive was full; followed by the
// drive root, ": " and why.
inline constexpr std::string_view kIncompleteLinePrefix = "Free space not wiped completely on ";
// Information after the fill of a copy-on-write drive, followed by the root.
inline constexpr std::string_view kCopyOnWriteLinePrefix =
    "Every free block was overwritten at least once; the file system gives each pass new blocks, "
    "so not every pass could reach every block on ";
// When a drive could not be filled at all; followed by the drive root, ": "
// and why.
inline constexpr std::string_view kNotWipedLinePrefix = "Free space not wiped on ";
// The last line of a run in which no drive was wiped.
inline constexpr std::string_view kNothingWipedLine = "No drive was wiped.";
// When an error ends the run early; followed by the error's text.
inline constexpr std::string_view kErrorLinePrefix = "Wipe stopped by an error: ";

// The policy value and its key under HKEY_CURRENT_USER.
inline constexpr std::string_view kPolicyKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
inline constexpr std::string_view kPolicyValue = "NoLowDiskSpaceChecks";

// restore false: the policy value becomes 1; restore true: it is deleted.
// A key that cannot be opened leaves the value alone.
void SetLowDiskSpacePolicy(platform::Registry& registry, bool restore);
// The policy value becomes 0 (created if missing).
void ResetLowDiskSpacePolicy(platform::Registry& registry);

struct DiskWiperServices {
    FillServices fill;
    platform::Registry* registry = nullptr;  // null: the current user's
    // GetDriveTypeW of a letter.
    std::function<platform::DriveType(char)> driveType = platform::GetDriveType;
    // The pause after each drive.
    std::function<void(std::chrono::milliseconds)> sleep = platform::Sleep;
    // After each drive's clean-up, ask a device that takes discard requests
    // to discard the free blocks (TRIM), so a flash device erases them.
    bool trimAfterFill = false;
    // Before each drive's fill, overwrite the cluster tips of its files
    // (see ClusterTips.h).
    bool clusterTips = false;
    // After each drive, delete NTFS's change journal and make a new one.
    bool clearChangeJournal = false;
};

// Rounds numerator / denominator to the nearest integer, halves to even.
std::int64_t RoundedQuotient(std::int64_t numerator, std::int64_t denominator);

// A started run, for whoever started it to wait on: its thread has ended
// once wait() returns.
class WipeRun {
public:
    explicit WipeRun(std::shared_future<void> ended) : ended_(std::move(ended)) {}
    void wait() const { ended_.wait(); }

private:
    std::shared_future<void> ended_;
};

class TDiskWiper : private FillReports {
public:
    // Starts a run on a thread of its own at below-normal priority and
    // returns at once; the run frees itself when it ends. `drives`: upper-case
    // letters, one per drive, in order; `method` 0..4. The window and the
    // window thread must outlive the run: WipeWindow::WipeThreadEnded is its
    // last call, and the returned handle tells when the thread is gone.
    // Throws std::invalid_argument for a method outside 0..4.
    static WipeRun Start(std::string drives, std::int32_t method, WipeWindow& window,
                         platform::WindowThread& windowThread, DiskWiperServices services = {});

    // How many runs' threads are alive in this process.
    static int RunningThreads();

    TDiskWiper(const wipe::WipeMethodInfo& method, WipeWindow& window,
               platform::WindowThread& windowThread, DiskWiperServices services);

    std::string Drives;

    // The thread body: the whole run. Never throws: an error ends the run
    // early with a warning line, the temporary files of the drive removed,
    // the policy value deleted and the window back in its idle state.
    void Execute();

    // Steps on the window's thread (the worker waits for them).
    void SyncFillStarted();
    void SyncProgress();
    void SyncDiskFinished();

private:
    // The fill's reports: kept in the fill state, carried to the window.
    void FillStarted(const FillFigures& figures) override;
    bool FillProgress(const FillFigures& figures, std::int64_t bytesWritten) override;
    void FillLogLine(std::string_view caption, int icon) override;
    // The fill's figures, into the fill state the window's steps read.
    void TakeFigures(const FillFigures& figures);

    void Run();
    // One drive: cleared, filled, cleared again, told; false when it was
    // not wiped.
    bool WipeDrive(char letter);
    // What the fill did, said in the log.
    void TellFillOutcome(const FillOutcome& outcome, const std::string& foreignFolder);
    // The drive's temporary folder emptied and removed.
    CleanOutcome CleanTempFolder();
    // The window's idle state: Stop hidden, Start shown, the elapsed time
    // stopped, Back enabled, not running.
    void ShowIdle();
    // Clears the drive's journal of the names of files deleted before the
    // wipe (ext4, as administrator); where it cannot, the log says what stays.
    void ClearJournal(const std::filesystem::path& root);
    // Discards the drive's free blocks after its fill, when the device takes it.
    void Trim(const std::filesystem::path& root);
    // Overwrites the cluster tips of every file on the drive the user may
    // write, and says what it did and what it left.
    void WipeTips(WipeJournal& journal);
    // What NTFS itself keeps of names: the change journal deleted and made
    // again where asked, else said.
    void TellNtfsRecords(const platform::StorageFacts& facts);
    void Synchronize(const std::function<void()>& step);
    void Log(std::string_view caption, int icon);
    platform::Registry& registry();

    const wipe::WipeMethodInfo& method_;
    WipeWindow& window_;
    platform::WindowThread& windowThread_;
    DiskWiperServices services_;
    FreeSpaceFill fill_;
    FillState state_;
    FillDrive drive_;              // the drive being wiped, resolved once
    std::uint32_t fillStart_ = 0;  // tick count when this drive's fill began
};

}  // namespace quenlo::freespace

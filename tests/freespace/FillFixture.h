#pragma once

// A fill that records its reports, and a drive map pointing at one folder.

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "freespace/FreeSpaceFill.h"
#include "tests/support/Environment.h"
#include "wipe/WipeMethods.h"

namespace quenlo::test {

// A fill of one drive that records its reports and keeps what the last
// fill and clean-up did under the names the tests read.
class RecordingFill : public freespace::FillReports {
public:
    explicit RecordingFill(freespace::FillServices services = {})
        : fill_(services), services_(std::move(services)) {}

    // The drive: its letter is what the fill resolves.
    std::string DriveRoot;
    bool Removable = false;
    std::uint8_t RemovableChunk = 0;

    // What the last fill did.
    freespace::FillOutcome outcome;
    std::int64_t BytesWritten = 0;
    std::string Failure;
    std::int32_t TickInterval = 0;
    // What the last clean-up left.
    std::string CleanupWarning;
    std::string LeftInTempFolder;

    int started = 0;
    std::int32_t divisorAtStart = 0;
    std::vector<std::int64_t> tickBytes;  // BytesWritten at each progress tick
    std::vector<std::string> log;
    int filesFinished = 0;
    // Asks the fill to stop at this tick (1-based); 0: never.
    int cancelAtTick = 0;

    bool FillWithMethod(std::int32_t method) {
        const wipe::WipeMethodInfo* info = wipe::FindWipeMethod(method);
        if (info == nullptr) {
            return false;
        }
        freespace::FillDrive drive = Drive();
        outcome = fill_.Fill(drive, *info, *this);
        BytesWritten = outcome.bytesWritten;
        Failure = outcome.failure;
        TickInterval = outcome.figures.tickInterval;
        return true;
    }
    void FillSimpleOnePass() { FillWithMethod(wipe::wmSimpleOnePass); }
    void FillDoD() { FillWithMethod(wipe::wmDoD); }
    void FillMilitary() { FillWithMethod(wipe::wmMilitary); }
    void FillGutmann() { FillWithMethod(wipe::wmGutmann); }
    void CleanTempFolder(char letter) {
        DriveRoot = std::string(1, letter) + ":\\";
        freespace::FillDrive drive = Drive();
        const freespace::CleanOutcome cleaned = fill_.CleanTempFolder(drive);
        CleanupWarning = cleaned.warning;
        LeftInTempFolder = cleaned.leftInTempFolder;
    }

private:
    freespace::FillDrive Drive() const {
        freespace::FillDrive drive = freespace::OpenFillDrive(DriveRoot.at(0), services_);
        drive.removable = Removable;
        drive.removableChunk = RemovableChunk;
        return drive;
    }
    void FillStarted(const freespace::FillFigures& figures) override {
        ++started;
        divisorAtStart = figures.progressDivisor;
    }
    bool FillProgress(const freespace::FillFigures&, std::int64_t bytesWritten) override {
        tickBytes.push_back(bytesWritten);
        if (cancelAtTick > 0 && static_cast<int>(tickBytes.size()) == cancelAtTick) {
            log.emplace_back("cancel");
            return false;
        }
        return true;
    }
    void FillLogLine(std::string_view caption, int) override {
        log.emplace_back(caption);
        ++filesFinished;
    }

    freespace::FreeSpaceFill fill_;
    freespace::FillServices services_;
};

// QUENLO_DRIVES for the length of a test.
class DriveMap {
public:
    explicit DriveMap(const std::string& value) { SetVariable("QUENLO_DRIVES", value); }
    ~DriveMap() { ClearVariable("QUENLO_DRIVES"); }
    DriveMap(const DriveMap&) = delete;
    DriveMap& operator=(const DriveMap&) = delete;
};

}  // namespace quenlo::test

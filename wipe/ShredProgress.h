#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "wipe/ShredTally.h"

namespace quenlo::wipe {

// The progress window of a Shred job, as the job and the per-file shredding
// report to it: the job's bar and labels, and each file's passes. The
// windows' progress window and quenlo-cli's console implement it; with no
// progress window nothing is reported. Texts are in the platform's narrow
// encoding (file names as their bytes).
class ShredProgress {
public:
    virtual ~ShredProgress() = default;

    // The job.
    virtual void showWindow() = 0;
    virtual void closeWindow() = 0;
    // ProgressBar2: position 1, then minimum 0 and maximum `count`.
    virtual void startJobBar(std::int64_t count) = 0;
    virtual void setJobPosition(std::int64_t position) = 0;
    // ProgressBar1 back to 0.
    virtual void resetPassPosition() = 0;
    virtual void setFolderText(const std::string& text) = 0;     // labFolder
    virtual void setTitleText(const std::string& text) = 0;      // labTitle
    virtual void setProcessedText(const std::string& text) = 0;  // labProcessed

    // Each file's passes.
    // The method and pass text ("Wiping Method ... (pass 2)").
    virtual void setPassText(std::string_view text) = 0;
    // The pass bar starts over: position 0, maximum `maximum` (file KB).
    virtual void startPassBar(std::int64_t maximum) = 0;
    // The pass bar's position, in KB written during this pass.
    virtual void setPassPosition(std::int64_t position) = 0;

    // What the job is about to do, once it has been looked over; a front
    // end that adds up the job (ShredTally) measures its bars by it.
    virtual void setWorkload(const ShredWorkload& workload) { static_cast<void>(workload); }

    // Counting, for a front end that adds up the job: a file begins (once a
    // file, however many passes it gets and however often a group names it
    // again), and pass `pass` (1-based) of a file ended with `bytes`
    // written, whether its bar was drawn or not.
    virtual void fileBegun() {}
    virtual void passWritten(int pass, std::uint64_t bytes) {
        static_cast<void>(pass);
        static_cast<void>(bytes);
    }

    // Lets pending window messages run, so the windows stay painted and a
    // click on Cancel gets through.
    virtual void processPendingMessages() = 0;
};

}  // namespace quenlo::wipe

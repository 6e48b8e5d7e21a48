#pragma once

// One file under the passes of a Wipe method, step by step, so that the
// passes of many files can share the flushes that put them on the medium:
// open it, write each pass (alone, flushed; or beside other files', made
// durable together), then finish it (its attributes, where the passes went,
// the read-back, the cut, the throw-away name, the deletion).

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/FileSystem.h"
#include "wipe/NamedDataPasses.h"
#include "wipe/PatternBlocks.h"
#include "wipe/ShredFile.h"
#include "wipe/ShredOptions.h"

namespace quenlo::wipe {

// The content could not be overwritten: the file is kept, whole, under its
// own name.
class OverwriteFailed : public std::system_error {
public:
    // `cause`: what the system said of the write that failed (empty when
    // it said nothing).
    OverwriteFailed(const std::filesystem::path& fileName, std::error_code cause)
        : std::system_error(std::make_error_code(std::errc::io_error),
                            "cannot overwrite " + fileName.string()),
          cause_(cause) {}
    std::error_code cause() const { return cause_; }

private:
    std::error_code cause_;
};

// What every file is looked at for before its passes (there, the one seen,
// not a link, not mapped by another program, no names outside the job, no
// copy in an overlay's lower layer), its Archive attribute then set. A value
// when that decided the result (as ShredFileIn returns it, `report` saying
// why a file stays); empty when the passes are to run on `identity`.
std::optional<bool> LookBeforePasses(platform::Folder& folder, const std::filesystem::path& name,
                                     const ShredOptions& options,
                                     const std::optional<platform::EntryIdentity>& expected,
                                     ShredReport* report, std::uint32_t namesToShred,
                                     platform::EntryIdentity& identity);

// The result, as ShredFileIn returns it, of a file whose passes ended, with
// `thrown` the error they ended on (null when none).
bool ResultAfterPasses(platform::Folder& folder, const std::filesystem::path& name,
                       const ShredOptions& options, ShredReport* report,
                       const std::exception_ptr& thrown);

class FileUnderPasses {
public:
    // Opens the entry `name` of `folder`, seen there as `identity` (nothing
    // else is opened), and notes its size and where its data lies. Throws
    // std::system_error when it cannot be opened; nothing is changed then.
    FileUnderPasses(platform::Folder& folder, std::filesystem::path name,
                    const platform::EntryIdentity& identity, const ShredOptions& options);

    // How many times the method's sequence runs over the file.
    std::int32_t Repetitions() const { return repetitions_; }
    // Draws what a repetition of the sequence needs, seeded from the clock:
    // every random value of its passes, in pass order.
    void StartRepetition();
    // Writes pass `pass` (1-based) of the current repetition over the file.
    // With `flush`, returns once it is on the medium; without, the caller
    // makes it durable before the file's next pass. The pass goes over the
    // file's named data too. False once the file or one of its named data
    // could not be overwritten: no further pass is written.
    bool WritePass(int pass, bool flush);
    // Makes the pass just written durable on its own (FlushFileBuffers); a
    // file that cannot be flushed counts as not overwritten.
    bool FlushPass() {
        if (overwritten_ && !file_->flush()) {
            overwritten_ = false;
            failure_ = file_->failure();
        }
        return overwritten_;
    }
    // Makes everything written to the file's volume durable, other files'
    // writes included; false where the system offers no such call.
    bool FlushVolume() { return file_->flushVolume(); }
    // True once every pass of every repetition went through.
    bool Overwritten() const { return overwritten_; }

    // After the last pass (or a cancel): flushes the file once more when
    // `flushFirst` (a file shredded on its own; a group's last flush has
    // already put everything on the medium), judges where the passes went,
    // reads the last pass back when asked; then, unless cancelled, removes
    // the overwritten named data, cuts the file to length 0,
    // renames it to a throw-away name and deletes it, only while the name
    // still is this file. Throws OverwriteFailed when the content could not
    // be overwritten (the file is kept whole under its name).
    void Finish(ShredReport* report, bool flushFirst);

    // Leaves the file as it is, whole under its name, and closes it.
    void Abandon(ShredReport* report);

    const std::filesystem::path& Name() const { return name_; }
    const platform::EntryIdentity& Identity() const { return identity_; }
    std::uint64_t Written() const { return written_; }

private:
    // Reads the last pass back (see ShredOptions::verify); a file that does
    // not hold it counts as not overwritten.
    void Verify(ShredReport* report);
    // Renames the file to a throw-away name and deletes it there.
    // Renames the file to a throw-away name and deletes it; why not, when not.
    platform::Change Remove();

    platform::Folder& folder_;
    std::filesystem::path name_;
    platform::EntryIdentity identity_;
    const ShredOptions& options_;
    const WipeMethodInfo& method_;
    std::int32_t repetitions_ = 1;
    std::int32_t repetition_ = 0;
    std::unique_ptr<platform::File> file_;
    std::optional<std::uint64_t> sizeBefore_;
    std::optional<std::vector<platform::File::Extent>> extentsBefore_;
    PatternBlocks blocks_;
    bool overwritten_ = true;
    std::error_code failure_;  // why a pass could not be written or flushed
    std::uint64_t written_ = 0;
    std::vector<std::uint8_t> lastBlock_;        // what the last pass wrote, for the read-back
    std::optional<NamedDataUnderPasses> named_;  // what the file carries beside its contents
    Placement placement_ = Placement::InPlace;
};

}  // namespace quenlo::wipe

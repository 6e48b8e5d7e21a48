// What the end of a job says of a file system's journal, for each way its
// clearing can end: nothing where nothing stays, and where something does,
// what and what clears it.

#include <gtest/gtest.h>

#include "tests/freespace/FillFixture.h"
#include "tests/support/TempDir.h"
#include "wipe/JournalSweep.h"

namespace quenlo::wipe {
namespace {

using platform::JournalClearing;
using platform::StorageFacts;

// Each case marks the journal as Clearable and sets the file system and whether it journals data,
// then asks JournalSweep::NoticeFor about a path on the drive and compares the notice's text and
// its keepsData flag with the case.
TEST(JournalNotice, SaysWhatStaysAndWhatClearsIt) {
    struct Case {
        const char* fileSystem;
        bool journalsData;
        JournalClearing clearing;
        const char* said;  // empty: nothing is said; "@" stands for the drive's folder
        // In the table this is true only where the file system journals data and clearing ended
        // NotPermitted or Failed; a Cleared outcome is false even when data is journalled.
        bool keepsData;
    };
    // Cleared, NoJournal and tmpfs expect no text at all, while xfs and btrfs get their own
    // wording for a NotSupported outcome.
    const Case cases[] = {
        {"ext4", false, JournalClearing::Cleared, "", false},
        {"ext4", true, JournalClearing::Cleared, "", false},
        {"ext4", false, JournalClearing::NoJournal, "", false},
        {"ext4", false, JournalClearing::NotPermitted,
         "@ (ext4): deleted names may remain in the file system's journal until it is reused; "
         "shredding as administrator clears them, and so does a Free-space wipe run as "
         "administrator.",
         false},
        {"ext4", true, JournalClearing::NotPermitted,
         "@ (ext4): deleted names may remain in the file system's journal until it is reused; "
         "shredding as administrator clears them, and so does a Free-space wipe run as "
         "administrator; the file system keeps copies of file data in its journal: what is "
         "shredded may remain there until the journal is reused; shredding as administrator "
         "clears it.",
         true},
        {"ext4", false, JournalClearing::NotSupported,
         "@ (ext4): deleted names may remain in the file system's journal until it is reused; "
         "this system's kernel cannot clear it (Linux 5.14 and later can).",
         false},
        {"ext4", true, JournalClearing::Failed,
         "@ (ext4): the file system's journal could not be cleared: deleted names and file "
         "data may remain in it until it is reused.",
         true},
        {"xfs", false, JournalClearing::NotSupported,
         "@ (xfs): deleted names may remain in the file system's log until it is reused; a "
         "Free-space wipe does not reach it.",
         false},
        {"btrfs", false, JournalClearing::NotSupported,
         "@ (btrfs): deleted names may remain in old copies of the file system's metadata "
         "until their blocks are reused; a Free-space wipe overwrites them.",
         false},
        {"tmpfs", false, JournalClearing::NotSupported, "", false},
    };
    test::TempDir drive;
    // The temporary folder is mapped as drive E, yet the expected texts name the drive by the
    // folder's path.
    test::DriveMap drives("E=" + drive.path().string());
    for (const Case& c : cases) {
        // Two ext4 NotPermitted cases differ only in journalsData, which the trace does not show,
        // so keepsData tells those failures apart.
        SCOPED_TRACE(std::string(c.fileSystem) + " " +
                     std::to_string(static_cast<int>(c.clearing)));
        StorageFacts facts;
        facts.fileSystem = c.fileSystem;
        facts.journalsData = c.journalsData;
        // Fixed for every case, so only the file system, journalsData and the clearing outcome
        // vary.
        facts.journal = StorageFacts::Journal::Clearable;
        // The notice concerns a path inside the drive but names the drive, since the expected text
        // begins with the drive's path.
        const JournalNotice notice = JournalSweep::NoticeFor(drive / "folder", facts, c.clearing);
        std::string said = c.said;
        // Without this guard, replace(0, 1, ...) on an empty string would insert the path and turn
        // "nothing said" into a text.
        if (!said.empty()) {
            said.replace(0, 1, drive.path().string());  // on Linux a drive is named by its folder
        }
        EXPECT_EQ(notice.text, said);
        EXPECT_EQ(notice.keepsData, c.keepsData);
    }
}

}  // namespace
}  // namespace quenlo::wipe

#pragma once

// What a file system keeps of entries after they are gone. ext4's journal
// holds copies of the folder blocks it committed, the names of deleted
// entries among them (and of file data on a data=journal mount), until it
// wraps; and a removed folder's block keeps, on the medium, the version last
// written there, because a freed block is never written back. The sweep
// remembers each file system a job changed, writes a folder's emptied blocks
// to the medium before the folder is removed, and clears the journals when
// the job ends. Where that cannot be done (an ordinary user, an older
// kernel, xfs's log, btrfs's old metadata) it says so, once a file system.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Storage.h"

namespace quenlo::wipe {

struct JournalNotice {
    std::filesystem::path where;  // the drive's root, or the path the job met it at
    // "E:\ (ext4): deleted names may remain in the file system's journal ..."
    std::string text;
    // File data stays too (data=journal): what was shredded is not all gone.
    bool keepsData = false;
    // What was known before the job: the file system cannot be cleared by
    // this program (no journal it can reach, no rights), as its caveat said
    // beforehand. False where clearing was tried and failed.
    bool foreseen = true;
};

class JournalSweep {
public:
    // The file system under `folder`, met at `path`, holds what the job
    // changed. The folder is kept open until Finish where its journal can be
    // cleared.
    void Touched(const std::shared_ptr<platform::Folder>& folder,
                 const std::filesystem::path& path);

    // Writes every committed block of the file system under `folder` to its
    // place, so that folders emptied of their entries reach the medium
    // without them before they are removed.
    void Settle(platform::Folder& folder);

    // Clears the journal of every file system touched; what stays where that
    // could not be done, one notice a file system.
    std::vector<JournalNotice> Finish();

    // The notice for a file system with `facts` whose clearing ended with
    // `clearing`; empty text when nothing stays.
    static JournalNotice NoticeFor(const std::filesystem::path& where,
                                   const platform::StorageFacts& facts,
                                   platform::JournalClearing clearing);

private:
    struct Touch {
        std::uint64_t volume = 0;
        std::shared_ptr<platform::Folder> folder;  // where the journal can be cleared
        std::filesystem::path where;
        platform::JournalClearing probe;  // what asking without clearing told
    };
    std::vector<Touch> touched_;
};

}  // namespace quenlo::wipe

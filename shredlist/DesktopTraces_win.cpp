// Windows keeps a file's thumbnails in the shared thumbnail cache database
// (thumbcache_*.db, no file per thumbnail) and its recent use as shortcuts
// under Recent Items; neither is taken apart here yet, so a job on Windows
// reports no traces removed.

#include "shredlist/DesktopTraces.h"

namespace quenlo::shredlist {

TraceReport ForgetDesktopTraces(const std::vector<std::filesystem::path>& /*shredded*/,
                                platform::FileSystem& /*files*/,
                                const platform::UserFolders& /*where*/) {
    return {};
}

}  // namespace quenlo::shredlist

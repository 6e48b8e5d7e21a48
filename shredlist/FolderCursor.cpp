/*
 * Moves a folder handle up and down a tree, checking each step against the identity recorded for
 * it. enter, and the recovery in leave, both go through descend, so a name that now leads to
 * another folder fails there with StaleEntryError. steps_ records the way down. leave pops a step
 * and trusts ".." only when it leads to the folder of the new last step.
 */
#include "shredlist/FolderCursor.h"

namespace quenlo::shredlist {

FolderCursor::FolderCursor(std::unique_ptr<platform::Folder> root) : root_(std::move(root)) {}

std::unique_ptr<platform::Folder> FolderCursor::descend(platform::Folder& from, const Step& step,
                                                        std::error_code& error) {
    std::unique_ptr<platform::Folder> child = from.openChild(step.name, error);
    // A child that opened but is not the recorded folder is dropped, which closes its handle.
    if (child && child->identity() != step.identity) {
        error = platform::StaleEntryError();
        return nullptr;
    }
    return child;
}

bool FolderCursor::enter(const std::filesystem::path& name, const platform::EntryIdentity& identity,
                         std::size_t node, std::error_code& error) {
    if (lost_) {
        error = std::make_error_code(std::errc::no_such_file_or_directory);
        return false;
    }
    Step step{name, identity, node};
    std::unique_ptr<platform::Folder> child = descend(current(), step, error);
    if (!child) {
        return false;
    }
    current_ = std::move(child);  // the parent's handle is closed here
    steps_.push_back(std::move(step));
    return true;
}

bool FolderCursor::leave() {
    if (lost_ || steps_.empty()) {
        return false;
    }
    steps_.pop_back();
    // Back at the root, current_ is cleared so that current() returns the root's handle, which
    // stays open the whole time.
    if (steps_.empty()) {
        current_.reset();
        return true;
    }
    std::unique_ptr<platform::Folder> parent = current_->openParent();
    if (parent && parent->identity() == steps_.back().identity) {
        current_ = std::move(parent);
        return true;
    }
    // The folder was moved elsewhere meanwhile: climb down again from the
    // root along the names we came by, each checked.
    current_.reset();
    // Rebuilt from the root's handle one recorded step at a time. On any failure the steps are
    // cleared and the cursor stays lost, so every later enter and leave fails.
    std::unique_ptr<platform::Folder> at;
    for (const Step& step : steps_) {
        std::error_code error;
        at = descend(at ? *at : *root_, step, error);
        if (!at) {
            lost_ = true;
            steps_.clear();
            return false;
        }
    }
    current_ = std::move(at);
    return true;
}

}  // namespace quenlo::shredlist

#include "wipe/ShredFile.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "platform/PathText.h"
#include "platform/ReadableName.h"
#include "wipe/FilePasses.h"
#include "wipe/ShredState.h"

namespace quenlo::wipe {

ShredServices& CurrentShredServices() {
    static ShredServices services;
    return services;
}

ShredOptions OptionsFromShredState() {
    const ShredServices& services = CurrentShredServices();
    ShredOptions options;
    options.method = FindWipeMethod(ShredMethod);
    options.repeatCount = ShredRepeatCount;
    options.verify = ShredVerify;
    options.cancelled = &ShredCancelled;
    options.progress = services.progress;
    options.files = services.files;
    options.clock = services.clock;
    options.mappedElsewhere = services.mappedElsewhere;
    return options;
}

namespace {

using platform::FileAttribute::Archive;

// The procedure all five methods share, for one file on its own: open; the
// passes, `repetitions` times, each flushed to the medium before the next;
// then the file is finished (cut, renamed to a throw-away name, deleted;
// see FileUnderPasses). `identity` is the file that was looked at under
// `name`; nothing else is opened.
void ShredWithMethod(platform::Folder& folder, const std::filesystem::path& name,
                     const platform::EntryIdentity& identity, const ShredOptions& options,
                     ShredReport* report = nullptr) {
    FileUnderPasses file(folder, name, identity, options);
    const int passes = static_cast<int>(options.method->passes.size());
    for (std::int32_t repetition = 0; repetition < file.Repetitions() && file.Overwritten();
         ++repetition) {
        file.StartRepetition();
        // A cancel stops each pass after its next block, not the sequence.
        for (int pass = 1; pass <= passes; ++pass) {
            if (!file.WritePass(pass, true)) {
                break;
            }
        }
    }
    file.Finish(report, true);
}

// The folder that holds `fileName`, as the user named it.
std::unique_ptr<platform::Folder> ContainingFolder(platform::FileSystem& files,
                                                   const std::filesystem::path& fileName,
                                                   std::error_code& error) {
    const std::filesystem::path parent = fileName.parent_path();
    return files.openContainingFolder(parent.empty() ? "." : parent, error);
}

// Runs a method routine on a path: the folder is opened once and the file
// looked at there; errors are thrown as the routines document.
void ShredPath(const std::filesystem::path& fileName, WipeMethod method, std::int32_t repetitions) {
    ShredOptions options = OptionsFromShredState();
    options.method = FindWipeMethod(method);
    options.repeatCount = repetitions;
    std::error_code error;
    auto folder = ContainingFolder(*options.files, fileName, error);
    if (!folder) {
        throw std::system_error(error, "cannot open " + fileName.string());
    }
    const auto entry = folder->entry(fileName.filename(), error);
    if (!entry) {
        throw std::system_error(error, "cannot open " + fileName.string());
    }
    ShredWithMethod(*folder, fileName.filename(), entry->identity, options);
}

}  // namespace

void ShredSimpleOnePass(const std::filesystem::path& fileName, std::int32_t repeatCount) {
    ShredPath(fileName, wmSimpleOnePass, repeatCount);
}

void ShredSimpleTwoPass(const std::filesystem::path& fileName, std::int32_t repeatCount) {
    ShredPath(fileName, wmSimpleTwoPass, repeatCount);
}

void ShredDoD(const std::filesystem::path& fileName, std::int32_t repeatCount) {
    ShredPath(fileName, wmDoD, repeatCount);
}

void ShredMilitary(const std::filesystem::path& fileName, std::int32_t repeatCount) {
    ShredPath(fileName, wmMilitary, repeatCount);
}

void ShredGutmann(const std::filesystem::path& fileName) {
    ShredPath(fileName, wmGutmann, 1);
}

namespace {

// Whether the listing shows a file (not a folder) called `name`.
bool ListsFile(platform::DirectorySearch& search, const std::filesystem::path& name) {
    platform::FindData entry;
    while (search.next(entry)) {
        if (entry.name == name) {
            return !platform::IsFolder(entry.attributes);
        }
    }
    return false;
}

}  // namespace

bool FileStillExists(platform::FileSystem& files, const std::filesystem::path& fileName) {
    const std::uint32_t attributes = files.getAttributes(fileName);
    if (attributes != platform::InvalidFileAttributes) {
        return !platform::IsFolder(attributes);
    }
    // Unreadable attributes: believe the folder's listing.
    std::filesystem::path folder = fileName.parent_path();
    auto search = files.findFirst(folder.empty() ? std::filesystem::path(".") : folder);
    return search && ListsFile(*search, fileName.filename());
}

bool FileStillExistsIn(platform::Folder& folder, const std::filesystem::path& name) {
    std::error_code error;
    if (const auto entry = folder.entry(name, error)) {
        return !platform::IsFolder(entry->attributes);
    }
    if (error == std::errc::no_such_file_or_directory) {
        return false;
    }
    // Unreadable attributes: believe the folder's listing; when there is
    // none, nothing shows it gone.
    auto search = folder.search();
    return !search || ListsFile(*search, name);
}

std::string FailureReason(const std::error_code& error) {
    if (error == platform::StaleEntryError()) {
        return "swapped for another file while the job ran";
    }
    if (error == std::errc::permission_denied) {
        return "no permission";
    }
    if (error == std::errc::operation_not_permitted) {
        return "not permitted (immutable or append-only)";
    }
    if (error == std::errc::text_file_busy || error == std::errc::device_or_resource_busy) {
        return "in use";
    }
    if (error == std::errc::is_a_directory || error == std::errc::operation_not_supported) {
        return "not a regular file";
    }
    if (error == std::errc::io_error) {
        return "could not be overwritten";
    }
    if (error == std::errc::no_space_on_device) {
        return "the disk is full";
    }
    return error.message();
}

std::string Because(const std::error_code& error) {
    return error ? ": " + FailureReason(error) : std::string();
}

std::string CouldNotRemove(const platform::Change& removal) {
    return "could not be removed" + Because(removal.error());
}

namespace {

// Records why the file is still there (the first reason found stands).
bool Failed(ShredReport* report, std::string reason) {
    if (report != nullptr && report->failure.empty()) {
        report->failure = std::move(reason);
    }
    return false;
}

bool MappedElsewhere(const ShredOptions& options, const platform::EntryIdentity& identity) {
    const auto& mapped = options.mappedElsewhere;
    return std::binary_search(mapped.begin(), mapped.end(), identity);
}

}  // namespace

std::string OtherNamesReason(std::uint32_t otherNames) {
    return "has " + std::to_string(otherNames) + " other names (hard links)";
}

bool ShredFileIn(platform::Folder& folder, const std::filesystem::path& name,
                 const std::optional<platform::EntryIdentity>& expected, ShredReport* report,
                 std::uint32_t namesToShred) {
    return ShredFileIn(folder, name, OptionsFromShredState(), expected, report, namesToShred);
}

std::optional<bool> LookBeforePasses(platform::Folder& folder, const std::filesystem::path& name,
                                     const ShredOptions& options,
                                     const std::optional<platform::EntryIdentity>& expected,
                                     ShredReport* report, std::uint32_t namesToShred,
                                     platform::EntryIdentity& identity) {
    if (options.method == nullptr) {
        return !FileStillExistsIn(folder, name);
    }
    std::error_code error;
    const std::optional<platform::FindData> entry = folder.entry(name, error);
    if (!entry) {
        // Only "there is no such file" may count as gone: a file that cannot
        // be looked at must not be reported shredded just because it cannot
        // be seen.
        return error == std::errc::no_such_file_or_directory ||
               Failed(report, FailureReason(error));
    }
    if (expected && entry->identity != *expected) {
        // Not what was seen there: left alone.
        return Failed(report, FailureReason(platform::StaleEntryError()));
    }
    if (platform::IsLink(entry->attributes)) {
        // A link: remove the link itself. What it points to is not the user's
        // choice of file to destroy and is never written.
        const platform::Change removed = folder.deleteFile(name);
        return !FileStillExistsIn(folder, name) || Failed(report, CouldNotRemove(removed));
    }
    if (MappedElsewhere(options, entry->identity)) {
        return Failed(report, "in use (mapped into the memory of another program)");
    }
    if (entry->links > std::max<std::uint32_t>(namesToShred, 1)) {
        // Other names of the file lie outside what is being shredded: its
        // data is theirs too and stays, and so does this name.
        return Failed(report, OtherNamesReason(entry->links - 1));
    }
    if (const auto lower = folder.lowerLayerCopy(name)) {
        // Written through the overlay, the upper copy would be shredded and
        // the user told so, while the file stays whole below.
        return Failed(report, "its data lies in an overlay's lower layer (" +
                                  platform::ReadablePath(*lower) +
                                  "), which shredding through the overlay cannot reach");
    }
    folder.setAttributes(name, Archive, entry->identity);
    identity = entry->identity;
    return std::nullopt;
}

bool ResultAfterPasses(platform::Folder& folder, const std::filesystem::path& name,
                       const ShredOptions& options, ShredReport* report,
                       const std::exception_ptr& thrown) {
    if (thrown) {
        try {
            std::rethrow_exception(thrown);
        } catch (const OverwriteFailed& caught) {
            // A bare "input/output error" says no more than the words do.
            const std::error_code cause = caught.cause();
            return Failed(report,
                          "could not be overwritten" +
                              (cause == std::errc::io_error ? std::string() : Because(cause)));
        } catch (const std::system_error& caught) {
            if (caught.code() != std::errc::no_such_file_or_directory) {
                return Failed(report, FailureReason(caught.code()));
            }
        } catch (...) {
            return Failed(report, "could not be overwritten");
        }
    }
    if (FileStillExistsIn(folder, name)) {
        return Failed(report, options.Cancelled() ? "cancelled" : "could not be removed");
    }
    return true;
}

bool ShredFileIn(platform::Folder& folder, const std::filesystem::path& name,
                 const ShredOptions& options,
                 const std::optional<platform::EntryIdentity>& expected, ShredReport* report,
                 std::uint32_t namesToShred) {
    platform::EntryIdentity identity;
    if (const auto decided =
            LookBeforePasses(folder, name, options, expected, report, namesToShred, identity)) {
        return *decided;
    }
    std::exception_ptr thrown;
    try {
        ShredWithMethod(folder, name, identity, options, report);
    } catch (...) {
        thrown = std::current_exception();
    }
    return ResultAfterPasses(folder, name, options, report, thrown);
}

bool ShredFile(const std::filesystem::path& fileName, ShredReport* report) {
    const ShredOptions options = OptionsFromShredState();
    std::error_code error;
    auto folder = ContainingFolder(*options.files, fileName, error);
    if (!folder) {
        // A folder on the way that does not exist holds no file; any other
        // failure (a name too long, a folder that cannot be searched) means
        // the file could not be reached.
        return error == std::errc::no_such_file_or_directory &&
               !FileStillExists(*options.files, fileName);
    }
    return ShredFileIn(*folder, fileName.filename(), options, std::nullopt, report);
}

}  // namespace quenlo::wipe

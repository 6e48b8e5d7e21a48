/*
 * Finds the helper from a program's folder, or a program from the helper's folder. The path beside
 * the caller is tried first, then the installed place given by relative steps the build can
 * override.
 */
#include "app/InstallLayout.h"

#include "platform/FileSystem.h"

#ifndef QUENLO_BIN_TO_HELPER
#define QUENLO_BIN_TO_HELPER "../libexec/quenlo"
#endif
#ifndef QUENLO_HELPER_TO_BIN
#define QUENLO_HELPER_TO_BIN "../../bin"
#endif

namespace quenlo::app {
namespace {

bool Exists(const std::filesystem::path& path) {
    return platform::systemFileSystem().getAttributes(path) != platform::InvalidFileAttributes;
}

// The same folder (the build folder), else the installed place.
std::filesystem::path Find(const std::filesystem::path& folder, const std::string& name,
                           const char* installedRelative) {
    const std::filesystem::path together = folder / name;
    const std::filesystem::path installed = (folder / installedRelative / name).lexically_normal();
    // The folder beside the caller wins when it holds the file, and also when neither place does.
    // Installed, /usr/bin with ../libexec/quenlo gives /usr/libexec/quenlo/qnshell.
    return Exists(together) || !Exists(installed) ? together : installed;
}

}  // namespace

std::filesystem::path HelperBeside(const std::filesystem::path& programFolder) {
    return Find(programFolder, kHelperName, QUENLO_BIN_TO_HELPER);
}

std::filesystem::path ProgramBeside(const std::filesystem::path& helperFolder,
                                    const std::string& name) {
    return Find(helperFolder, name, QUENLO_HELPER_TO_BIN);
}

}  // namespace quenlo::app

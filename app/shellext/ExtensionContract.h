#pragma once

// What the Explorer extension writes into the registry when it is registered
// (by regsvr32, the settings dialog or the installer), all under
// HKEY_CURRENT_USER\Software\Classes so that no administrator is needed:
// its class, and a context-menu handler for every file and every folder.

#include <string>
#include <string_view>

namespace quenlo::shellext {

inline constexpr std::string_view kClassId = "{DB179D38-BD3A-4AEF-ADA6-0739DEDA682D}";
inline constexpr std::string_view kClassName = "Quenlo context menu";
// The class's key (named by the class id) and its in-process server's.
inline std::string ClassKey() {
    return "Software\\Classes\\CLSID\\" + std::string(kClassId);
}
inline std::string ServerKey() {
    return ClassKey() + "\\InprocServer32";
}
inline constexpr std::string_view kThreadingModel = "Apartment";
// The handlers: "*" is every file, "Directory" every folder.
inline constexpr std::string_view kFileHandlerKey =
    "Software\\Classes\\*\\shellex\\ContextMenuHandlers\\Quenlo";
inline constexpr std::string_view kFolderHandlerKey =
    "Software\\Classes\\Directory\\shellex\\ContextMenuHandlers\\Quenlo";

}  // namespace quenlo::shellext

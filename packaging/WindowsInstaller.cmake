# The Windows installer, made by CPack's NSIS generator (makensis, Debian's
# nsis package) from the install rules below: "cpack -G NSIS" in the build
# folder gives quenlo-<version>-win64.exe. It installs everything into one
# folder, Program Files\Quenlo (the extension finds quenlo.exe beside
# itself), adds a Start-menu shortcut and an uninstall entry, and registers
# the Explorer extension as the settings dialog does; the uninstaller
# unregisters it first and then removes every file it installed.

install(TARGETS quenlo quenlo-cli qnreg RUNTIME DESTINATION .)
install(TARGETS qnshell_extension LIBRARY DESTINATION . RUNTIME DESTINATION .)
quenlo_install_qt_runtime(.)
# The licence, and the texts the Qt libraries shipped beside the programs
# are under (Debian's copies of the licences, as published).
install(FILES ${CMAKE_SOURCE_DIR}/packaging/LICENSE.txt DESTINATION .)
install(FILES /usr/share/common-licenses/LGPL-3 DESTINATION licenses RENAME LGPL-3.txt)
install(FILES /usr/share/common-licenses/GPL-3 DESTINATION licenses RENAME GPL-3.txt)

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME Quenlo)
set(CPACK_PACKAGE_VENDOR "The Quenlo developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME quenlo-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Quenlo)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Quenlo)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "destroy files and free space beyond recovery")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/packaging/LICENSE.txt)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_EXECUTABLES quenlo Quenlo)
# The programs lie in the installation folder itself, not in a bin\ below it
# (CPack's default for the Start-menu shortcut).
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_DISPLAY_NAME Quenlo)
set(CPACK_NSIS_PACKAGE_NAME Quenlo)
set(CPACK_NSIS_MUI_ICON ${QUENLO_ICON_FILE})
set(CPACK_NSIS_MUI_UNIICON ${QUENLO_ICON_FILE})
# The program's own pictures on the pages, not NSIS's stock ones.
set(CPACK_PACKAGE_ICON ${QUENLO_INSTALLER_HEADER})
set(CPACK_NSIS_MUI_HEADERIMAGE ${QUENLO_INSTALLER_HEADER})
set(CPACK_NSIS_MUI_WELCOMEFINISHPAGE_BITMAP ${QUENLO_INSTALLER_SIDE})
set(CPACK_NSIS_MUI_UNWELCOMEFINISHPAGE_BITMAP ${QUENLO_INSTALLER_SIDE})
set(CPACK_NSIS_INSTALLED_ICON_NAME quenlo.exe)
set(CPACK_NSIS_URL_INFO_ABOUT "https://www.quenlo.app/")
set(CPACK_NSIS_CONTACT "developers@quenlo.app")
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
# A 64-bit installer, as the programs are (Debian's NSIS has the stubs).
set(CPACK_NSIS_DEFINES "  Target amd64-unicode")
set(CPACK_NSIS_MODIFY_PATH OFF)
# The size the uninstall entry shows: what the installer's one section put
# in place, in KiB.
set(quenlo_uninstall_key
    "Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Quenlo")
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
  SectionGetSize 0 $0
  WriteRegDWORD SHCTX \\\"${quenlo_uninstall_key}\\\" \\\"EstimatedSize\\\" $0
  ExecWait '\\\"$SYSDIR\\\\regsvr32.exe\\\" /s \\\"$INSTDIR\\\\qnshell.dll\\\"'
")
# The hand-off and Shred list keys name what the user shredded or meant to:
# they leave with the program (the settings may stay for a later install);
# so does the installer's own key (its folder), with the vendor's key above
# it when nothing else is there.
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "
  ExecWait '\\\"$SYSDIR\\\\regsvr32.exe\\\" /u /s \\\"$INSTDIR\\\\qnshell.dll\\\"'
  DeleteRegKey HKCU \\\"Software\\\\Quenlo\\\\{FF14D9EE-48EB-4873-80AC-8E224BEE5823}\\\"
  DeleteRegKey HKCU \\\"Software\\\\Quenlo\\\\{471DAF86-524B-4fab-9BFC-DE491FC0283A}\\\"
  DeleteRegKey SHCTX \\\"Software\\\\The Quenlo developers\\\\Quenlo\\\"
  DeleteRegKey /ifempty SHCTX \\\"Software\\\\The Quenlo developers\\\"
")
include(CPack)

#!/usr/bin/env bash
# The Windows installer as a user's silent install meets it, under Wine:
# made by CPack from this build, installed with /S into the build's Wine
# prefix (files, Start-menu shortcut, uninstall entry, the Explorer
# extension registered, the installed quenlo-cli.exe runs), then removed
# with the uninstaller's /S, after which nothing of it is left.
#   installer_test.sh WINEPREFIX BUILD_DIR CPACK INSTALLER_NAME SHELL_LINK_TOOL
set -euo pipefail
prefix="$1"
build="$2"
cpack="$3"
name="$4"
shell_link="$5"
. "$(dirname "$0")/../../cmake/wine-env.sh"
[ -d "$prefix" ] || wineboot --init >/dev/null 2>&1

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}
reg_query() {
    wine reg query "$@" 2>/dev/null | tr -d '\r'
}

uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quenlo'
class_key='HKCU\Software\Classes\CLSID\{DB179D38-BD3A-4AEF-ADA6-0739DEDA682D}'
file_handler='HKCU\Software\Classes\*\shellex\ContextMenuHandlers\Quenlo'
folder_handler='HKCU\Software\Classes\Directory\shellex\ContextMenuHandlers\Quenlo'
installed="$prefix/drive_c/Program Files/Quenlo"
menu_folder="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Quenlo"

# Keys above the handlers that the system may or may not have had: as
# they were before the install once it is undone.
parent_keys=('HKCU\Software\Classes\*\shellex\ContextMenuHandlers'
    'HKCU\Software\Classes\*\shellex'
    'HKCU\Software\Classes\Directory\shellex\ContextMenuHandlers'
    'HKCU\Software\Classes\Directory\shellex')
declare -A had
for key in "${parent_keys[@]}"; do
    had[$key]=no
    reg_query "$key" >/dev/null && had[$key]=yes
done
vendor_key='HKLM\Software\The Quenlo developers'

(cd "$build" && "$cpack" -G NSIS --config CPackConfig.cmake >cpack.log 2>&1) ||
    { cat "$build/cpack.log"; echo "FAILED: cpack could not make the installer"; exit 1; }
installer="$build/$name"
# The licence page shows the project's licence, which names the Qt
# libraries' licence and where their source is.
script="$build/_CPack_Packages/win64/NSIS/project.nsi"
grep -q 'MUI_PAGE_LICENSE.*LICENSE\.txt' "$script" || fail "the licence page is not LICENSE.txt"
# The pages show the program's own pictures, drawn from its icon.
grep -q 'MUI_HEADERIMAGE_BITMAP.*installer-header\.bmp' "$script" || fail "no header picture of ours"
grep -q 'MUI_WELCOMEFINISHPAGE_BITMAP.*installer-side\.bmp' "$script" || fail "no side picture of ours"
grep -q 'LGPL-3.0' "$build/_CPack_Packages/win64/NSIS/quenlo-"*/LICENSE.txt ||
    fail "the installed licence does not name Qt's"
grep -q 'GNU LESSER GENERAL PUBLIC LICENSE' "$build/_CPack_Packages/win64/NSIS/quenlo-"*/licenses/LGPL-3.txt ||
    fail "no LGPL text"
[ -f "$installer" ] || { echo "FAILED: no $name"; exit 1; }
echo "installer: $name, $(stat -c %s "$installer") bytes"

wine "$installer" /S
for file in quenlo.exe quenlo-cli.exe qnreg.exe qnshell.dll Qt6Core.dll Qt6Gui.dll \
    Qt6Widgets.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll Uninstall.exe \
    LICENSE.txt licenses/LGPL-3.txt licenses/GPL-3.txt; do
    [ -f "$installed/$file" ] || fail "not installed: $file"
done
# The Start-menu shortcut as the user uses it: what it points at is the
# installed program, and starting the shortcut starts it.
menu_link='C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Quenlo\Quenlo.lnk'
target=$(wine "$shell_link" target "$menu_link" | tr -d '\r') || fail "the shortcut cannot be read"
[ "$target" = 'C:\Program Files\Quenlo\quenlo.exe' ] ||
    fail "the Start-menu shortcut points at '$target'"
wine start "$menu_link" >/dev/null 2>&1 || fail "the Start-menu shortcut cannot be started"
started=0
for _ in $(seq 1 60); do
    if pgrep -f 'Program Files.Quenlo.quenlo\.exe' >/dev/null; then
        started=1
        break
    fi
    sleep 0.5
done
[ "$started" -eq 1 ] || fail "starting the Start-menu shortcut does not start quenlo.exe"
sleep 2
pgrep -f 'Program Files.Quenlo.quenlo\.exe' >/dev/null || fail "quenlo.exe ended at once"
wineserver -k 2>/dev/null || true
entry=$(reg_query "$uninstall_key")
for value in 'DisplayName\s+REG_SZ\s+Quenlo$' 'DisplayVersion\s+REG_SZ\s+[0-9.]+$' \
    'Publisher\s+REG_SZ\s+The Quenlo developers$' 'EstimatedSize\s+REG_DWORD\s+0x[1-9a-f]' \
    'DisplayIcon\s+REG_SZ\s+C:\\Program Files\\Quenlo\\quenlo.exe$' \
    'UninstallString\s+REG_SZ\s+"C:\\Program Files\\Quenlo\\Uninstall.exe"$'; do
    grep -Eq "$value" <<<"$entry" || fail "uninstall entry lacks $value"
done
echo "$entry" | grep -E 'DisplayVersion|EstimatedSize' || true
wine "C:\\Program Files\\Quenlo\\quenlo-cli.exe" methods | tr -d '\r' |
    grep -q "Guttman algorithm 35 passes" || fail "the installed quenlo-cli.exe does not run"
reg_query "$class_key\\InprocServer32" /ve |
    grep -q 'C:\\Program Files\\Quenlo\\qnshell.dll' || fail "the extension is not registered"
reg_query "$file_handler" /ve | grep -q '{DB179D38' || fail "no context-menu handler for files"

# What the program and the Explorer extension leave in the user's keys: the
# names handed over and listed go with the program, the settings stay.
handoff_key='HKCU\Software\Quenlo\{FF14D9EE-48EB-4873-80AC-8E224BEE5823}'
list_key='HKCU\Software\Quenlo\{471DAF86-524B-4fab-9BFC-DE491FC0283A}'
settings_key='HKCU\Software\Quenlo\Settings'
wine reg add "$handoff_key" /v 'C:\users\shredded.txt' /d 'handoff:1-1' /f >/dev/null 2>&1
wine reg add "$list_key" /v 'C:\users\listed.txt' /d '' /f >/dev/null 2>&1
wine reg add "$settings_key" /v KeptByUninstall /t REG_DWORD /d 1 /f >/dev/null 2>&1
reg_query "$handoff_key" | grep -q shredded.txt || fail "the test could not fill the hand-off key"

# The uninstaller copies itself away and runs from there: wait for it.
wine "C:\\Program Files\\Quenlo\\Uninstall.exe" /S
for _ in $(seq 1 120); do
    [ -e "$installed" ] || break
    sleep 0.5
done
wineserver -w
[ -e "$installed" ] && fail "left behind: $(cd "$installed" && find . | tr '\n' ' ')"
[ -e "$menu_folder" ] && fail "left behind: the Start-menu folder"
for key in "$uninstall_key" "$class_key" "$file_handler" "$folder_handler" "$handoff_key" \
    "$list_key"; do
    reg_query "$key" >/dev/null && fail "left behind: $key"
done
for key in "${parent_keys[@]}"; do
    now=no
    reg_query "$key" >/dev/null && now=yes
    [ "$now" = "${had[$key]}" ] || fail "$key: there before: ${had[$key]}, after: $now"
done
reg_query "$vendor_key" >/dev/null && fail "left behind: $vendor_key"
reg_query "$settings_key" /v KeptByUninstall | grep -q 0x1 || fail "the settings went too"
wine reg delete "$settings_key" /v KeptByUninstall /f >/dev/null 2>&1
[ "$failures" -eq 0 ] && echo "installed and uninstalled without a trace"
exit "$failures"

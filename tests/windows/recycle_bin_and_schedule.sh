#!/usr/bin/env bash
# The Windows quenlo-cli.exe under Wine, on a drive letter mapped to an NTFS
# image this test mounts itself: a Recycle Bin laid out as Windows lays it
# (Q:\$Recycle.Bin\<the user's SID>\ with a file and a folder as $R…, their
# $I… records in both formats, the folder's desktop.ini) is shredded by
# shred-trash with a report: the records and items go, desktop.ini stays,
# and the raw image holds no content, no name and no original path.
# Then a repeated wipe is scheduled, listed and removed through the Task
# Scheduler; Wine's schtasks has no /query, which is said where it is met.
# Needs root (exit 77, a skip, otherwise).
#   recycle_bin_and_schedule.sh WINEPREFIX QUENLO_CLI_EXE
set -euo pipefail
prefix="$1"
cli="$2"
. "$(dirname "$0")/../../cmake/wine-env.sh"
. "$(dirname "$0")/mapped_drive.sh"
mapped_drive_begin
mapped_drive_mount_ntfs
[ -d "$prefix" ] || wineboot --init >/dev/null 2>&1
sid=$(wine reg.exe query 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\ProfileList' 2>/dev/null |
    grep -o 'S-1-5-21-[0-9-]*' | head -n 1)
[ -n "$sid" ] || { echo "the user's SID cannot be found in the prefix"; exit 1; }
tag="QNRB$$"
bin="$work/mnt/\$Recycle.Bin/$sid"
mkdir -p "$bin/\$RFOLD01/${tag}inner"
printf '%s' "${tag}content-file" > "$bin/\$RFILE01.txt"
printf '%s' "${tag}content-inner" > "$bin/\$RFOLD01/${tag}inner/${tag}deep.txt"
printf '[.ShellClassInfo]\r\n' > "$bin/desktop.ini"
# Version 2 (Windows 10 on): a length, then the path; version 1: 260 units.
python3 - "$bin" "$tag" <<'PYTHON'
import struct, sys
folder, tag = sys.argv[1], sys.argv[2]
def record(version, path):
    text = (path + "\0").encode("utf-16-le")
    head = struct.pack("<qqq", version, 1234, 133000000000000000)
    if version == 2:
        return head + struct.pack("<i", len(text) // 2) + text
    return head + text.ljust(520, b"\0")
open(folder + "/$IFILE01.txt", "wb").write(record(2, "C:\\Users\\me\\" + tag + "orig\\a.txt"))
open(folder + "/$IFOLD01", "wb").write(record(1, "C:\\Users\\me\\" + tag + "origfolder"))
PYTHON
umount "$work/mnt"
mount -t ntfs-3g -o loop "$work/image" "$work/mnt"
mapped_drive_map_q

status=0
said=$(wine "$cli" shred-trash --yes -m one-pass --report 'Q:\report.json' 2>&1) || status=$?
printf '%s\n' "$said" | grep -v '^wine:' | tail -n 4
[ "$status" -eq 0 ] || { echo "exit status $status"; exit 1; }
printf '%s\n' "$said" | grep -q "Shredded 4 items" || { echo "not every item went"; exit 1; }
bin="$work/mnt/\$Recycle.Bin/$sid"
[ -z "$(find "$bin" -name '$*')" ] || { echo "left in the bin:"; find "$bin"; exit 1; }
[ -f "$bin/desktop.ini" ] || { echo "the bin's desktop.ini went too"; exit 1; }
python3 "$(dirname "$0")/../reports/validate_report.py" \
    "$(dirname "$0")/../../docs/report.schema.json" "$work/mnt/report.json"
grep -q '"job": "shred-trash"' "$work/mnt/report.json"

# A repeated wipe of Q: through the Task Scheduler.
added=$(wine "$cli" schedule add --every weekly --at 04:30 wipe-free Q 2>&1 | grep -v '^wine:')
printf '%s\n' "$added"
id=wipe-free-q-weekly-0430
printf '%s\n' "$added" | grep -q "^Scheduled $id: " || { echo "not scheduled"; exit 1; }
wine "$cli" schedule list 2>/dev/null | grep -q "^$id  Quenlo: wipe the free space of Q:" || {
    echo "schedule list does not show it"; exit 1; }
if wine schtasks.exe /query /tn "\\Quenlo\\$id" 2>/dev/null | grep -q "$id"; then
    echo "schtasks /query lists the task"
else
    echo "not checked with schtasks: Wine's schtasks has no /query"
fi
wine "$cli" schedule remove "$id" 2>/dev/null | grep -q "^Removed $id" || { echo "not removed"; exit 1; }
[ -z "$(wine "$cli" schedule list 2>/dev/null)" ] || { echo "still listed after removal"; exit 1; }
[ -z "$(ls "$prefix/drive_c/windows/system32/tasks/Quenlo" 2>/dev/null)" ] || {
    echo "the task's file stayed"; exit 1; }

wineserver -k 2>/dev/null || true
umount "$work/mnt"
for text in "${tag}content" "${tag}inner" "${tag}deep" "${tag}orig"; do
    wide=$(printf '%s' "$text" | sed 's/./&\\x00/g')
    if grep -q -a -F "$text" "$work/image" || grep -q -a -P "$wide" "$work/image"; then
        echo "left on the raw image: $text"
        exit 1
    fi
done
if fls -r -d "$work/image" | grep "$tag"; then
    echo "The Sleuth Kit lists a deleted name"
    exit 1
fi
echo "nothing of the bin's items is left on the raw image"

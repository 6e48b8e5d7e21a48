#!/usr/bin/env bash
# A Free-space wipe by the Windows quenlo-cli.exe, under Wine, of a drive
# letter mapped (a dosdevices link) to a small image this test mounts
# itself: a marker left in the free space is gone from the raw image
# afterwards. On NTFS (through ntfs-3g) also the data of 20 small files,
# which lies in their file-table records (their names, searched as
# UTF-16LE, are counted), and, with --cluster-tips, the old bytes past
# the end of a file cut short, while the file keeps its contents and its
# modification time. Needs root (exit 77, a skip, otherwise).
#   fill_on_mapped_drive.sh WINEPREFIX QUENLO_CLI_EXE [ext4|ntfs]
set -euo pipefail
prefix="$1"
cli="$2"
type="${3:-ext4}"
. "$(dirname "$0")/../../cmake/wine-env.sh"
. "$(dirname "$0")/mapped_drive.sh"
mapped_drive_begin
if [ "$type" = ntfs ]; then
    mapped_drive_mount_ntfs
else
    # Without a journal: ext4's journal holds a new file's extent-tree block
    # until its checkpoint and revokes it when the file is deleted first, so
    # the free block it took keeps what it held. Only the Linux build can ask
    # for that checkpoint; a Windows volume has no such journal to stand for.
    mkfs.ext4 -q -m 0 -O ^has_journal "$work/image"
    if ! mount -o loop "$work/image" "$work/mnt"; then
        echo "skipped: the image cannot be loop-mounted here"
        exit 77
    fi
    # NTFS keeps no blocks back from a writer; ext4 keeps a reserve of its
    # own that only the Linux build knows how to release. Without it, the
    # image stands for a Windows volume.
    device=$(basename "$(losetup -j "$work/image" | cut -d: -f1)")
    echo 0 > "/sys/fs/ext4/$device/reserved_clusters"
fi
marker="QUENLO-FILL-MARKER-$$-$RANDOM$RANDOM"
for _ in $(seq 1 2000); do echo "$marker"; done > "$work/mnt/deleted.txt"
tips=()
if [ "$type" = ntfs ]; then
    for i in $(seq 10 29); do printf "QNSM%s" "$i" > "$work/mnt/small_QNDELNAME_$i.txt"; done
    tip="QUENLO-TIP-MARKER-$$-$RANDOM"
    { head -c 2000 /dev/zero | tr '\0' k; for _ in $(seq 1 400); do echo "$tip"; done; } \
        > "$work/mnt/cut.txt"
    truncate -s 2000 "$work/mnt/cut.txt"
    tips=(--cluster-tips)
fi
sync
rm -f "$work/mnt/deleted.txt" "$work/mnt/"small_*
sync
if [ "$type" = ntfs ]; then
    # Deleted in an earlier session: within the session that freed them,
    # ntfs-3g hands out no record below the last one it gave.
    umount "$work/mnt"
    mount -t ntfs-3g -o loop "$work/image" "$work/mnt"
fi
mapped_drive_map_q
if [ "$type" = ntfs ]; then
    before=$(md5sum < "$work/mnt/cut.txt")$(stat -c %.9Y "$work/mnt/cut.txt")
fi
wine "$cli" wipe-free Q --yes -m one-pass "${tips[@]}" | grep -v '^DRIVE' | tail -n 6
ls -A "$work/mnt"
# The Explorer policy value set around the wipe is gone again.
if wine reg.exe query \
    'HKCU\Software\Microsoft\Windows\CurrentVersion\Policies\Explorer' \
    /v NoLowDiskSpaceChecks >/dev/null 2>&1; then
    echo "NoLowDiskSpaceChecks was left behind"
    exit 1
fi
umount "$work/mnt"
found=$(grep -c "$marker" "$work/image" || true)
echo "marker copies on the raw image after the wipe: $found"
[ "$found" -eq 0 ]
if [ "$type" = ntfs ]; then
    mount -t ntfs-3g -o loop,ro "$work/image" "$work/mnt"
    after=$(md5sum < "$work/mnt/cut.txt")$(stat -c %.9Y "$work/mnt/cut.txt")
    umount "$work/mnt"
    echo "cut.txt before: $before; after: $after"
    [ "$before" = "$after" ]
    left=$(grep -c -a "$tip" "$work/image" || true)
    echo "tip markers on the raw image: $left"
    [ "$left" -eq 0 ]
    small=$(grep -c -a "QNSM[12]" "$work/image" || true)
    names=$(grep -c -a -P 'Q\x00N\x00D\x00E\x00L\x00N\x00A\x00M\x00E\x00' "$work/image" || true)
    echo "small files' data: $small, deleted names: $names"
    [ "$small" -eq 0 ]
    [ "$names" -eq 0 ]
fi

#!/usr/bin/env bash
# A Free-space wipe by the Windows quenlo-cli.exe, under Wine, of a drive
# letter mapped (a dosdevices link) to a small ext4 image this test
# loop-mounts itself: a marker left in the free space is gone from the raw
# image afterwards. Needs root (exit 77, a skip, otherwise).
#   fill_on_mapped_drive.sh WINEPREFIX QUENLO_CLI_EXE
set -euo pipefail
prefix="$1"
cli="$2"
. "$(dirname "$0")/../../cmake/wine-env.sh"
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: loop-mounting an image needs root"
    exit 77
fi
work=$(mktemp -d)
link="$prefix/dosdevices/q:"
cleanup() {
    rm -f "$link"
    wineserver -k 2>/dev/null || true
    umount "$work/mnt" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
truncate -s 64M "$work/image"
# Without a journal: ext4's journal holds a new file's extent-tree block
# until its checkpoint and revokes it when the file is deleted first, so the
# free block it took keeps what it held. Only the Linux build can ask for
# that checkpoint; a Windows volume has no such journal to stand for.
mkfs.ext4 -q -m 0 -O ^has_journal "$work/image"
mkdir "$work/mnt"
if ! mount -o loop "$work/image" "$work/mnt"; then
    echo "skipped: the image cannot be loop-mounted here"
    exit 77
fi
# NTFS keeps no blocks back from a writer; ext4 keeps a reserve of its own
# that only the Linux build knows how to release. Without it, the image
# stands for a Windows volume.
device=$(basename "$(losetup -j "$work/image" | cut -d: -f1)")
echo 0 > "/sys/fs/ext4/$device/reserved_clusters"
marker="QUENLO-FILL-MARKER-$$-$RANDOM$RANDOM"
for _ in $(seq 1 2000); do echo "$marker"; done > "$work/mnt/deleted.txt"
sync
rm "$work/mnt/deleted.txt"
sync
[ -d "$prefix" ] || wineboot --init >/dev/null 2>&1
# The drive is a hard disk to Wine; the Wine server of the prefix is ended
# so that the next start sees the new drive.
wine reg.exe add 'HKLM\Software\Wine\Drives' /v q: /d hd /f >/dev/null 2>&1
wineserver -k 2>/dev/null || true
ln -sfn "$work/mnt" "$link"
wine "$cli" wipe-free Q --yes -m one-pass | tail -n 3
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

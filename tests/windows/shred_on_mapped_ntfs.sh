#!/usr/bin/env bash
# A folder shredded by the Windows quenlo-cli.exe, under Wine, on a drive
# letter mapped to an NTFS image this test mounts itself through ntfs-3g:
# three small files, one of 240 KB and a subfolder of three. None of the
# nine names stays on the raw image (searched as UTF-16LE), nor among the
# deleted entries The Sleuth Kit lists: not even the subfolder's own in the
# slack of its file record, which Wine's attribute stream there and a
# throw-away index larger than the folder's record would have moved into an
# attribute list. Needs root (exit 77, a skip, otherwise).
#   shred_on_mapped_ntfs.sh WINEPREFIX QUENLO_CLI_EXE
set -euo pipefail
prefix="$1"
cli="$2"
. "$(dirname "$0")/../../cmake/wine-env.sh"
. "$(dirname "$0")/mapped_drive.sh"
mapped_drive_begin
mapped_drive_mount_ntfs
tag="QNSH$$"
names=("${tag}dir" "${tag}sub" "${tag}big")
mkdir -p "$work/mnt/${tag}dir/${tag}sub"
for i in 0 1 2; do
    names+=("${tag}file$i" "${tag}inner$i")
    printf small > "$work/mnt/${tag}dir/${tag}file$i"
    printf s > "$work/mnt/${tag}dir/${tag}sub/${tag}inner$i"
done
head -c 240000 /dev/zero | tr '\0' b > "$work/mnt/${tag}dir/${tag}big"
umount "$work/mnt"
mount -t ntfs-3g -o loop "$work/image" "$work/mnt"
mapped_drive_map_q
# What the drive keeps out of any program's reach is said: where shadow
# copies cannot be listed (Wine's WMI has no Win32_ShadowCopy), that there
# may be some.
drives=$(wine "$cli" drives)
printf '%s\n' "$drives" | grep -F 'Q:' | head -n 3
printf '%s\n' "$drives" | grep -q 'Volume Shadow Copies, where the drive has any' || {
    echo "drives says nothing of shadow copies"
    exit 1
}
# Deleting the change journal is asked for too: Wine's volumes keep none
# and cannot delete one, which is said with the reason (exit 1) while the
# shred itself is done.
status=0
said=$(wine "$cli" shred --yes -m one-pass --clear-change-journal "Q:\\${tag}dir" 2>&1) ||
    status=$?
printf '%s\n' "$said" | grep -v '^wine:' | tail -n 3
[ "$status" -eq 1 ] || { echo "exit status $status, not 1"; exit 1; }
printf '%s\n' "$said" | grep -q 'cannot delete the change journal of Q:\\: .' || {
    echo "the failed deletion of the change journal is not said"
    exit 1
}
wineserver -k 2>/dev/null || true
[ ! -e "$work/mnt/${tag}dir" ]
umount "$work/mnt"
left=0
for name in "${names[@]}"; do
    wide=$(printf '%s' "$name" | sed 's/./&\\x00/g')
    if grep -q -a -P "$wide" "$work/image"; then
        echo "name left on the raw image: $name"
        left=$((left + 1))
    fi
done
echo "names left on the raw image: $left of ${#names[@]}"
if command -v fls >/dev/null && fls -r -d "$work/image" | grep "$tag"; then
    echo "The Sleuth Kit lists a deleted name"
    exit 1
fi
[ "$left" -eq 0 ]

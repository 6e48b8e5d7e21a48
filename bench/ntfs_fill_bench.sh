#!/usr/bin/env bash
# A Free-space wipe of an NTFS image through ntfs-3g (root only), one pass,
# beside a plain fill of the same image with dd: what the file-table step
# adds. Before each run the image gets N small files (their data in their
# file-table records) deleted in an earlier mount session, as a user's
# would be.
#   bench/ntfs_fill_bench.sh [BUILD_DIR] [IMAGE_MIB] [SMALL_FILES]
# Prints the dd fill's seconds, the whole command's, the file-table step's
# own (from its log line), its share of the command, and the files and
# folders it made per second.
set -euo pipefail
build=${1:-build/default}
mib=${2:-256}
small=${3:-2000}
cli="$build/app/cli/quenlo-cli"
[ "$(id -u)" = 0 ] || { echo "needs root to mount an image" >&2; exit 1; }
command -v mkntfs >/dev/null || { echo "needs ntfs-3g (mkntfs)" >&2; exit 1; }
work=$(mktemp -d /tmp/quenlo-ntfs-bench-XXXXXX)
cleanup() {
    umount "$work/mnt" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
truncate -s "${mib}M" "$work/image"
mkntfs -F -Q -q "$work/image" >/dev/null 2>&1
mkdir "$work/mnt" "$work/home"
mount_image() { mount -t ntfs-3g -o loop "$work/image" "$work/mnt"; }
deleted_earlier() {
    mount_image
    for i in $(seq 1 "$small"); do printf 'small %s' "$i" > "$work/mnt/small$i"; done
    sync
    rm -f "$work/mnt/"small*
    umount "$work/mnt"
    mount_image
}
now() { date +%s.%N; }

deleted_earlier
t0=$(now)
dd if=/dev/zero of="$work/mnt/dd.fill" bs=1M 2>/dev/null || true
sync
t1=$(now)
rm "$work/mnt/dd.fill"
umount "$work/mnt"
dd_secs=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }')

deleted_earlier
t0=$(now)
log=$(HOME="$work/home" QUENLO_DRIVES="E=$work/mnt" "$cli" wipe-free E --yes -m 0 2>&1) ||
    echo "$log" | grep -E "warning|not wiped" >&2
t1=$(now)
umount "$work/mnt"
whole=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }')
line=$(grep "The file table's free records" <<<"$log" || true)
files=$(sed -E 's/.*records: ([0-9]+) files and ([0-9]+) folders made in ([0-9.]+) s.*/\1 \2 \3/' \
    <<<"$line")
read -r made_files made_folders table_secs <<<"$files"
echo "image ${mib} MiB, ${small} small files deleted in an earlier session"
printf '%-32s %8.2f s\n' "dd bs=1M + sync (plain fill)" "$dd_secs"
printf '%-32s %8.2f s  (%.2f x dd)\n' "quenlo-cli wipe-free, one pass" "$whole" \
    "$(awk -v a="$whole" -v b="$dd_secs" 'BEGIN { print a / b }')"
printf '%-32s %8.2f s  (%.0f %% of the command; %s files, %s folders, %.0f per second)\n' \
    "the file table's free records" "$table_secs" \
    "$(awk -v a="$table_secs" -v b="$whole" 'BEGIN { print 100 * a / b }')" \
    "$made_files" "$made_folders" \
    "$(awk -v f="$made_files" -v d="$made_folders" -v s="$table_secs" \
        'BEGIN { print (s > 0 ? (f + d) / s : 0) }')"

#!/usr/bin/env bash
# Free-space fill against dd on a loop-mounted ext4 image (root only).
#   bench/fill_bench.sh [BUILD_DIR] [IMAGE_MIB] [METHODS]
# What is measured is what reaches the device: the sectors the loop device
# received (field 7 of /sys/block/loopN/stat) per second of wall time, not
# the bytes the program handed to the cache. dd if=/dev/zero bs=1M + sync
# fills the image before and after the fills (the better run is the
# reference); then each method (default: all five) fills the same image.
# Per method: device MB/s, the ratio to dd (goal: at least 0.8, every pass
# reaching the disk about as fast as dd's one), and the device bytes per
# byte of free space filled (should be the number of passes).
# The loop device writes to its image with direct I/O where it can, so the
# image file's own page cache does not stand in for the disk.
set -euo pipefail
build=${1:-build/default}
mib=${2:-512}
methods=${3:-0 1 2 3 4}
tool="$build/bench/quenlo_fill_bench"
[ "$(id -u)" = 0 ] || { echo "needs root to loop-mount an image" >&2; exit 1; }
work=$(mktemp -d /tmp/quenlo-fill-bench-XXXXXX)
device=""
cleanup() {
    umount "$work/mnt" 2>/dev/null || true
    [ -n "$device" ] && losetup -d "$device" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
truncate -s "${mib}M" "$work/image"
# No lazy initialisation: a background thread writing inode tables would
# slow down whichever run comes first and add to its sectors.
mkfs.ext4 -q -F -E nodiscard,lazy_itable_init=0,lazy_journal_init=0 "$work/image"
device=$(losetup --find --show --direct-io=on "$work/image" 2>/dev/null ||
         losetup --find --show "$work/image")
mkdir "$work/mnt"
mount -o nodiscard "$device" "$work/mnt"
stat_file="/sys/block/${device#/dev/}/stat"
echo "image ${mib} MiB on $(df -T "$work" | awk 'NR==2 { print $2 }'), loop device $device" \
     "(direct I/O: $(cat "/sys/block/${device#/dev/}/loop/dio" 2>/dev/null || echo ?))"

sectors() { awk '{ print $7 }' "$stat_file"; }
now() { date +%s.%N; }
mbps() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%.0f", b / s / 1e6 }'; }

# Prints "device_bytes seconds" of a dd fill of the free space.
dd_fill() {
    sync
    local s0 t0 t1 s1
    s0=$(sectors); t0=$(now)
    dd if=/dev/zero of="$work/mnt/dd.fill" bs=1M 2>/dev/null || true
    sync
    t1=$(now); s1=$(sectors)
    rm "$work/mnt/dd.fill"; sync
    awk -v a="$s0" -v b="$s1" -v x="$t0" -v y="$t1" 'BEGIN { print (b - a) * 512, y - x }'
}

read -r dd_bytes dd_secs < <(dd_fill)
dd_first=$(mbps "$dd_bytes" "$dd_secs")
printf '%-28s %7s MB/s to the device  (%d MiB in %.2f s)\n' "dd bs=1M + sync" "$dd_first" \
    $((${dd_bytes%.*} >> 20)) "$dd_secs"

declare -A rates
for method in $methods; do
    sync
    s0=$(sectors)
    read -r filled secs < <("$tool" "$work/mnt" "$method")
    s1=$(sectors)
    device_bytes=$(( (s1 - s0) * 512 ))
    rates[$method]=$(mbps "$device_bytes" "$secs")
    printf '%-28s %7s MB/s to the device  (%d MiB for %d MiB free, %.1f per byte, in %.2f s)\n' \
        "method $method" "${rates[$method]}" $((device_bytes >> 20)) $((filled >> 20)) \
        "$(awk -v d="$device_bytes" -v f="$filled" 'BEGIN { print d / f }')" "$secs"
done

read -r dd_bytes dd_secs < <(dd_fill)
dd_second=$(mbps "$dd_bytes" "$dd_secs")
printf '%-28s %7s MB/s to the device  (%d MiB in %.2f s)\n' "dd bs=1M + sync, again" "$dd_second" \
    $((${dd_bytes%.*} >> 20)) "$dd_secs"
dd_rate=$(( dd_first > dd_second ? dd_first : dd_second ))
for method in $methods; do
    printf 'method %d / dd               %.2f x (goal 0.8)\n' "$method" \
        "$(awk -v a="${rates[$method]}" -v b="$dd_rate" 'BEGIN { print a / b }')"
done

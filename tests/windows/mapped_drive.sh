# What the Wine scripts share, sourced after cmake/wine-env.sh with $prefix
# set: a 64 MiB image of the test's own in $work (removed, with its mount
# and the drive letter, when the script ends), made NTFS and mounted through
# ntfs-3g on $work/mnt, and that mount seen by the Windows programs as the
# hard disk Q:. Each step skips the test (exit 77) where it cannot be done.

mapped_drive_begin() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "skipped: loop-mounting an image needs root"
        exit 77
    fi
    work=$(mktemp -d)
    link="$prefix/dosdevices/q:"
    trap mapped_drive_end EXIT
    truncate -s 64M "$work/image"
    mkdir "$work/mnt"
}

mapped_drive_end() {
    rm -f "$link"
    wineserver -k 2>/dev/null || true
    umount "$work/mnt" 2>/dev/null || true
    rm -rf "$work"
}

mapped_drive_mount_ntfs() {
    command -v mkntfs >/dev/null || { echo "skipped: mkntfs is missing"; exit 77; }
    mkntfs -F -Q -q "$work/image" >/dev/null 2>&1
    if ! mount -t ntfs-3g -o loop "$work/image" "$work/mnt"; then
        echo "skipped: the image cannot be mounted through ntfs-3g here"
        exit 77
    fi
}

# The drive is a hard disk to Wine; the Wine server of the prefix is ended
# so that the next start sees the new drive.
mapped_drive_map_q() {
    [ -d "$prefix" ] || wineboot --init >/dev/null 2>&1
    wine reg.exe add 'HKLM\Software\Wine\Drives' /v q: /d hd /f >/dev/null 2>&1
    wineserver -k 2>/dev/null || true
    ln -sfn "$work/mnt" "$link"
    wine_desktop_up
}

#!/usr/bin/env bash
# Shredding many small files in a tree, the whole job as a user runs it,
# beside GNU shred driven by find (and BleachBit and srm where installed):
#   bench/small_files_bench.sh [FOLDER] [FILES] [FOLDERS] [RUNS] [CLI]
# FOLDER (default: build/bench-data) must be on the file system to measure.
# Builds trees of 4 KiB files, FILES of them (default 5000) spread over
# FOLDERS folders (default 50), and times, best of RUNS (default 3), each on
# a fresh tree with cold caches:
#   quenlo-cli shred --method 0 (1 pass) and --method 2 (DoD, 3 passes) of
#   the tree, and --method 4 (Gutmann, 35 passes) of a tree a tenth as
#   large;
#   find TREE -type f -exec shred -n P -u {} + ; rm -r TREE  (the same passes);
#   bleachbit --shred TREE and srm -r -llz TREE (one pass each), where installed.
# Prints files per second and the ratio to the find/shred pair. CLI names
# another quenlo-cli to measure (an older build, for a before/after figure).
set -euo pipefail
cd "$(dirname "$0")/.."

folder=${1:-build/bench-data}
files=${2:-5000}
folders=${3:-50}
runs=${4:-3}
cli=${5:-}
tree="$folder/small-tree"
. bench/cli.sh
use_cli "$cli" "$folder"

drop_caches() { sync; echo 3 >/proc/sys/vm/drop_caches 2>/dev/null || true; }

fresh_tree() {
    rm -rf "$tree"
    local per=$((files / folders)) d f
    for ((d = 0; d < folders; d++)); do
        mkdir -p "$tree/d$d"
        for ((f = 0; f < per; f++)); do
            head -c 4096 /dev/urandom >"$tree/d$d/f$f"
        done
    done
    drop_caches
}

# Best wall time in seconds of "$@" over $runs fresh trees.
best() {
    local TIMEFORMAT='%R' best_wall="" wall
    for ((i = 0; i < runs; i++)); do
        fresh_tree
        wall=$( { time "$@" >/dev/null 2>&1; } 2>&1 )
        if [ -n "$(find "$tree" -type f 2>/dev/null | head -1)" ]; then
            echo "not every file was shredded by: $*" >&2
            exit 1
        fi
        if [ -z "$best_wall" ] || awk -v a="$wall" -v b="$best_wall" 'BEGIN { exit !(a < b) }'; then
            best_wall=$wall
        fi
    done
    echo "$best_wall"
}

find_shred() {
    find "$tree" -type f -exec shred -n "$1" -u {} +
    rm -r "$tree"
}

rate() { awk -v n="$files" -v w="$1" 'BEGIN { printf "%.0f", n / w }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

row() { printf "%-36s %8s files/s  (%s s)%s\n" "$1" "$(rate "$2")" "$2" "$3"; }

echo "File system of $folder: $(df -T "$folder" | awk 'NR==2 { print $2 " on " $1 }');" \
    "4 KiB files; best of $runs"
all_files=$files all_folders=$folders
for case in "0 1 1" "2 3 1" "4 35 10"; do
    read -r method passes part <<<"$case"
    files=$((all_files / part)) folders=$(((all_folders + part - 1) / part))
    echo "-- $files files in $folders folders, $passes pass(es)"
    peer=$(best find_shred "$passes")
    row "find -exec shred -n $passes -u; rm -r" "$peer" ""
    if [ "$passes" = 1 ] && command -v bleachbit >/dev/null; then
        other=$(best bleachbit --shred "$tree")
        row "bleachbit --shred" "$other" "  $(ratio "$peer" "$other") x find/shred"
    fi
    if [ "$passes" = 1 ] && command -v srm >/dev/null; then
        other=$(best srm -r -llz "$tree")
        row "srm -r -llz" "$other" "  $(ratio "$peer" "$other") x find/shred"
    fi
    ours=$(best "$cli" shred --yes --quiet --method "$method" "$tree")
    row "quenlo-cli shred --method $method" "$ours" "  $(ratio "$peer" "$ours") x find/shred"
done
rm -rf "$tree" "$QUENLO_REGISTRY"*

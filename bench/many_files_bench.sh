#!/usr/bin/env bash
# A job over very many empty files, as a user runs it: how fast, and how
# much memory it takes, beside rm -rf and GNU shred driven by find.
#   bench/many_files_bench.sh [FOLDER] [FILES] [CLI]
# FOLDER (default: build/bench-data) must be on the file system to measure;
# FILES empty files (default 100000) are spread over folders of 1000. Each
# program gets a fresh tree. Prints files per second, the peak resident
# memory (/usr/bin/time's maximum RSS) and the memory per file beyond what
# the program holds before it starts, and the ratios to rm -rf and find +
# shred. The goal for quenlo-cli: 64 MB at most for 1,000,000 files; the
# projection takes what each file adds between FILES/2 and FILES files, and
# FILES=1000000 measures it (find + shred then takes a quarter of an hour).
set -euo pipefail
cd "$(dirname "$0")/.."

folder=${1:-build/bench-data}
files=${2:-100000}
cli=${3:-}
tree="$folder/many-tree"
. bench/cli.sh
use_cli "$cli" "$folder"

# A fresh tree of N (default FILES) empty files.
fresh_tree() {
    rm -rf "$tree"
    mkdir -p "$tree"
    python3 - "$tree" "${1:-$files}" <<'PYTHON'
import os, sys
tree, files = sys.argv[1], int(sys.argv[2])
for start in range(0, files, 1000):
    folder = os.path.join(tree, "d%d" % (start // 1000))
    os.mkdir(folder)
    for i in range(start, min(start + 1000, files)):
        open(os.path.join(folder, "f%d" % i), "w").close()
PYTHON
    sync
}

# "seconds peak-KiB" of "$@" on a fresh tree (of N files with N=...).
measure() {
    fresh_tree "${N:-}"
    local figures="$folder/many-figures"
    /usr/bin/time -f '%e %M' -o "$figures" "$@" >/dev/null 2>&1
    if [ -n "$(find "$tree" -type f 2>/dev/null | head -1)" ]; then
        echo "not every file went: $*" >&2
        exit 1
    fi
    cat "$figures"
}

read -r quenlo_s quenlo_kib < <(measure "$cli" shred --yes --quiet --method 0 "$tree")
# Half as many, for what each file adds (the slope) apart from what the job
# holds whatever its size.
read -r _ half_kib < <(N=$((files / 2)) measure "$cli" shred --yes --quiet --method 0 "$tree")
/usr/bin/time -f '%e %M' -o "$folder/many-figures" "$cli" methods >/dev/null
read -r idle_s idle_kib <"$folder/many-figures"
read -r rm_s rm_kib < <(measure rm -rf "$tree")
read -r shred_s shred_kib < <(measure sh -c "find '$tree' -type f -exec shred -n 1 -u {} + && rm -r '$tree'")

rate() { awk -v n="$files" -v s="$1" 'BEGIN { printf "%.0f", (s > 0 ? n / s : 0) }'; }
echo "files: $files (empty), method 0 (one pass)"
printf '%-16s %10s files/s  peak %8s KiB\n' quenlo-cli "$(rate "$quenlo_s")" "$quenlo_kib" \
    "rm -rf" "$(rate "$rm_s")" "$rm_kib" "find + shred" "$(rate "$shred_s")" "$shred_kib"
awk -v q="$quenlo_s" -v r="$rm_s" -v f="$shred_s" -v m="$quenlo_kib" -v i="$idle_kib" \
    -v h="$half_kib" -v n="$files" 'BEGIN {
        printf "speed: %.2f x rm -rf, %.2f x find + shred\n", (q > 0 ? r / q : 0), (q > 0 ? f / q : 0);
        slope = (m - h) * 1024 / (n - int(n / 2));
        printf "memory: %.0f bytes a file (between %d and %d files), %d KiB held idle; ", slope, int(n / 2), n, i;
        if (n >= 1000000) printf "peak %.0f MB for %d files (goal: 64 MB for 1,000,000)\n", m / 1024, n;
        else printf "projected to 1,000,000 files: %.0f MB (goal: 64)\n", (m + slope * (1000000 - n) / 1024) / 1024
    }'

#!/usr/bin/env bash
# docs/fleet/wipe-free.yml run by Debian's ansible-core against localhost
# (-i localhost, -c local) on a drive this test mounts itself: the report
# is fetched, passes the schema, and the summary shows the wipe. Needs root
# and ansible-playbook (exit 77, a skip, otherwise).
#   playbook_test.sh SOURCE_DIR QUENLO_CLI
set -euo pipefail
source_dir="$1"
cli="$2"
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: loop-mounting an image needs root"
    exit 77
fi
command -v ansible-playbook >/dev/null || { echo "skipped: ansible-playbook is missing"; exit 77; }
work=$(mktemp -d)
cleanup() {
    umount "$work/mnt" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
truncate -s 16M "$work/image"
mkfs.ext4 -q -F "$work/image"
mkdir "$work/mnt" "$work/reports" "$work/home"
mount -o loop "$work/image" "$work/mnt"

export HOME="$work/home" ANSIBLE_HOME="$work/home/.ansible" ANSIBLE_NOCOLOR=1
export QUENLO_DRIVES="E=$work/mnt" QUENLO_REGISTRY="$work/home/store.sqlite3"
ansible-playbook -i localhost, -c local "$source_dir/docs/fleet/wipe-free.yml" \
    -e "quenlo_cli=$cli" -e "drive=$work/mnt" -e "method=one-pass" \
    -e "reports=$work/reports" >"$work/run.log" 2>&1 || {
    cat "$work/run.log"
    exit 1
}
grep -E 'Every entry|^ *"(Host|All)' "$work/run.log" || true
report="$work/reports/localhost.json"
[ -f "$report" ] || { echo "no report was fetched"; cat "$work/run.log"; exit 1; }
python3 "$source_dir/tests/reports/validate_report.py" "$source_dir/docs/report.schema.json" "$report"
python3 - "$report" <<'PYTHON'
import json, sys
report = json.load(open(sys.argv[1]))
assert report["job"] == "wipe-free", report["job"]
assert report["exitStatus"] == 0, report["exitStatus"]
assert [e["outcome"] for e in report["entries"]] == ["shredded"], report["entries"]
assert report["entries"][0]["bytesWritten"] > 8 << 20, report["entries"][0]
PYTHON
grep -q "Every entry of every job was destroyed." "$work/run.log" || {
    echo "the summary is not in the playbook's output"; cat "$work/run.log"; exit 1; }
[ ! -e /tmp/quenlo-fleet-wipe-free.json ] || { echo "the host kept its report"; exit 1; }
echo "the playbook wiped, fetched the report and summed it up"

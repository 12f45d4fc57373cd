#!/bin/sh
# Writes what every end-to-end case prints (exit status, standard output and
# error, the folders replaced by {game} and {tmp}) into a folder, one file per
# case, so that two builds can be compared byte for byte with diff -r:
#
#   sh tools/e2e_outputs.sh build/test/quenk /tmp/before
set -e
cd "$(dirname "$0")/.."
quenk="$1"
out="$2"
# A record of an earlier run among them would hide a case that no longer runs.
if [ -d "$out" ] && [ -n "$(ls -A "$out")" ]; then
    echo "$out is not empty: give a new folder" >&2
    exit 1
fi
mkdir -p "$out"
for table in tests/e2e/cases_*.py; do
    python3 tests/e2e/run_e2e.py --quenk "$quenk" --record "$out" "$table" >/dev/null || true
done
ls "$out" | wc -l

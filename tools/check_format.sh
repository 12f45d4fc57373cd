#!/bin/sh
# Fails when a C++ file of the tree is not as clang-format (with the repo's
# .clang-format) writes it, and shows the difference. Generated files live in
# the build folders and are not looked at.
#
#   sh tools/check_format.sh          check
#   sh tools/check_format.sh --fix    format them in place
set -e
cd "$(dirname "$0")/.."
files=$(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'fuzz/*.cpp' 'fuzz/*.h' \
    'bench/*.cpp' 'bench/*.h')
if [ "$1" = "--fix" ]; then
    clang-format-14 -i $files
    exit 0
fi
# One call for the whole tree; the slow file-by-file look only when it fails.
if clang-format-14 --dry-run -Werror $files >/dev/null 2>&1; then
    exit 0
fi
bad=0
for f in $files; do
    if ! clang-format-14 --dry-run -Werror "$f" >/dev/null 2>&1; then
        echo "not formatted: $f"
        clang-format-14 "$f" | diff -u "$f" - | head -40 || true
        bad=$((bad + 1))
    fi
done
echo "format check: $bad file(s) differ from clang-format; run sh tools/check_format.sh --fix"
exit 1

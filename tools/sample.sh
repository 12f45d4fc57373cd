#!/bin/sh
# Builds a release quenk, writes the sample game folder and runs quenk in it
# with the words of sample/args.txt.
set -e
cd "$(dirname "$0")/.."
sh tools/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENK_TESTS=OFF >/dev/null
cmake --build build/release
rm -rf sample/work
mkdir -p sample/work
python3 tests/fixtures/make_sample.py sample/work
cd sample/work
exec ../../build/release/quenk ${QUENK_SAMPLE_ARGS:-$(cat ../args.txt)}

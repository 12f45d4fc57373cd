#!/bin/sh
# Builds a release quenk, writes the sample game folder with the sample mod
# beside it, installs the mod into the game, then runs quenk again with the
# words of sample/args.txt to show what the mod changed.
set -e
cd "$(dirname "$0")/.."
sh tools/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENK_TESTS=OFF >/dev/null
cmake --build build/release
rm -rf sample/work
mkdir -p sample/work
python3 tests/fixtures/make_sample.py sample/work
cp -R sample/mod/. sample/work/
cd sample/work
../../build/release/quenk setup-samplemod.tp2 --yes --tlkout dialog.tlk --ftlkout dialogf.tlk \
    --log quenk-install.log
exec ../../build/release/quenk ${QUENK_SAMPLE_ARGS:-$(cat ../args.txt)}

#!/bin/sh
# Everything CI runs. Checks the layers and the formatting, builds the test
# configuration with GCC (AddressSanitizer and UndefinedBehaviorSanitizer,
# warnings as errors) and runs every test; then builds everything again with clang (warnings as errors, with
# the fuzz targets) and runs each fuzz target for 30 seconds on its corpus.
set -e
cd "$(dirname "$0")/.."
sh tools/setup.sh
python3 tools/check_layers.py
sh tools/check_format.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUENK_SANITIZE=ON \
    -DQUENK_WERROR=ON >/dev/null
cmake --build build/test
(cd build/test && ctest --output-on-failure -j "$(nproc)")
# clang finds what GCC lets pass; the tests and benchmarks are compiled, not run.
cmake -S . -B build/clang -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DQUENK_FUZZ=ON \
    -DQUENK_BENCH=ON -DQUENK_WERROR=ON >/dev/null
cmake --build build/clang
sh tools/fuzz.sh build/clang 30

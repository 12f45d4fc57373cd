#!/bin/sh
# Builds the test configuration (AddressSanitizer and UndefinedBehaviorSanitizer,
# warnings as errors) and runs every test.
set -e
cd "$(dirname "$0")/.."
sh tools/setup.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUENK_SANITIZE=ON \
    -DQUENK_WERROR=ON >/dev/null
cmake --build build/test
cd build/test
exec ctest --output-on-failure -j "$(nproc)"

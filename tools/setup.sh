#!/bin/sh
# Installs the system packages the build and the tests need, when missing.
set -e
PKGS="cmake ninja-build g++ bison flex zlib1g-dev libpcre2-dev nettle-dev pkg-config \
libgtest-dev libgmock-dev libbenchmark-dev python3 clang-14 libclang-rt-14-dev clang-format-14"
missing=""
for p in $PKGS; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq $missing >/dev/null
fi

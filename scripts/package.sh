#!/usr/bin/env bash
# Builds the Debian package build-package/nzk_<version>_<arch>.deb (install it with
# `sudo apt install ./build-package/nzk_*.deb`).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --package
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNZK_TESTS=OFF \
    -DNZK_BENCH=OFF >/dev/null
cmake --build build-package
if ! (cd build-package && cpack -G DEB >cpack.log 2>&1); then
    cat build-package/cpack.log >&2
    exit 1
fi
ls build-package/nzk_*.deb

#!/usr/bin/env bash
# Builds nzk and shows the bundled Shift-JIS sample (or the files given).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --build-only
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target nzk
[ $# -gt 0 ] || set -- samples/tutorial.txt
exec build/nzk "$@"

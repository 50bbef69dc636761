#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, when they are missing;
# with --build-only those of the build, with --package those of the build and of the Debian
# package (scripts/package.sh), with --screenshot those of scripts/screenshot.sh.
set -euo pipefail

packages=(g++ cmake ninja-build libncurses-dev libarchive-dev libgtest-dev libgmock-dev
          libbenchmark-dev tmux clang libclang-rt-14-dev clang-format python3 groff-base
          ncurses-term dpkg-dev file lintian)
[ "${1:-}" = "--build-only" ] && packages=(g++ cmake ninja-build libncurses-dev libarchive-dev
                                          libgtest-dev libgmock-dev libbenchmark-dev)
[ "${1:-}" = "--package" ] && packages=(g++ cmake ninja-build libncurses-dev libarchive-dev
                                       dpkg-dev file)
[ "${1:-}" = "--screenshot" ] && packages=(xvfb stterm fonts-dejavu-core fonts-noto-cjk imagemagick xdotool)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null

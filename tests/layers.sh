#!/usr/bin/env bash
# Layers only look down: no file includes a folder that sits above its own.
# Usage: tests/layers.sh [source root]
set -u
cd "${1:-$(dirname "$0")/..}/src" || exit 2
rank() {
    case $1 in
        platform) echo 0 ;;
        core) echo 1 ;;
        text | screen) echo 2 ;;
        document | viewer | dialogs) echo 3 ;;
        app) echo 4 ;;
        *) echo 5 ;;  # src/main.cpp
    esac
}
bad=0
while IFS= read -r line; do
    file=${line%%:*}
    target=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$line")
    [ "$target" = "$line" ] && continue
    folder=${file%%/*}
    [ "$folder" = "$file" ] && folder=main
    if [ "$(rank "$target")" -gt "$(rank "$folder")" ]; then
        echo "upward include: $line"
        bad=1
    fi
done < <(grep -rn '^#include "' --include='*.cpp' --include='*.hpp' .  | sed 's|^\./||')
exit $bad

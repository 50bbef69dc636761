#!/usr/bin/env bash
# A file-local function (in an unnamed namespace) has a name no other function in src/ has,
# nor any method, so that searching for a name finds one thing.
# Usage: tests/local_names.sh [source root]
set -u
cd "${1:-$(dirname "$0")/..}/src" || exit 2
command -v ctags >/dev/null && command -v python3 >/dev/null || { echo "no ctags: skipped"; exit 0; }
ctags --c++-kinds=f --fields=+sZ --extras=-q --output-format=json -R . 2>/dev/null | python3 -c '
import collections, json, sys
files = collections.defaultdict(set)
local = set()
for line in sys.stdin:
    tag = json.loads(line)
    if tag.get("kind") != "function":
        continue
    files[tag["name"]].add(tag["path"])
    if "__anon" in tag.get("scope", "") and tag.get("scopeKind") == "namespace":
        local.add(tag["name"])
bad = sorted(n for n in local if len(files[n]) > 1)
for n in bad:
    print("file-local name used elsewhere too:", n, " ".join(sorted(files[n])))
sys.exit(1 if bad else 0)
'

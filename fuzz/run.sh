#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for NZK_FUZZ_SECONDS (default 20) each, from a copy
# of its seed corpus in tests/fuzz/<target>/, and prints its rate. Fails on the first target
# that finds a crash, a leak, a timeout or a broken property; the input that did it is kept
# in <build>/fuzz/artifacts/.
#     fuzz/run.sh [build-dir] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(fuzz_settings_file fuzz_loader fuzz_text_output
    fuzz_line_editor fuzz_search fuzz_terminal_input fuzz_path fuzz_file_dialog fuzz_text_decoder
    fuzz_archives)
seconds=${NZK_FUZZ_SECONDS:-20}
artifacts=$build/fuzz/artifacts
mkdir -p "$artifacts"
# The corpora, the logs and the targets' own files (through TMPDIR) in one directory that
# goes at the end, also after a crash; in memory when there is /dev/shm.
# A valid DOS name (eight characters) needs no alias, which would depend on its neighbours.
work=$(mktemp -d -p /dev/shm nzXXXXXX 2>/dev/null || mktemp -d -p "${TMPDIR:-/tmp}" nzXXXXXX)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for target in "${targets[@]}"; do
    # Inputs as long as the target needs: the loader's cross two chunks of its 1000-byte
    # read buffer, and the sample settings file is 3.4 KB.
    limits=()
    asan=$ASAN_OPTIONS
    case $target in
        fuzz_loader) max_len=2100 ;;
        fuzz_settings_file) max_len=4096 ;;
        # An ISO 9660 image has its first descriptor 32 KiB in. libarchive allocates what a
        # header claims (a CPIO name up to 4 GiB) and fills it only as far as the file goes:
        # such an allocation is address space, which the program's own data limit refuses,
        # and fails here past 16 GiB as it would on the host; the resident limit stays.
        fuzz_archives)
            max_len=65536
            limits=(-malloc_limit_mb=16385)
            asan+=:allocator_may_return_null=1:max_allocation_size_mb=16384
            ;;
        *) max_len=1024 ;;
    esac
    mkdir "$work/$target"
    cp "tests/fuzz/$target"/* "$work/$target"/
    log=$work/$target.log
    if ! ASAN_OPTIONS=$asan "$build/fuzz/$target" -max_total_time="$seconds" -max_len="$max_len" \
        -timeout=10 "${limits[@]}" -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
        "$work/$target" >"$log" 2>&1; then
        tail -n 40 "$log"
        echo "$target failed; its input is in $artifacts/" >&2
        exit 1
    fi
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    echo "$target: ${rate:-?} inputs a second"
done

#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (into build-fuzz/), then runs each target on its
# corpus for the given number of seconds. The normal build needs no clang:
# this script installs it (scripts/install-deps.sh --fuzz) when it is missing.
#
#   scripts/fuzz.sh [seconds per target] [-j targets at a time] [target ...]
#
# Inputs that libFuzzer finds new coverage with go into a scratch corpus
# (build-fuzz/corpus/<target>/), not into fuzz/corpus/: copy the ones worth
# keeping there by hand. A finding (crash, sanitizer report, failed check)
# leaves its input in build-fuzz/findings/<target>/ and makes the script fail.
# The inputs libFuzzer reports as slow (slow-unit-*: slower than any before,
# from 10 s on) are no finding: they go to build-fuzz/slow-units/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
jobs=1
targets=()
while [[ $# -gt 0 ]]; do
    case "$1" in
        -j) jobs="$2"; shift 2 ;;
        -j*) jobs="${1#-j}"; shift ;;
        [0-9]*) seconds="$1"; shift ;;
        *) targets+=("$1"); shift ;;
    esac
done

./scripts/install-deps.sh --fuzz

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKIVRUN_FUZZ=ON >/dev/null
cmake --build build-fuzz --target fuzz_targets -- -j"${KIVRUN_BUILD_JOBS:-6}"

if [[ ${#targets[@]} -eq 0 ]]; then
    mapfile -t targets < <(find fuzz/corpus -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort)
fi

export QT_QPA_PLATFORM=offscreen
# Qt and the sound libraries are not instrumented; leaks are still reported.
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/fuzz/lsan.supp}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# Targets whose readers must also stay within a cost: an input that takes
# longer, or asks for a larger block at once, is a finding. A still picture
# of the largest size decoded (8192x8192) needs 512 MiB for its pixels at
# most, and about 400 MiB more for a progressive JPEG's coefficients, in
# separate blocks; its decode takes a few seconds under the sanitizers, and
# one the budget stops (7.3 s of work at most, for a PNG of that size) ends
# the step it is in first, slower under the sanitizers on a loaded machine
# (the CMYK JPEG of the corpus took 23-31 s at load 30 on 8 cores).
#
# A corpus file sets libFuzzer's longest input unless -max_len does: the
# floods kept in the moderator-line and settings-file corpora (tens and
# hundreds of kilobytes, replayed whole by ctest) would make every new input
# that long and the run a few inputs a second.
limits_of() {
    case "$1" in
        stillpicturedecode) echo "-timeout=60 -malloc_limit_mb=640" ;;
        moderatorlines) echo "-timeout=25 -max_len=4096" ;;
        settingsfiles) echo "-timeout=25 -max_len=8192" ;;
        *) echo "-timeout=25" ;;
    esac
}

# libFuzzer writes the inputs it found slow where it writes its findings;
# they are moved beside them, so that a findings folder holds findings only.
keep_slow_units_apart() {
    local target=$1 findings=$2
    local slow=build-fuzz/slow-units/$target
    local units=()
    mapfile -t units < <(find "$findings" -maxdepth 1 -type f -name 'slow-unit-*')
    if [[ ${#units[@]} -gt 0 ]]; then
        mkdir -p "$slow"
        mv -f "${units[@]}" "$slow/"
        echo "fuzz: $target: ${#units[@]} slow input(s), not findings, in $slow/"
    fi
}

run_target() {
    local target=$1
    local scratch=build-fuzz/corpus/$target findings=build-fuzz/findings/$target
    mkdir -p "$scratch" "$findings"
    local log=build-fuzz/findings/$target.log
    local limits
    read -r -a limits <<<"$(limits_of "$target")"
    local status=0
    build-fuzz/fuzz/fuzz_"$target" -max_total_time="$seconds" "${limits[@]}" -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$findings/" \
        "$scratch" "fuzz/corpus/$target" >"$log" 2>&1 || status=$?
    keep_slow_units_apart "$target" "$findings"
    if [[ $status -eq 0 ]]; then
        echo "fuzz: $target: nothing found ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs)"
    else
        echo "fuzz: $target: FOUND something, see $log and $findings/"
        return 1
    fi
}

failed=0
running=0
for target in "${targets[@]}"; do
    run_target "$target" &
    running=$((running + 1))
    if [[ $running -ge $jobs ]]; then
        wait -n || failed=1
        running=$((running - 1))
    fi
done
while [[ $running -gt 0 ]]; do
    wait -n || failed=1
    running=$((running - 1))
done
exit $failed

#!/usr/bin/env bash
# Configures and builds in Release into build/: the given targets (run.sh
# asks for the client alone), or everything (the client, its tools, tests,
# benchmarks and fuzz replays) without any.
#
#   scripts/build.sh [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
targets=()
for target in "$@"; do
    targets+=(--target "$target")
done
cmake --build build -j"$(nproc)" "${targets[@]}"

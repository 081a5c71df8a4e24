#!/usr/bin/env bash
# Installs what is missing, builds the client and its tests, and runs every
# test through ctest. Starts its own X server for the tests that need one.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
./scripts/build.sh

read -r display xvfb_pid < <(./scripts/start-xvfb.sh 1920x1080x24)
trap './scripts/stop-xvfb.sh "$xvfb_pid" "$display"' EXIT
export DISPLAY="$display"
# Tests that need the X server name it themselves; the rest run offscreen.
export KIVRUN_TEST_DISPLAY="$display"

ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 300 "$@"

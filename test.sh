#!/usr/bin/env bash
# Installs what is missing, builds the client and its tests, and runs every
# test through ctest. Starts its own X server for the tests that need one.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
./scripts/build.sh

read -r display xvfb_pid < <(./scripts/start-xvfb.sh 1920x1080x24)
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
export DISPLAY="$display"
# Tests that need the X server name it themselves; the rest run offscreen.
export KIVRUN_TEST_DISPLAY="$display"

# A case that fails is run once more: test programs outside a network
# namespace of their own can still meet on the receiver's fixed ports for a
# moment; a fault that stays fails both runs.
ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 300 --repeat until-pass:2 "$@"

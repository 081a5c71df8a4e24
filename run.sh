#!/usr/bin/env bash
# Installs what is missing, builds the client (only it) and starts it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")"
# Checked first, so that a start without a display does not install and build in vain.
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && "${QT_QPA_PLATFORM:-}" != offscreen ]]; then
    echo "run.sh: no display. Start the client under a virtual X server:" >&2
    echo "    xvfb-run -a -s '-screen 0 1920x1080x24' ./run.sh $*" >&2
    exit 1
fi
./scripts/install-deps.sh
# The client alone: it starts none of the other programs of the build, and
# the tests, benchmarks and fuzz replays are test.sh's.
./scripts/build.sh Kivrun
exec ./build/Kivrun "$@"

#!/usr/bin/env bash
# Starts a private Xvfb (1920x1080x24) on a free display and prints
# "<display> <pid>". The caller stops it with scripts/stop-xvfb.sh <pid> <display>.
#
# The display is chosen by the lock files in /tmp, not by -displayfd: that
# option also turns the lock off and picks the first display whose socket is
# free in this network namespace only, so servers started in other
# namespaces (tests run in their own) would take the same number and replace
# each other's /tmp/.X11-unix socket, which clients in a namespace use.
set -euo pipefail
geometry=${1:-1920x1080x24}
for ((number = 20; number < 1000; number++)); do
    if [[ -e /tmp/.X$number-lock || -e /tmp/.X11-unix/X$number ]]; then
        continue
    fi
    Xvfb ":$number" -screen 0 "$geometry" -nolisten tcp -noreset +extension RANDR \
        >/dev/null 2>&1 &
    pid=$!
    for ((waited = 0; waited < 1500; waited++)); do
        if ! kill -0 "$pid" 2>/dev/null; then
            break # another server took the number first
        fi
        # Two servers started at once on one number both see its socket
        # appear; only the one that won the lock is named in the lock file.
        if [[ -S /tmp/.X11-unix/X$number && -r /tmp/.X$number-lock ]] &&
            [[ $(tr -d ' \n' </tmp/.X$number-lock 2>/dev/null) == "$pid" ]]; then
            echo ":$number $pid"
            exit 0
        fi
        sleep 0.01
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
done
echo "start-xvfb: Xvfb did not start" >&2
exit 1

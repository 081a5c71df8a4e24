#!/usr/bin/env bash
# Stops the Xvfb that start-xvfb.sh started: stop-xvfb.sh <pid> <display>.
# Only while that pid is still that server: one that ended during a long run
# was reaped by init, and its pid may belong to another process by then (a
# test of another run on the same machine).
pid=${1:-}
display=${2:-}
[[ -n "$pid" && -n "$display" ]] || exit 0
cmdline=$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null) || exit 0
if [[ "$cmdline" == "Xvfb $display "* ]]; then
    kill "$pid" 2>/dev/null || true
fi
exit 0

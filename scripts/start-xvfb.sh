#!/usr/bin/env bash
# Starts a private Xvfb (1920x1080x24) on a free display and prints
# "<display> <pid>". The caller stops it with kill <pid>.
set -euo pipefail
geometry=${1:-1920x1080x24}
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 5 -screen 0 "$geometry" -nolisten tcp -noreset +extension RANDR \
    5>"$fifo" >/dev/null 2>&1 &
pid=$!
if ! read -r -t 15 number <"$fifo"; then
    rm -f "$fifo"
    kill "$pid" 2>/dev/null || true
    echo "start-xvfb: Xvfb did not start" >&2
    exit 1
fi
rm -f "$fifo"
echo ":$number $pid"

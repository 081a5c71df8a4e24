#!/usr/bin/env bash
# Fails when product code opens an X connection without handing its end to
# the program (endOnServerLoss, platform/x11display.h) within the next three
# lines. Xlib's own end for a connection whose server went is exit(), which
# runs the static destructors under the threads still at work: the log the
# capture thread writes to is gone under it and the client crashes as it ends.
# --self-test plants an unhooked and a hooked connection and checks that only
# the first is found.
set -euo pipefail
cd "$(dirname "$0")/.."
# Every product source, whatever folder it is in: a new folder is read
# without a row of its own. tests/, bench/, fuzz/ and tools/ are programs of
# their own, not the client.
not_product='^(\./)?(tests|bench|fuzz|tools|build[^/]*)/'

scan() {
    # Files on the command line; prints file:line of each unhooked open.
    awk '
        FNR == 1 { if (pending > 0) print where; pending = 0 }
        { line = $0; sub(/\/\/.*/, "", line) }
        pending > 0 {
            if (line ~ /endOnServerLoss[[:space:]]*\(/) { pending = 0 }
            else if (--pending == 0) { print where }
        }
        line ~ /XOpenDisplay[[:space:]]*\(/ {
            if (line ~ /endOnServerLoss[[:space:]]*\(/) { next }
            where = FILENAME ":" FNR; pending = 3
        }
        END { if (pending > 0) print where }
    ' "$@"
}

if [[ "${1:-}" == "--self-test" ]]; then
    planted=$(mktemp -d)
    trap 'rm -rf "$planted"' EXIT
    cat > "$planted/unhooked.cpp" <<'CPP'
Display *open() { return XOpenDisplay(nullptr); }
CPP
    cat > "$planted/hooked.cpp" <<'CPP'
Display *open()
{
    Display *display = XOpenDisplay(nullptr);
    endOnServerLoss(display);
    return display;
}
// XOpenDisplay(nullptr) in a comment opens nothing
CPP
    found=$(scan "$planted/unhooked.cpp" "$planted/hooked.cpp")
    if [[ "$found" != "$planted/unhooked.cpp:1" ]]; then
        echo "check-x-connections: the self-test found '$found'" >&2
        exit 1
    fi
    exit 0
fi

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' |
        grep -Ev "$not_product" | sort)
else
    mapfile -t files < <(find . -name '*.cpp' -o -name '*.h' | grep -Ev "$not_product" | sort)
fi
found=$(scan "${files[@]}")
if [[ -n "$found" ]]; then
    echo "check-x-connections: hand each X connection's end to endOnServerLoss:" >&2
    echo "$found" >&2
    exit 1
fi

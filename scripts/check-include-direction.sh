#!/usr/bin/env bash
# Fails when a file of a lower folder includes a header of a folder above it.
# Dependencies point down (core <- platform <- capture, encoder, connection
# <- session <- the UI folders); the build's link lines keep most of that, but
# a header-only include slips past them, so the direction is checked here.
set -euo pipefail
cd "$(dirname "$0")/.."

# What each lower folder may include, itself first.
declare -A allowed=(
    [core]="core"
    [platform]="platform core"
    [capture]="capture core platform"
    [encoder]="encoder core platform"
    [connection]="connection core platform"
    [session]="session core platform capture encoder connection discovery localservers"
)

list_files() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files --cached --others --exclude-standard -- "$1/*.cpp" "$1/*.h"
    else
        find "$1" \( -name '*.cpp' -o -name '*.h' \) -not -path '*/build*'
    fi
}

status=0
for folder in "${!allowed[@]}"; do
    pattern=$(printf '%s|' ${allowed[$folder]})
    while IFS= read -r file; do
        [[ -f "$file" ]] || continue
        # An include from the source root names its folder first: "folder/…".
        bad=$(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[A-Za-z0-9_]+/' "$file" |
            grep -vE "#[[:space:]]*include[[:space:]]*\"(${pattern%|})/" || true)
        if [[ -n "$bad" ]]; then
            while IFS= read -r line; do
                echo "check-include-direction: $file:$line" >&2
            done <<<"$bad"
            status=1
        fi
    done < <(list_files "$folder")
done
if [[ $status -ne 0 ]]; then
    echo "check-include-direction: a lower folder may include only the folders below it (see the table in this script)" >&2
fi
exit $status

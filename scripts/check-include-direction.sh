#!/usr/bin/env bash
# Fails when a file of a lower folder includes a header of a folder above it.
# Dependencies point down (core <- platform <- capture, encoder, connection
# <- session <- discovery, localservers and the UI folders: the device list's
# widgets live in discovery, and the local control service drives casts and
# the receiver's views); the build's link lines keep most of that, but a
# header-only include slips past them, so the direction is checked here.
#
# Every include is read, in quotes or angle brackets: one from the source
# root names its folder first ("folder/…"); a file of the folder's own
# ("name.h", "sub/name.h" below it) is fine. A relative one that climbs
# ("../x/y.h", "./y.h", "sub/../y.h") is refused in these folders: it would
# hide the folder it reaches.
set -euo pipefail
cd "$(dirname "$0")/.."

# What each lower folder may include, itself first.
declare -A allowed=(
    [core]="core"
    [platform]="platform core"
    [capture]="capture core platform"
    [encoder]="encoder core platform"
    [connection]="connection core platform"
    [session]="session core platform capture encoder connection"
)

list_files() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files --cached --others --exclude-standard -- "$1/*.cpp" "$1/*.h"
    else
        find "$1" \( -name '*.cpp' -o -name '*.h' \) -not -path '*/build*'
    fi
}

# The project's own top folders: an include that starts with one of them
# comes from the source root.
declare -A project=()
for entry in */; do
    [[ -f "$entry/CMakeLists.txt" ]] && project[${entry%/}]=1
done

report() {
    echo "check-include-direction: $1:$2" >&2
    status=1
}

include_form='^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]*)[">]'
status=0
for folder in "${!allowed[@]}"; do
    declare -A may=()
    for name in ${allowed[$folder]}; do
        may[$name]=1
    done
    while IFS= read -r file; do
        [[ -f "$file" ]] || continue
        here=$(dirname "$file")
        while IFS= read -r found; do
            number=${found%%:*}
            line=${found#*:}
            [[ "$line" =~ $include_form ]] || continue
            path=${BASH_REMATCH[1]}
            case "/$path/" in
            */./* | */../*)
                report "$file" "$number: a relative include (name it from the source root)"
                continue
                ;;
            esac
            [[ "$path" == */* ]] || continue
            top=${path%%/*}
            # A folder of the file's own folder, or a header outside the project.
            [[ -e "$here/$top" || -z "${project[$top]:-}" ]] && continue
            if [[ -z "${may[$top]:-}" ]]; then
                report "$file" "$number:$line"
            fi
        done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "$file" || true)
    done < <(list_files "$folder")
    unset may
done
if [[ $status -ne 0 ]]; then
    echo "check-include-direction: a lower folder may include only the folders below it (see the table in this script)" >&2
fi
exit $status

#!/usr/bin/env bash
# Fails when a file of a folder includes a header of a folder above it, or of
# a folder on its own floor that it may not use. Dependencies point down, as
# the style guide orders them:
#   core <- platform <- uikit <- capture, encoder, connection, discovery,
#   localservers <- session <- annotation, receiverview, settings, chooser,
#   prompts <- mainwindow <- the program (main.cpp)
# The local control service (controlservice/, a library of its own that
# nothing in the client starts) drives casts and the receiver's views: it
# sits beside mainwindow. Each program under tools/ has its row too: the
# command-line caster may use what the casting session uses, never the
# window; the virtual-display helper only the platform layer.
# On one floor only discovery -> connection (the device list hands the chosen
# receiver to the connection coordinator), never the reverse. The window
# chooser and the prompts, which the guide does not place, are dialogs that
# the window opens: they sit on the floor of the other window folders.
# uikit -> platform is allowed: the dialog card asks the platform layer
# whether a compositing manager shows translucency (X11, which only
# platform/ may include), and platform/ itself uses no widget of the kit. The
# build's link lines keep most of this, but a header-only include slips past
# them, so the direction is checked here.
#
# Every include is read, in quotes or angle brackets: one from the source
# root names its folder first ("folder/…"); a file of the folder's own
# ("name.h", "sub/name.h" below it) is fine. A relative one that climbs
# ("../x/y.h", "./y.h", "sub/../y.h") is refused everywhere: it would hide the
# folder it reaches.
set -euo pipefail
cd "$(dirname "$0")/.."

# What each folder may include, itself first.
below_session="core platform uikit capture encoder connection discovery localservers"
below_window="$below_session session annotation receiverview settings chooser prompts"
declare -A allowed=(
    [core]="core"
    [platform]="platform core"
    [uikit]="uikit core platform"
    [capture]="capture core platform uikit"
    [encoder]="encoder core platform uikit"
    [connection]="connection core platform uikit"
    [discovery]="discovery core platform uikit connection"
    [localservers]="localservers core platform uikit"
    [controlservice]="controlservice $below_session session receiverview"
    [session]="session $below_session"
    [annotation]="annotation $below_session session"
    [receiverview]="receiverview $below_session session"
    [settings]="settings $below_session session"
    [chooser]="chooser $below_session session"
    [prompts]="prompts $below_session session"
    [mainwindow]="mainwindow $below_window"
    [resources]="resources core"
    [tools/kivrun-cast]="tools/kivrun-cast $below_session session"
    [tools/virtualdisplay]="tools/virtualdisplay core platform"
)

# Every folder of the build has its row, and so does every program under
# tools/: a new one fails here until it gets one.
for entry in */ tools/*/; do
    folder=${entry%/}
    case "$folder" in
    tests | bench | fuzz | tools | build*) continue ;;
    esac
    if [[ ( -f "$entry/CMakeLists.txt" || "$folder" == tools/* ) && -z "${allowed[$folder]:-}" ]]; then
        echo "check-include-direction: $folder has no row in this script's table" >&2
        exit 1
    fi
done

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
        # A folder below with a row of its own is checked by that row.
        inner=${file#"$folder"/}
        if [[ "$inner" == */* && -n "${allowed[$folder/${inner%%/*}]:-}" ]]; then
            continue
        fi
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
            # A folder below with a row of its own counts as a folder.
            rest=${path#*/}
            if [[ "$rest" == */* && -n "${allowed[$top/${rest%%/*}]:-}" ]]; then
                top=$top/${rest%%/*}
            fi
            if [[ -z "${may[$top]:-}" ]]; then
                report "$file" "$number:$line"
            fi
        done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "$file" || true)
    done < <(list_files "$folder")
    unset may
done
if [[ $status -ne 0 ]]; then
    echo "check-include-direction: a folder may include only the folders below it (see the table in this script)" >&2
fi
exit $status

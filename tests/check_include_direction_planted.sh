#!/usr/bin/env bash
# The include check catches what it is there for: a copy of the tree's
# sources passes it, and each planted include, one a case, fails it with
# the planted file named. The cases are the floors a maintainer could blur:
# each program under tools/, the control service, and the low servers
# reaching up into it.
set -euo pipefail
source_root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tree"

# The folders' build lists, which make a folder one of the project's, and
# the files the cases plant into, as they are in the working tree: a small
# tree, walked without git. The whole tree is IncludeDirection's own case.
planted_files=(tools/kivrun-cast/main.cpp tools/kivrun-cast/receiverconnection.cpp
    tools/virtualdisplay/main.cpp controlservice/apicontroller.cpp
    localservers/localstopmessage.cpp session/pointercontrl.cpp)
(cd "$source_root" &&
    { find . \( -name 'build*' -o -name '.git' \) -prune -o -name CMakeLists.txt -print0
      printf '%s\0' "${planted_files[@]}"; } |
    tar --null -T - -cf - | tar -xf - -C "$work/tree")
mkdir -p "$work/tree/scripts"
cp "$source_root/scripts/check-include-direction.sh" "$work/tree/scripts/"

if ! "$work/tree/scripts/check-include-direction.sh" 2>"$work/clean.txt"; then
    echo "the unplanted copy fails the check:" >&2
    cat "$work/clean.txt" >&2
    exit 1
fi

failed=0
plant() { # file include what
    local file=$1 include=$2 what=$3
    cp "$work/tree/$file" "$work/saved"
    printf '#include "%s"\n' "$include" >>"$work/tree/$file"
    if "$work/tree/scripts/check-include-direction.sh" 2>"$work/out.txt"; then
        echo "not caught: $what ($file includes $include)" >&2
        failed=1
    elif ! grep -q "^check-include-direction: $file:" "$work/out.txt"; then
        echo "caught without naming $file: $what" >&2
        cat "$work/out.txt" >&2
        failed=1
    fi
    cp "$work/saved" "$work/tree/$file"
}

plant tools/kivrun-cast/main.cpp mainwindow/ovelaclientmain.h "the caster uses the window"
plant tools/kivrun-cast/receiverconnection.cpp chooser/startmirror.h "the caster uses a window dialog"
plant tools/virtualdisplay/main.cpp session/mirrorstatemanager.h "the display helper uses the session"
plant controlservice/apicontroller.cpp mainwindow/ovelaclientmain.h "the control service uses the window"
plant localservers/localstopmessage.cpp controlservice/apicontroller.h "a low server uses the control service"
plant session/pointercontrl.cpp tools/kivrun-cast/castarguments.h "the session uses the caster"

# A program added under tools/ without its row.
mkdir -p "$work/tree/tools/newprogram"
printf 'int main() { return 0; }\n' >"$work/tree/tools/newprogram/main.cpp"
if "$work/tree/scripts/check-include-direction.sh" 2>"$work/out.txt" ||
    ! grep -q 'tools/newprogram has no row' "$work/out.txt"; then
    echo "not caught: a program under tools/ without its row" >&2
    failed=1
fi
exit $failed

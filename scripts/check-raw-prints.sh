#!/usr/bin/env bash
# Fails when product code prints beside the logger: qDebug/qInfo/qWarning/
# qCritical, printf, puts, std::cout/cerr/clog, or fprintf/fputs/fwrite
# straight to stdout or stderr. What the client says goes through LogHub
# (core/loghub.h), which masks nothing by itself but is the one place that
# decides where a line goes; a raw print reaches a desktop session's journal
# with whatever it holds (a typed PIN, key by key). Only the logger's own
# console echo and the file server's error lines, which write to standard
# error by design, may name a standard stream. tests/, bench/, fuzz/ and
# tools/ are not product code.
set -euo pipefail
cd "$(dirname "$0")/.."
folders=(annotation capture chooser connection core discovery encoder localservers mainwindow
         platform prompts receiverview session settings uikit main.cpp)
allowed='^(core/logdestination\.cpp|localservers/httpserver/httplog\.cpp):'
pattern='\bq(Debug|Info|Warning|Critical)[[:space:]]*\(|(^|[^a-zA-Z_:.>])(std::)?(printf|puts)[[:space:]]*\(|std::(cout|cerr|clog)\b|\b(fprintf|fputs|fwrite|vfprintf)[[:space:]]*\([^;]*\b(stdout|stderr)\b'
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    found=$(git grep --untracked -nE "$pattern" -- "${folders[@]/%//*.cpp}" "${folders[@]/%//*.h}" main.cpp |
        grep -Ev "$allowed" | grep -Ev '^[^:]+:[0-9]+:[[:space:]]*//' || true)
else
    found=$(grep -rnE --include='*.cpp' --include='*.h' "$pattern" "${folders[@]}" |
        grep -Ev "$allowed" | grep -Ev '^[^:]+:[0-9]+:[[:space:]]*//' || true)
fi
if [[ -n "$found" ]]; then
    echo "check-raw-prints: log through LogHub (core/loghub.h), do not print:" >&2
    echo "$found" >&2
    exit 1
fi

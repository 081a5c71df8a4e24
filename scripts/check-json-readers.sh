#!/usr/bin/env bash
# Fails when a C++ file reads JSON with QJsonDocument::fromJson instead of
# parseJsonDocument (core/jsontext.h): Qt 5.15's parser leaks on duplicate
# keys, and every JSON text from outside must go through the one reader.
# Only the reader itself and its comparison test may name fromJson.
set -euo pipefail
cd "$(dirname "$0")/.."
allowed='^(core/jsontext\.(h|cpp)|tests/core/test_jsontext(_leaks)?\.cpp):'
pattern='fromJson[[:space:]]*\('
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    found=$(git grep --untracked -nE "$pattern" -- '*.cpp' '*.h' | grep -Ev "$allowed" || true)
else
    found=$(grep -rnE --include='*.cpp' --include='*.h' --exclude-dir=build "$pattern" . |
        sed 's|^\./||' | grep -Ev "$allowed" || true)
fi
if [[ -n "$found" ]]; then
    echo "check-json-readers: read JSON with parseJsonDocument (core/jsontext.h), not fromJson:" >&2
    echo "$found" >&2
    exit 1
fi

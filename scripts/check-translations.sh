#!/usr/bin/env bash
# Fails when a translation source (resources/lang/*.ts) does not compile
# quietly: lrelease, told to say nothing, still names a message that a file
# holds twice (it keeps one of them, not always the one meant) and any error.
#
#   scripts/check-translations.sh [LRELEASE]
set -euo pipefail
cd "$(dirname "$0")/.."
lrelease=${1:-lrelease}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
for ts in resources/lang/*.ts; do
    said=$("$lrelease" -silent "$ts" -qm "$out/$(basename "$ts" .ts).qm" 2>&1) || status=1
    if [[ -n "$said" ]]; then
        echo "check-translations: $ts:" >&2
        echo "$said" >&2
        status=1
    fi
done
exit $status

#!/usr/bin/env bash
# Fails when product code compares, case-maps, reads or writes text that
# machines read by the rules of the person's locale. QApplication takes the
# locale from the environment, and then the C library's strcasecmp, tolower
# and the is*() classes follow LC_CTYPE (in a Turkish one 'I' does not fold
# to 'i'), strtod, atof and printf's or scanf's %f follow LC_NUMERIC (a
# decimal comma), and Qt 5 writes a QDateTime's format, and QLocale() its
# numbers, in the system locale (Arabic-Indic digits). Protocol text, names
# from a peer, file names, log lines and numbers handed to a library go
# through core/asciitext.h (ASCII comparisons and classes), core/clocale.h
# (C-locale dates, a C-locale scope for a library's own parser),
# std::from_chars/to_chars, QString::number/toDouble or QString::asprintf,
# which Qt writes in the C locale. What people read may follow their locale:
# such a call site goes on the list below with its reason.
#
#     scripts/check-locale-text.sh             # the repository
#     scripts/check-locale-text.sh --self-test # planted calls must fail
#     scripts/check-locale-text.sh ROOT        # another tree (the self-test)
set -euo pipefail

if [[ "${1:-}" == "--self-test" ]]; then
    here=$(cd "$(dirname "$0")" && pwd)
    tree=$(mktemp -d)
    trap 'rm -rf "$tree"' EXIT
    mkdir -p "$tree/localservers" "$tree/encoder" "$tree/core"
    cat >"$tree/localservers/planted.cpp" <<'EOF'
#include <strings.h>
bool same(const char *a, const char *b) { return strcasecmp(a, b) == 0; }
bool blank(char c) { return isspace(static_cast<unsigned char>(c)); }
float level(const char *text) { float f; sscanf(text, "%f", &f); return f; }
QString stamp() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd")); }
QString number(double d) { return QLocale().toString(d); }
EOF
    # Comments, ASCII helpers, member functions and the C locale are fine.
    cat >"$tree/core/quiet.cpp" <<'EOF'
// strcasecmp would follow the locale.
bool same(const char *a, const char *b) { return AsciiText::equalsIgnoringCase(a, b); }
bool blank(QChar c) { return c.isSpace() && AsciiText::isSpace('x'); }
QString stamp(const QDateTime &t) { return CLocale::dateTime(t, QStringLiteral("yyyyMMdd")); }
QString text(double d) { return QString::asprintf("%.1f", d) + QLocale::c().toString(d); }
EOF
    if output=$(KIVRUN_LOCALE_TEXT_EXCEPTIONS=none "$here/check-locale-text.sh" "$tree" 2>&1); then
        echo "check-locale-text: the planted calls were not found" >&2
        exit 1
    fi
    for line in 2 3 4 5 6; do
        if ! grep -q "^localservers/planted.cpp:$line:" <<<"$output"; then
            echo "check-locale-text: the self-test missed line $line:" >&2
            echo "$output" >&2
            exit 1
        fi
    done
    if grep -q '^core/quiet.cpp' <<<"$output"; then
        echo "check-locale-text: the self-test refused a clean line:" >&2
        echo "$output" >&2
        exit 1
    fi
    rm "$tree/localservers/planted.cpp"
    if ! KIVRUN_LOCALE_TEXT_EXCEPTIONS=none "$here/check-locale-text.sh" "$tree"; then
        echo "check-locale-text: a clean tree failed" >&2
        exit 1
    fi
    exit 0
fi

cd "${1:-$(dirname "$0")/..}"

folders=(annotation capture chooser connection controlservice core discovery encoder localservers
         mainwindow platform prompts receiverview session settings uikit tools main.cpp)

# Reviewed call sites: path|text of the line|why.
exceptions=(
)
if [[ "${KIVRUN_LOCALE_TEXT_EXCEPTIONS:-}" == none ]]; then
    exceptions=()
fi

c_calls='(^|[^A-Za-z0-9_:.>])(std::)?(strcasecmp|strncasecmp|strcoll|strxfrm|wcscasecmp|wcsncasecmp|wcscoll|tolower|toupper|towlower|towupper|isalpha|isalnum|isdigit|isxdigit|isspace|isupper|islower|isprint|ispunct|iscntrl|isgraph|isblank|strtod|strtof|strtold|atof|stod|stof|stold)[[:space:]]*\('
float_formats='(^|[^A-Za-z0-9_])(printf|sprintf|snprintf|vsnprintf|vsprintf|fprintf|vfprintf|dprintf|scanf|sscanf|fscanf|vsscanf|logDebugf)[[:space:]]*\(.*%[-+ #0-9.*]*[lLh]?[aAeEfFgG]'
qt_locale='localeAwareCompare|QLocale(::system)?\(\)[[:space:]]*\.[[:space:]]*(to[A-Z]|format)|current(Date|Time|DateTime|DateTimeUtc)\(\)\.toString\(|\.toString\([^)]*"[^"]*(yy|MM|dd|hh|HH|mm|ss|zzz)'

paths=()
for folder in "${folders[@]}"; do
    [[ -e "$folder" ]] && paths+=("$folder")
done
[[ ${#paths[@]} -gt 0 ]] || exit 0

found=$(grep -rnE --include='*.cpp' --include='*.h' --include='*.c' \
    "$c_calls|$float_formats|$qt_locale" "${paths[@]}" |
    grep -Ev '^[^:]+:[0-9]+:[[:space:]]*(//|\*)' || true)

failed=0
declare -A used=()
while IFS= read -r hit; do
    [[ -n "$hit" ]] || continue
    path=${hit%%:*}
    text=${hit#*:*:}
    excused=0
    for entry in "${exceptions[@]}"; do
        IFS='|' read -r where what _ <<<"$entry"
        if [[ "$path" == "$where" && "$text" == *"$what"* ]]; then
            excused=1
            used[$entry]=1
        fi
    done
    [[ $excused -eq 1 ]] && continue
    if [[ $failed -eq 0 ]]; then
        echo "check-locale-text: machine-read text follows the person's locale here; use" >&2
        echo "core/asciitext.h, core/clocale.h, std::from_chars/to_chars or Qt's C-locale calls:" >&2
    fi
    failed=1
    echo "$hit" >&2
done <<<"$found"

for entry in "${exceptions[@]}"; do
    if [[ -z "${used[$entry]:-}" ]]; then
        echo "check-locale-text: the exception ${entry%%|*} (${entry#*|}) matches no line" >&2
        failed=1
    fi
done
exit $failed

#!/usr/bin/env bash
# Fails when product code runs a nested event loop: a dialog's, a menu's or a
# thread's exec(), a QEventLoop, processEvents or sendPostedEvents, or one of
# the toolkit's static questions (QFileDialog::get..., QMessageBox::warning
# and the like, QInputDialog, QColorDialog, QFontDialog), which run exec()
# inside. On the window's thread such a loop runs every other handler from
# inside the one that opened it: a channel whose read is on the stack stops
# hearing its receiver, and a handler entered again meets half-done state. A
# question is opened (open(), or setModal(true) and show()) and answered from
# its finished signal; what waited waits on a timer or a state change.
#
# A loop of a worker thread's own is let through only as an entry of the
# list below: the file, text that its call lines hold, how many such lines
# there are, and why they are not on the window's thread. An entry that
# matches another number of lines fails too, so the list stays true and a new
# call does not slip in under an old entry. Comments and #include lines are
# not calls.
#
#     scripts/check-nested-loops.sh             # the repository
#     scripts/check-nested-loops.sh --self-test # a planted loop must fail
#     scripts/check-nested-loops.sh ROOT        # another tree (the self-test)
set -euo pipefail

if [[ "${1:-}" == "--self-test" ]]; then
    here=$(cd "$(dirname "$0")" && pwd)
    tree=$(mktemp -d)
    trap 'rm -rf "$tree"' EXIT
    mkdir -p "$tree/mainwindow" "$tree/uikit"
    cat >"$tree/mainwindow/planted.cpp" <<'EOF'
#include <QEventLoop>
#include <QFileDialog>
void ask(QDialog *dialog, QWidget *parent)
{
    if (dialog->exec() == QDialog::Accepted) {
        QEventLoop loop;
        QCoreApplication::processEvents();
    }
    const QString path = QFileDialog::getSaveFileName(parent, "save", QString(), "*");
    QMessageBox::warning(parent, "a", "b");
}
EOF
    # A comment, an include, a declaration's name and an open() are no loops.
    cat >"$tree/uikit/quiet.cpp" <<'EOF'
#include <QEventLoop>
// dialog->exec() would stop the window hearing its receiver.
void execute(QDialog *dialog) { dialog->open(); } // not exec(): open()
int execCheck();
EOF
    if output=$(KIVRUN_NESTED_LOOP_EXCEPTIONS=none "$here/check-nested-loops.sh" "$tree" 2>&1); then
        echo "check-nested-loops: the planted loops were not found" >&2
        exit 1
    fi
    for line in 5 6 7 9 10; do
        if ! grep -q "^mainwindow/planted.cpp:$line:" <<<"$output"; then
            echo "check-nested-loops: the self-test missed line $line:" >&2
            echo "$output" >&2
            exit 1
        fi
    done
    if grep -q '^uikit/quiet.cpp:\|^mainwindow/planted.cpp:[128]:' <<<"$output"; then
        echo "check-nested-loops: the self-test found the wrong lines:" >&2
        echo "$output" >&2
        exit 1
    fi
    rm "$tree/mainwindow/planted.cpp"
    if ! KIVRUN_NESTED_LOOP_EXCEPTIONS=none "$here/check-nested-loops.sh" "$tree"; then
        echo "check-nested-loops: a clean tree failed" >&2
        exit 1
    fi
    exit 0
fi

cd "${1:-$(dirname "$0")/..}"

folders=(annotation capture chooser connection core discovery encoder localservers mainwindow
         platform prompts receiverview session settings uikit controlservice)
top_files=(main.cpp)

# Reviewed exceptions: path|text of the call lines|how many|why they are not
# on the window's thread.
exceptions=(
    "main.cpp|QApplication::exec()|1|the application's own loop, entered once by main, not nested"
    "mainwindow/ovelaclientmain_logs.cpp|QEventLoop loop;|1|the log download's pool task: a loop of its own on a worker of the global thread pool"
    "mainwindow/ovelaclientmain_logs.cpp|loop.exec();|1|the log download's pool task, on its worker"
    "receiverview/imageloader.cpp|QEventLoop loop;|1|the still-picture loader's body, on its own worker thread"
    "receiverview/imageloader.cpp|loop.exec();|1|the still-picture loader's body, on its own worker thread"
    "receiverview/ovelamirrormanager.cpp|exec();|1|the cross-network stream client's thread loop (its run())"
    "session/pointercontrl.cpp|exec();|1|the remote-input channel's thread loop (PointerControlThread::run)"
    "session/desktop_rtsp.cpp|QCoreApplication::sendPostedEvents(this);|2|the session worker hands its own object the calls queued for it, in its loop and at its end, on the session thread"
    "controlservice/tcpconnectionhandler.cpp|exec();|1|a control-service connection's thread loop (its run())"
)
if [[ "${KIVRUN_NESTED_LOOP_EXCEPTIONS:-}" == none ]]; then
    exceptions=()
fi

loops='(^|[^A-Za-z0-9_])exec[[:space:]]*\(|QEventLoop|processEvents[[:space:]]*\(|sendPostedEvents[[:space:]]*\(|QFileDialog::get[A-Za-z]*[[:space:]]*\(|QMessageBox::(information|warning|critical|question|about|aboutQt)[[:space:]]*\(|QInputDialog::get[A-Za-z]*[[:space:]]*\(|QColorDialog::getColor|QFontDialog::getFont'

files=()
for folder in "${folders[@]}"; do
    [[ -d "$folder" ]] || continue
    while IFS= read -r file; do
        files+=("$file")
    done < <(find "$folder" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
done
for file in "${top_files[@]}"; do
    [[ -f "$file" ]] && files+=("$file")
done

failed=0
declare -A seen=()
for file in "${files[@]}"; do
    # Line numbers kept; comments, the tail comment of a line and includes
    # dropped before the search.
    found=$(sed -E 's#(^|[[:space:]])//.*$##' "$file" | grep -nE "$loops" |
        grep -Ev '^[0-9]+:[[:space:]]*#[[:space:]]*include' || true)
    [[ -n "$found" ]] || continue
    while IFS= read -r hit; do
        text=${hit#*:}
        allowed=0
        for entry in "${exceptions[@]}"; do
            path=${entry%%|*}
            rest=${entry#*|}
            call=${rest%%|*}
            if [[ "$path" == "$file" && "$text" == *"$call"* ]]; then
                allowed=1
                seen[$entry]=$((${seen[$entry]:-0} + 1))
            fi
        done
        [[ $allowed -eq 1 ]] && continue
        if [[ $failed -eq 0 ]]; then
            echo "check-nested-loops: no nested event loop in product code; open the question" >&2
            echo "and answer it from its finished signal, or wait on a timer or a state change:" >&2
        fi
        failed=1
        echo "$file:$hit" >&2
    done <<<"$found"
done

for entry in "${exceptions[@]}"; do
    count=${seen[$entry]:-0}
    rest=${entry#*|}
    rest=${rest#*|}
    lines=${rest%%|*}
    if [[ $count -ne $lines ]]; then
        echo "check-nested-loops: the exception \"${entry%%|*}: ${entry#*|}\" matches $count call lines, not $lines" >&2
        failed=1
    fi
done
exit $failed

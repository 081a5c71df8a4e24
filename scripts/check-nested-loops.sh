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
# The window's own code (the folders of window_folders, and main.cpp) also
# does not sleep or wait for a socket, a pool or a process: a sleep,
# waitForConnected/ReadyRead/BytesWritten/Disconnected and the like hold the
# thread just as a nested loop does, and hear nothing meanwhile. What waits
# there waits on a signal or a timer. A worker's thread in those folders
# sleeps or waits only as an entry of the second list, in the same form.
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
    # Sleeps and waits of the window's code; a worker's folder may sleep.
    cat >"$tree/uikit/waits.cpp" <<'EOF2'
#include <QThread>
bool waitForAll(int ms); // a name, not a wait
void send(QTcpSocket *socket)
{
    socket->waitForBytesWritten(1000); QThread::msleep(200);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    usleep(10);
    /* socket->waitForConnected(10) */
    socket->waitForConnected(10);
}
EOF2
    mkdir -p "$tree/session"
    cat >"$tree/session/worker.cpp" <<'EOF2'
void pace() { QThread::msleep(20); }
EOF2
    cat >"$tree/main.cpp" <<'EOF2'
int main() { QThread::msleep(5); }
EOF2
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
    for line in uikit/waits.cpp:5 uikit/waits.cpp:6 uikit/waits.cpp:7 uikit/waits.cpp:9 main.cpp:1; do
        if ! grep -q "^$line:" <<<"$output"; then
            echo "check-nested-loops: the self-test missed the wait at $line:" >&2
            echo "$output" >&2
            exit 1
        fi
    done
    if grep -q '^uikit/quiet.cpp:\|^mainwindow/planted.cpp:[128]:\|^uikit/waits.cpp:[128]:\|^session/' <<<"$output"; then
        echo "check-nested-loops: the self-test found the wrong lines:" >&2
        echo "$output" >&2
        exit 1
    fi
    rm "$tree/mainwindow/planted.cpp" "$tree/uikit/waits.cpp" "$tree/main.cpp"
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
# The folders whose code runs on the window's thread, but for the workers
# named below.
window_folders=(annotation chooser mainwindow prompts receiverview settings uikit)

# Reviewed sleeps and waits there: path|text of the call lines|how many|the
# thread they are on and why it may wait.
wait_exceptions=(
    "main.cpp|QThread::msleep(kGatePollMs)|1|before the application's loop and any window: the start waits, within a bound, for another copy to answer at the single-instance gate"
    "mainwindow/logcollectiontasks.cpp|waitForDone(|1|the window's end only (its destructor): a log collection still running gets a bound to end before the window goes"
    "mainwindow/ovelaclientmain_connect.cpp|waitForBytesWritten(kByebyeWriteMs)|1|the farewell runs on its own thread (kv-byebye), with copies of what it sends"
    "receiverview/ovelamirrormanager.cpp|waitForConnected(|1|the cross-network stream client's own thread (its run())"
    "receiverview/desktop_eventhelper.cpp|QThread::msleep(kIdlePollMs)|1|the view-command writer's worker thread, polling its queue"
    "receiverview/desktop_eventhelper.cpp|waitForBytesWritten(|1|the view-command writer's worker thread, a bounded write"
    "receiverview/desktop_eventhelper.cpp|waitForDisconnected(|1|the view-command writer's worker thread, a bounded close at its end"
    "receiverview/camerapromonitor.cpp|waitForReadyRead(|2|the camera monitor's own thread (its run()): a reply within its time-out"
    "receiverview/camerapromonitor.cpp|waitForConnected(|1|the camera monitor's own thread, a bounded connect"
    "receiverview/camerapromonitor.cpp|QThread::msleep(|2|the camera monitor's own thread, between polls and retries"
    "receiverview/imageloader.cpp|QThread::msleep(kAfterDatagramSleepMs)|1|the still-picture loader's own worker thread"
    "receiverview/decoderthread.cpp|QThread::msleep(|1|the decoder's own thread, pacing its frames"
    "receiverview/airplay/httpd.cpp|std::this_thread::sleep_for(kDescriptorShortagePause)|1|the built-in receiver's poll-loop thread, while the process is out of descriptors"
    "receiverview/airplay/tcpserver.cpp|std::this_thread::sleep_for(kDescriptorShortagePause)|1|the built-in receiver's return-stream thread, while the process is out of descriptors"
    "settings/pingworker.cpp|QThread::msleep(|1|the ping worker's own thread (a QThread's run()), between echoes"
)
if [[ "${KIVRUN_NESTED_LOOP_EXCEPTIONS:-}" == none ]]; then
    exceptions=()
    wait_exceptions=()
fi

loops='(^|[^A-Za-z0-9_])exec[[:space:]]*\(|QEventLoop|processEvents[[:space:]]*\(|sendPostedEvents[[:space:]]*\(|QFileDialog::get[A-Za-z]*[[:space:]]*\(|QMessageBox::(information|warning|critical|question|about|aboutQt)[[:space:]]*\(|QInputDialog::get[A-Za-z]*[[:space:]]*\(|QColorDialog::getColor|QFontDialog::getFont'
waits='(^|[^A-Za-z0-9_])(msleep|usleep|nanosleep|sleep|sleep_for|sleep_until)[[:space:]]*\(|QThread::sleep|waitFor(Connected|ReadyRead|BytesWritten|Disconnected|Done|Finished|Started|NewConnection|Encrypted)[[:space:]]*\('

# The files of some folders (.cpp and .h), and the top files.
list_files() {
    local folder file
    for folder in "$@"; do
        [[ -d "$folder" ]] || continue
        find "$folder" -type f \( -name '*.cpp' -o -name '*.h' \) | sort
    done
    for file in "${top_files[@]}"; do
        [[ -f "$file" ]] && echo "$file"
    done
}

failed=0
# check WHAT PATTERN EXCEPTION-ARRAY-NAME FILE...: every call line of PATTERN
# that no exception holds fails; every exception must hold as many lines as
# it says.
check() {
    local what=$1 pattern=$2
    local -n allowed_calls=$3
    shift 3
    local -A seen=()
    local file found hit text allowed entry path rest call count lines told=0
    for file in "$@"; do
        # Line numbers kept; /* */ comments blanked, line comments and
        # includes dropped before the search.
        found=$(perl -0pe 's{/\*.*?\*/}{ $& =~ s/[^\n]//gr }gse' "$file" |
            sed -E 's#(^|[[:space:]])//.*$##' | grep -nE "$pattern" |
            grep -Ev '^[0-9]+:[[:space:]]*#[[:space:]]*include' || true)
        [[ -n "$found" ]] || continue
        while IFS= read -r hit; do
            text=${hit#*:}
            allowed=0
            for entry in "${allowed_calls[@]}"; do
                path=${entry%%|*}
                rest=${entry#*|}
                call=${rest%%|*}
                if [[ "$path" == "$file" && "$text" == *"$call"* ]]; then
                    allowed=1
                    seen[$entry]=$((${seen[$entry]:-0} + 1))
                fi
            done
            [[ $allowed -eq 1 ]] && continue
            if [[ $told -eq 0 ]]; then
                echo "check-nested-loops: $what" >&2
                told=1
            fi
            failed=1
            echo "$file:$hit" >&2
        done <<<"$found"
    done
    for entry in "${allowed_calls[@]}"; do
        count=${seen[$entry]:-0}
        rest=${entry#*|}
        rest=${rest#*|}
        lines=${rest%%|*}
        if [[ $count -ne $lines ]]; then
            echo "check-nested-loops: the exception \"${entry%%|*}: ${entry#*|}\" matches $count call lines, not $lines" >&2
            failed=1
        fi
    done
}

mapfile -t all_files < <(list_files "${folders[@]}")
mapfile -t window_files < <(list_files "${window_folders[@]}")
check "no nested event loop in product code; open the question and answer it from its finished signal, or wait on a timer or a state change:" \
    "$loops" exceptions "${all_files[@]}"
check "no sleep and no blocking wait in the window's code; wait on a signal or a timer:" \
    "$waits" wait_exceptions "${window_files[@]}"
exit $failed

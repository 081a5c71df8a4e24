#!/usr/bin/env bash
# Runs every test program whole, in one process, and then shuffled with each
# given seed, the way ctest does not: ctest starts one process per case, so
# state that one case leaves in the process for the next goes unseen there.
# With -r COUNT every run goes COUNT times through its cases in the one
# process (--gtest_repeat), shuffled anew each time, so that what a case
# leaves behind for its own next run shows too.
#
#   tools/run-whole.sh [-j N] [-s "SEED..."] [-r COUNT] [-t SECONDS] [PROGRAM...]
#
# Each program gets the environment and working directory that ctest gives
# its cases. The runs of one program follow each other (programs bind fixed
# loopback ports); up to N different programs run at once (default 3).
# Prints "PASS|FAIL <program> <run>" per run; logs go to build/run-whole/.
# Exits non-zero when any run failed.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=3
seeds="1 2"
repeat=1
timeout=900
while getopts "j:s:r:t:" option; do
    case $option in
    j) jobs=$OPTARG ;;
    s) seeds=$OPTARG ;;
    r) repeat=$OPTARG ;;
    t) timeout=$OPTARG ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))

read -r display xvfb_pid < <(./scripts/start-xvfb.sh 1920x1080x24)
trap './scripts/stop-xvfb.sh "$xvfb_pid" "$display"' EXIT
export DISPLAY="$display" KIVRUN_TEST_DISPLAY="$display"

mkdir -p build/run-whole
ctest --test-dir build --show-only=json-v1 >build/run-whole/tests.json
python3 - "$jobs" "$seeds" "$timeout" "$repeat" "$@" <<'PY'
import json, os, subprocess, sys
from concurrent.futures import ThreadPoolExecutor

jobs, seeds, timeout = int(sys.argv[1]), sys.argv[2].split(), sys.argv[3]
repeat = int(sys.argv[4])
wanted = set(sys.argv[5:])
root = os.getcwd()
programs = {}
for test in json.load(open("build/run-whole/tests.json"))["tests"]:
    command = test.get("command") or []
    if not command or not os.path.basename(command[0]).startswith("test_"):
        continue
    if not command[0].startswith(os.path.join(root, "build", "tests") + "/"):
        continue
    props = {p["name"]: p["value"] for p in test.get("properties", [])}
    programs.setdefault(command[0], (props.get("ENVIRONMENT", []),
                                     props.get("WORKING_DIRECTORY", root)))
names = sorted(programs, key=os.path.basename)
if wanted:
    names = [n for n in names if os.path.basename(n) in wanted]

def run(program):
    env_list, cwd = programs[program]
    env = dict(os.environ)
    for entry in env_list:
        key, _, value = entry.partition("=")
        env[key] = value
    name = os.path.basename(program)
    runs = [("whole", [])] + [("shuffle-%s" % s, ["--gtest_shuffle",
                                                  "--gtest_random_seed=%s" % s])
                              for s in seeds]
    if repeat > 1:
        runs = [(label + "-x%d" % repeat, extra + ["--gtest_repeat=%d" % repeat])
                for label, extra in runs]
    failed = False
    for label, extra in runs:
        log = os.path.join(root, "build/run-whole", "%s.%s.log" % (name, label))
        with open(log, "w") as out:
            rc = subprocess.call(["timeout", "-k", "10", timeout, program,
                                  "--gtest_also_run_disabled_tests"] + extra,
                                 cwd=cwd, env=env, stdout=out,
                                 stderr=subprocess.STDOUT,
                                 stdin=subprocess.DEVNULL)
        verdict = "PASS" if rc == 0 else "FAIL"
        failed |= rc != 0
        print("%s %s %s%s" % (verdict, name, label,
                              "" if rc == 0 else " (exit %d, %s)" % (rc, log)),
              flush=True)
    return failed

with ThreadPoolExecutor(jobs) as pool:
    results = list(pool.map(run, names))
sys.exit(1 if any(results) else 0)
PY

#!/usr/bin/python3
# Orca, the screen reader, run for a test: usage orcaheadless.py LOG.
# Its debug log (what it would say: "SPEECH OUTPUT: '...'") goes to LOG a
# line at a time, so that the test reads it while Orca runs; and it starts
# even where the desktop's own Orca runs, since it is on the test's own X
# server and accessibility bus.
import builtins
import runpy
import sys

log = sys.argv[1]
real_open = builtins.open


def line_buffered_log(file, mode='r', *args, **kwargs):
    if file == log:
        return real_open(file, mode, 1)
    return real_open(file, mode, *args, **kwargs)


builtins.open = line_buffered_log
sys.argv = ['orca', '--debug-file=' + log]
launcher = runpy.run_path('/usr/bin/orca', run_name='orca_for_a_test')
launcher['otherOrcas'] = lambda: []
sys.exit(launcher['main']())

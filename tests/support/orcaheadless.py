#!/usr/bin/python3
# Orca, the screen reader, run for a test: usage orcaheadless.py LOG.
# Its debug log (what it would say: "SPEECH OUTPUT: '...'") goes to LOG a
# line at a time, so that the test reads it while Orca runs; and it starts
# even where the desktop's own Orca runs, since it is on the test's own X
# server and accessibility bus.
#
# It speaks through no speech server: what it says still reaches the log,
# but no speech-dispatcher is started, so the case depends on no voice or
# sound device of the machine (a voice with nothing to play to blocks the
# server, and Orca with it), and no server outlives the case.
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
launcher['settings'].speechServerFactory = ''
launcher['settings'].speechFactoryModules = []
# run_path hands back a copy of the launcher's globals: the check for other
# Orcas (any of this user's, the desktop's or another test's) is replaced
# where main() looks it up.
main = launcher['main']
main.__globals__['otherOrcas'] = lambda: []
sys.exit(main())

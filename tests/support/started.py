"""Programs a Python test starts, stopped whatever happens.

Nothing a test starts outlives it: a server, a browser or any other child process is stopped by a
cleanup registered *before* it starts, so a test whose set-up fails, that raises, or that is
stopped by its runner leaves nothing running, and a set-up that cannot start fails at once with
the cause. The C++ tests follow the same rule through support::StartedProgram (run_program.h).

    studio = started.program(cls.addClassCleanup, [STUDIO, "--port", "0"], stdout=subprocess.PIPE)
    line = started.first_line(studio, 30)

`add_cleanup` is unittest's addCleanup or addClassCleanup (the class cleanups also run when
setUpClass fails); every stop is registered with atexit too, and the program is told by the
kernel to stop when the test's process dies (PR_SET_PDEATHSIG), so a killed test takes it along.
"""

import atexit
import ctypes
import os
import select
import signal
import subprocess

STOP_SECONDS = 10
_PR_SET_PDEATHSIG = 1


def die_with_parent():
    # Runs in the child between fork and exec: one system call, nothing else.
    ctypes.CDLL(None, use_errno=True).prctl(_PR_SET_PDEATHSIG, signal.SIGTERM)


def stop(process, sig=signal.SIGTERM):
    """Stops `process` (`sig`, then SIGKILL after STOP_SECONDS) and waits for it; its exit status."""
    if process.poll() is None:
        process.send_signal(sig)
        try:
            process.wait(STOP_SECONDS)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    for stream in (process.stdin, process.stdout, process.stderr):
        if stream:
            stream.close()
    return process.returncode


def program(add_cleanup, argv, **popen_args):
    """Starts `argv` (subprocess.Popen's keyword arguments apply) with its stop registered first."""
    started = []

    def stop_started():
        for process in started:
            stop(process)

    add_cleanup(stop_started)
    atexit.register(stop_started)
    started.append(subprocess.Popen(argv, preexec_fn=die_with_parent, **popen_args))
    return started[0]


def group_killed(add_cleanup, process_of):
    """Registers a cleanup that kills the whole process group of `process_of()` (a Popen started
    with process_group=0, or None when it never started): a program and every process it started
    in turn, such as a browser that its driver left behind."""

    def kill_group():
        process = process_of()
        if process is not None:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass

    add_cleanup(kill_group)
    atexit.register(kill_group)


def first_line(process, seconds):
    """The first line `process` prints on its standard output (a pipe), waiting at most `seconds`;
    '' when it printed none in time or ended first."""
    ready, _, _ = select.select([process.stdout], [], [], seconds)
    return process.stdout.readline() if ready else ""


def bounded_start(add_cleanup, start, stop_it, what):
    """Calls `start()` (which gives up by itself within seconds) with `stop_it(what it started)`
    registered first; a start that raises fails the test at once with its own message."""
    started = []

    def stop_started():
        for thing in started:
            stop_it(thing)
        started.clear()

    add_cleanup(stop_started)
    atexit.register(stop_started)
    try:
        started.append(start())
    except Exception as e:  # the browser's own words, whatever kind of failure it was
        message = (getattr(e, "msg", None) or str(e)).strip() or type(e).__name__
        raise AssertionError("%s did not start: %s" % (what, message)) from None
    return started[0]

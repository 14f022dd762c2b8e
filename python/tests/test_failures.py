"""Every failure the library would report becomes an exception instead.

The library's default error handler ends the process with exit code 1 and
prints nothing.  The cases in failure_cases.py cover each check of each of
the 27 operations (and the check order where two checks could both fail).
"""

import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import pytest

import failure_cases
from failure_cases import ACCEPTED, CASES

import velkor
from velkor import lowlevel

HERE = os.path.dirname(os.path.abspath(__file__))

# Run one case in a fresh interpreter with the package's checks switched off,
# so that the library receives the arguments unfiltered.
CHILD = f"""
import sys
sys.path.insert(0, {HERE!r})
import velkor.lowlevel
import failure_cases
velkor.lowlevel._VALIDATE = False
failure_cases.CASES[sys.argv[1]][0]()
print("the library returned")
"""


@pytest.mark.parametrize("name", sorted(CASES))
def test_package_raises_in_the_library_words(name):
    call, op, context = CASES[name]
    with pytest.raises(velkor.ArgumentError) as info:
        call()
    assert (info.value.operation, info.value.context) == (op, context)
    assert str(info.value).startswith(f"{op}: {context}")
    assert isinstance(info.value, ValueError)


def _run_child(name):
    return name, subprocess.run([sys.executable, "-c", CHILD, name], capture_output=True, text=True,
                                timeout=120)


def test_library_itself_ends_the_process_on_every_case():
    # Without this, a case could pass above merely because the package is
    # stricter than the library.
    with ThreadPoolExecutor(max_workers=min(8, (os.cpu_count() or 2) * 2)) as pool:
        results = list(pool.map(_run_child, sorted(CASES)))
    wrong = [(name, r.returncode, r.stdout.strip(), r.stderr.strip()[-300:])
             for name, r in results if (r.returncode, r.stdout, r.stderr) != (1, "", "")]
    assert not wrong, "cases the library did not end with exit code 1 and no output:\n" + "\n".join(map(str, wrong))


def test_every_operation_has_failure_cases():
    reported = {op for _, op, _ in CASES.values()}
    # The object filters report most block checks under their inner names.
    reported |= {name.split("-")[0] for name in CASES}
    assert set(velkor._library.OPERATIONS) <= reported


@pytest.mark.parametrize("label, call", ACCEPTED, ids=[label for label, _ in ACCEPTED])
def test_calls_at_the_edge_of_a_check_go_through(label, call):
    call()


def test_the_interpreter_keeps_running_after_every_failure():
    # All cases one after another in one interpreter, checks on: each raises,
    # and the process ends normally afterwards.
    script = f"""
import sys
sys.path.insert(0, {HERE!r})
import velkor, failure_cases
raised = 0
for name, (call, op, context) in sorted(failure_cases.CASES.items()):
    try:
        call()
    except velkor.ArgumentError as e:
        raised += (e.operation, e.context) == (op, context)
print(raised, len(failure_cases.CASES))
"""
    r = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert r.returncode == 0, r.stderr
    raised, total = map(int, r.stdout.split())
    assert raised == total


def test_validation_switch_is_on():
    # The child processes switch it off; the package must never ship it off.
    assert lowlevel._VALIDATE is True
    assert failure_cases.ll is lowlevel

#!/usr/bin/env python3
"""Tells whether every test program that failed in the last ctest run failed only because
the leak checker's own thread tracer crashed at process end, after all of its tests passed.

GCC 12's sanitizer runtime now and then crashes while it stops the process's threads for
its final leak scan ("Tracer caught signal 11"), most often once the GL driver's threads
have run; the program's tests have all passed by then and no leak was looked at. Only
such failures may be run again; any other failure stands.

Usage: tracercrash.py <ctest build dir>. Prints the names of those programs, one a line,
and exits 0 when every failed program is one of them; exits 1 otherwise or when none failed.
"""
import re
import sys
from pathlib import Path


def sections(log: str):
    """Yields (name, output) for each test program's part of LastTest.log."""
    for part in re.split(r"^\d+/\d+ Testing: ", log, flags=re.M)[1:]:
        name, _, rest = part.partition("\n")
        yield name.strip(), rest


def tracer_crash_only(output: str) -> bool:
    return ("Tracer caught signal" in output
            and "LeakSanitizer has encountered a fatal error" in output
            and re.search(r"^\[  PASSED  \] \d+ tests?\.", output, flags=re.M) is not None
            and "[  FAILED  ]" not in output
            and "ERROR: AddressSanitizer" not in output
            and "runtime error:" not in output)


def main() -> int:
    temp = Path(sys.argv[1]) / "Testing" / "Temporary"
    try:
        failed = [line.split(":", 1)[1].strip()
                  for line in (temp / "LastTestsFailed.log").read_text().splitlines() if ":" in line]
        log = (temp / "LastTest.log").read_text(errors="replace")
    except OSError:
        return 1
    outputs = dict(sections(log))
    if not failed or any(name not in outputs or not tracer_crash_only(outputs[name]) for name in failed):
        return 1
    print("\n".join(failed))
    return 0


if __name__ == "__main__":
    sys.exit(main())

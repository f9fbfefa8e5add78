"""What every end-to-end case stands on: how a case fails or is skipped, bounded waits, and the
one runner of a script's cases (`SCRIPT list`, `SCRIPT CASE ARGS...`), which ctest calls."""

import os
import shutil
import sys
import tempfile
import time

SKIP = 77  # ctest's skip code: for a case whose tool is missing


class Failure(Exception):
    pass


class Skipped(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def fail(message):
    raise Failure(message)


def needs(*tools):
    """Skips the case unless every tool is on PATH."""
    missing = [tool for tool in tools if shutil.which(tool) is None]
    if missing:
        raise Skipped(f"{', '.join(missing)} not installed")


def wait_for(predicate, seconds, what):
    deadline = time.monotonic() + seconds
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {seconds} s waiting for {what}")
        time.sleep(0.02)


def side_by_side(expected, observed):
    """Rows that agree once; rows that differ as an expected line and an observed line."""
    lines = ["row"]
    for i in range(max(len(expected), len(observed))):
        e = expected[i] if i < len(expected) else ""
        o = observed[i] if i < len(observed) else ""
        if e == o:
            lines.append(f"  {i + 1:3}          {e!r}")
        else:
            lines.append(f"!!{i + 1:3} expected {e!r}\n      observed {o!r}")
    return "\n".join(lines)


def run(cases, needs_of=None, usage=None):
    """The script's command line: `list` prints the names of `cases` (a dict of name to a
    function), one a line, which CMake makes a test of each; `CASE ARGS...` runs that case with
    ARGS. The tools named for it in `needs_of` (default: none) are checked first. Exit 0 on a
    pass, 1 on a failure, 77 (skipped) with the reason on stderr."""
    args = sys.argv[1:]
    if args == ["list"]:
        print("\n".join(cases))
        return 0
    if not args or args[0] not in cases:
        print(usage or f"usage: {sys.argv[0]} list | CASE ARGS...", file=sys.stderr)
        return 2
    name, rest = args[0], args[1:]
    try:
        tools = (needs_of or {}).get(name, ())
        needs(*tools)
        cases[name](*rest)
    except Skipped as reason:
        print(f"SKIPPED {name}: {reason}", file=sys.stderr)
        return SKIP
    except Failure as failure:
        print(f"FAILED {name}: {failure}", file=sys.stderr)
        return 1
    print(f"passed {name}")
    return 0


class WorkDir:
    """A case's folder of files (logs, screenshots), a context manager: removed after a pass
    (kept with TELSKAR_E2E_KEEP=1), kept and named after a failure."""

    def __init__(self, kind):
        self.kind = kind
        self.path = tempfile.mkdtemp(prefix=f"telskar-{kind}-e2e.")

    @classmethod
    def existing(cls, kind, path):
        """A folder the caller made and removes itself, as a case's files."""
        folder = cls.__new__(cls)
        folder.kind, folder.path = kind, path
        return folder

    def file(self, name):
        return os.path.join(self.path, name)

    def read(self, name):
        try:
            with open(self.file(name), errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def __enter__(self):
        return self

    def __exit__(self, kind, value, traceback):
        if kind is None or kind is Skipped:
            if os.environ.get("TELSKAR_E2E_KEEP") == "1":
                print(f"{self.kind} e2e: files kept in {self.path}")
            else:
                shutil.rmtree(self.path, ignore_errors=True)
        else:
            print(f"{self.kind} e2e: screenshots and logs kept in {self.path}", file=sys.stderr)
        return False

#!/usr/bin/env python3
"""One demo stack for the end-to-end classes that only listen to it, started and ended by CTest
around them (a fixture): each stack's feeders encode every mount in real time, and one shared
stack costs a fraction of one per class.

  shared_stack.py start FOLDER   starts scripts/demo-stack (every mount live, the HLS stream
                                 included) in the background and returns once it is ready; its
                                 address, process and log are in FOLDER
  shared_stack.py stop FOLDER    ends it and every process it started
"""

import os
import shutil
import signal
import subprocess
import sys
import time
import uuid
from pathlib import Path

from harness import (BUILD_DIR, MARKER_VARIABLE, SOURCE_DIR, clean_environment, marked_processes,
                     tail)

START_TIMEOUT = 90
STOP_TIMEOUT = 15


def stop(folder):
    """Ends the stack whose marker FOLDER holds; returns what outlived SIGTERM."""
    try:
        mark = (folder / "mark").read_text().strip()
    except OSError:
        return []
    try:
        os.killpg(int((folder / "pid").read_text()), signal.SIGTERM)
    except (OSError, ValueError):
        pass
    deadline = time.monotonic() + STOP_TIMEOUT
    while marked_processes(mark) and time.monotonic() < deadline:
        time.sleep(0.1)
    stragglers = marked_processes(mark)
    for pid, _ in stragglers:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    return stragglers


def start(folder):
    stop(folder)  # one left by a run that was interrupted
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    mark = uuid.uuid4().hex
    (folder / "mark").write_text(mark)
    env = clean_environment()
    env[MARKER_VARIABLE] = mark
    env["WAVELARK_BUILD_DIR"] = str(BUILD_DIR)
    ready = folder / "ready"
    # Files, not pipes: CTest waits for every holder of this entry's output to close it.
    with open(ready, "wb") as out, open(folder / "demo-stack.log", "ab") as log:
        process = subprocess.Popen(
            [str(SOURCE_DIR / "scripts" / "demo-stack"), "--content-port", "0",
             "--icecast-port", "0", "--wait-all"],
            cwd=folder, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=log,
            start_new_session=True)
    (folder / "pid").write_text(str(process.pid))
    deadline = time.monotonic() + START_TIMEOUT
    while time.monotonic() < deadline and process.poll() is None:
        line = ready.read_text(errors="replace").split("\n", 1)[0] if ready.exists() else ""
        if line.startswith("WAVELARK_CONTENT_SERVER=") and line.endswith("/"):
            (folder / "content-server").write_text(line.split("=", 1)[1] + "\n")
            print(f"shared demo stack ready: {line}")
            return 0
        time.sleep(0.1)
    print("the shared demo stack did not become ready:\n" + tail(folder / "demo-stack.log"),
          file=sys.stderr)
    stop(folder)
    return 1


def main(argv):
    if len(argv) != 3 or argv[1] not in ("start", "stop"):
        print(__doc__, file=sys.stderr)
        return 2
    folder = Path(argv[2])
    if argv[1] == "start":
        return start(folder)
    stragglers = stop(folder)
    if stragglers:
        print(f"shared demo stack processes outlived SIGTERM: {stragglers}", file=sys.stderr)
        return 1
    shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

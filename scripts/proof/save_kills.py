"""Proof run of the program's saves: 1,000 kills of a process in the middle of
saving the document and the configuration with the program's own save code,
natively (SIGKILL) and under Wine (TerminateProcess from a Windows process);
after every kill each file must be one whole save, never truncated or mixed.

usage: nice -n 19 /usr/bin/python3 scripts/proof/save_kills.py [--rounds N]
"""

import argparse
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "wine"))
from winehost import BUILD, TESTBIN, WineSession, ensure_base_prefix, start_xvfb  # noqa: E402

NATIVE_TOOL = BUILD / "native" / "bin" / "savekill"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=1000)
    args = parser.parse_args()
    failed = False
    with tempfile.TemporaryDirectory(prefix="tramsel-savekill-") as folder:
        # A save of both files takes some milliseconds here: kills fall before,
        # inside and after it.
        print("Linux, SIGKILL:", flush=True)
        failed |= subprocess.run([str(NATIVE_TOOL), "kill", folder, "--rounds", str(args.rounds),
                                  "--min", "0", "--max", "40"]).returncode != 0

    display, xvfb = start_xvfb()
    work = Path(tempfile.mkdtemp(prefix="tramsel-savekill-wine-"))
    session = WineSession(ensure_base_prefix(display), work, display, "save-kills")
    try:
        # A Windows process takes some 100 ms to start under Wine before it saves.
        print("Wine, TerminateProcess:", flush=True)
        shutil.copy(TESTBIN / "savekill.exe", session.app_file("savekill.exe"))
        session.app_file("saves").mkdir()
        result = session.run(session.app_file("savekill.exe"), "kill", session.windows_path("saves"),
                             "--rounds", args.rounds, "--min", "20", "--max", "400", timeout=24 * 3600)
        sys.stdout.write(result.stdout.decode("utf-8", "replace"))
        failed |= result.returncode != 0
    finally:
        session.close()
        shutil.rmtree(work, ignore_errors=True)
        xvfb.terminate()
        xvfb.wait()
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()

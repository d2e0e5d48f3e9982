#!/usr/bin/python3
"""The code preview of Tramsel.exe under Wine on the sample and on generated
programs: the time from the command that opens it to its first complete
drawing (the dialog fills its tree and draws without handling other messages
in between, so the driver's first answer from a filled tree comes after the
drawing), and the time of a zoom step (a wheel notch sent to the drawing,
which redraws before it answers).

Needs both trees built (make native win64). Not a test: it prints numbers.

usage: preview_wine.py [--lines N ...] [--repeat R] [--zooms Z]
"""
import argparse
import pathlib
import statistics
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(ROOT / "tests" / "wine"))
from winehost import MAIN_TITLE, poll, standalone_session  # noqa: E402

BENCH = ROOT / "build" / "native" / "bin" / "tramsel_bench"
PREVIEW, TREE, DRAWING = "代码预览", "1082", "1084"
WM_COMMAND, PREVIEW_COMMAND = 0x0111, 1009


def measure(wine, name, repeat, zooms):
    """Opens the program in a program of its own (Wine's rich edit takes far
    longer to take a large text in place of another one) and times its
    previews."""
    app = wine.start_app()
    wine.wait_main_window()
    sent = wine.driver_one("copydata", MAIN_TITLE, "--text", wine.windows_path(*name), "--timeout", "1200000",
                           timeout=1300)
    assert sent["sent"], sent
    poll(lambda: wine.text(1044) == name[-1], timeout=60)
    opens, steps = [], []
    for _ in range(repeat):
        opened = wine.driver_one("post-until-tree", MAIN_TITLE, str(WM_COMMAND), str(PREVIEW_COMMAND), "0",
                                 PREVIEW, TREE, "--timeout", "600000", timeout=700)
        assert opened["ms"] is not None, opened
        opens.append(opened["ms"])
        width, height = wine.driver_one("pixels", PREVIEW, DRAWING)["size"]
        # In towards the middle, then out again.
        for delta in [120] * zooms + [-120] * zooms:
            steps.append(wine.driver_one("mouse", PREVIEW, DRAWING, "wheel", str(width // 2), str(height // 3),
                                         str(delta), "--timed", timeout=300)["ms"])
        wine.click(2, PREVIEW)
        wine.driver_one("gone", PREVIEW, "--timeout", "120000", timeout=200)
    wine.driver_one("close", MAIN_TITLE)
    wine.wait_exit(app, timeout=300)
    return opens, steps


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--lines", type=int, nargs="*", default=[20000, 200000])
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--zooms", type=int, default=5)
    args = parser.parse_args()
    with standalone_session("bench") as wine:
        programs = [("sample", ("3B Code", "sample.3b"))]
        for lines in args.lines:
            name = f"big{lines}.3b"
            subprocess.run([str(BENCH), "--lines", str(lines), "--repeat", "1", "--write",
                            str(wine.app_file(name))], check=True, stdout=subprocess.DEVNULL)
            programs.append((f"{lines} lines", (name,)))
        for label, name in programs:
            opens, steps = measure(wine, name, args.repeat, args.zooms)
            print(f"{label}: open to first drawing, ms: {[round(x) for x in opens]}; zoom step, ms: "
                  f"median {statistics.median(steps):.1f}, max {max(steps):.1f} of {len(steps)}")


if __name__ == "__main__":
    main()

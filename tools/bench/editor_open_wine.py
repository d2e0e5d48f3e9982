#!/usr/bin/python3
"""Opening a large code file in Tramsel.exe under Wine, against a bare rich
edit given the same text in the same prefix: the program's open (read,
decode, editor text, labels) is timed inside the WM_COPYDATA that asks for
it; the bare control's text setting by windriver richedit-open, which also
reports its own read and decode.

Needs both trees built (make native win64). Not a test: it prints numbers.

usage: editor_open_wine.py [--lines N] [--repeat R]
"""
import argparse
import json
import pathlib
import statistics
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(ROOT / "tests" / "wine"))
from winehost import MAIN_TITLE, poll, standalone_session  # noqa: E402

BENCH = ROOT / "build" / "native" / "bin" / "tramsel_bench"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--lines", type=int, default=200000)
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    with standalone_session("bench") as wine:
        program = wine.app_file("big.3b")
        subprocess.run([str(BENCH), "--lines", str(args.lines), "--repeat", "1", "--write", str(program)],
                       check=True, stdout=subprocess.DEVNULL)
        path = wine.windows_path("big.3b")
        ours, bare, decode = [], [], []
        for _ in range(args.repeat):
            app = wine.start_app()
            wine.wait_main_window()
            sent = wine.driver_one("copydata", MAIN_TITLE, "--text", path, "--timeout", "1200000",
                                   timeout=1300)
            assert sent["sent"], sent
            poll(lambda: wine.text(1044) == "big.3b")
            ours.append(sent["ms"])
            wine.driver_one("close", MAIN_TITLE)
            wine.wait_exit(app, timeout=120)
            result = wine.driver_one("richedit-open", path, timeout=1300)
            bare.append(result["setTextMs"])
            decode.append(result["decodeMs"])
        size = program.stat().st_size / 2**20
        print(f"{args.lines} lines, {size:.1f} MiB")
        print("program open (read, decode, editor, labels), ms:", [round(x) for x in ours])
        print("bare rich edit, text set, ms:                   ", [round(x) for x in bare])
        print("bare rich edit, read and decode, ms:            ", [round(x) for x in decode])
        o, b = statistics.median(ours), statistics.median(bare) + statistics.median(decode)
        print(f"median ratio program / (bare set + read and decode): {o / b:.2f}")


if __name__ == "__main__":
    main()

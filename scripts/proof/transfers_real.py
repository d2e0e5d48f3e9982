"""Proof run with real processes: `tramsel send` against `tramsel-txsim` over
socat pty pairs, with the real 700 ms reply time-out, every transfer with its
own seeded faults (drops, corruption, split and merged replies, busy 21,
repeat 22, cancel 55, silence) and now and then a 59 that comes late. The
programs include two whose consecutive blocks are alike (a comb of one move
40 times, with and without its DD). Each must end in the exact program or in
a failure message that names what went wrong, never in a wrong program.

usage: nice -n 19 /usr/bin/python3 scripts/proof/transfers_real.py [--transfers N] [--seed S] [--lines L]
"""

import argparse
import concurrent.futures
import pathlib
import random
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tests" / "link_e2e"))
from conftest import DATA, ROOT, TIMEOUT_MESSAGE, PtyPair, Simulator, messages, normalized_program, run_tramsel  # noqa: E402

PROGRAMS = [DATA / "die.3b", ROOT / "tests" / "data" / "program.3b", DATA / "comb.3b", DATA / "repeat.3b"]
CANCEL = "传送器取消了传送!请检查单板机及传输器是否出错\r\n\r\n\r\n\r\n附加消息:"
DIRECT_DONE = "恭喜\r\n代码传送成功!"
STORE_DONE = "消息:\r\n文件传送完成!"


def plan(seed):
    """The program, the mode and the simulator's fault options of one transfer."""
    rng = random.Random(seed)
    program = rng.choice(PROGRAMS)
    store = rng.random() < 0.33
    profile = rng.choice(["clean", "drop", "corrupt", "split+merge", "busy21", "repeat22", "cancel55",
                          "silence", "mixed"])
    rate = lambda: f"{rng.uniform(0, 0.12):.3f}"  # noqa: E731
    options = ["--seed", seed, "--done-delay", rng.choice([50, 50, 50, 4000])]
    if profile in ("drop", "mixed"):
        options += ["--drop", rate()]
    if profile in ("corrupt", "mixed"):
        options += ["--corrupt", rate()]
    if profile in ("split+merge", "mixed"):
        options += ["--split", rate(), "--merge", rate()]
    if profile in ("busy21", "mixed"):
        options += ["--busy", f"{rng.randint(1, 20)}:{rng.randint(1, 1500)}"]
    if profile in ("repeat22", "mixed"):
        options += ["--repeat", str(rng.randint(1, 20))]
    if profile == "cancel55" or (profile == "mixed" and rng.random() < 0.3):
        options += ["--cancel", f"{rng.randint(1, 12)}:{rng.randint(0, 15)}"]
    if profile == "silence":
        options += ["--silent-from", rng.randint(2, 40)]
    return program, store, profile, options


def transfer(seed):
    """(profile, program, outcome, what was unsound or None) of one transfer."""
    program, store, profile, options = plan(seed)
    with tempfile.TemporaryDirectory() as folder:
        folder = pathlib.Path(folder)
        pty = PtyPair(folder)
        try:
            sim = Simulator(pty, folder, *options)
            try:
                status, shown, err = run_tramsel("send", "--port", pty.host, *(["--store"] if store else []),
                                                 program)
            finally:
                sim.stop()
            received = sim.received_lines()
            frames = sim.frames.read_text()
        finally:
            pty.close()
    where = f"seed {seed} ({profile}, {program.name}, {'store' if store else 'direct'})"
    shown_messages = messages(shown)
    expected = normalized_program(program)
    if received is not None and received != expected:
        return profile, program.name, "UNSOUND", f"{where}: WRONG PROGRAM taken in"
    last = shown_messages[-1] if shown_messages else None
    if status == 0:
        if last in (DIRECT_DONE, STORE_DONE) and received == expected:
            return profile, program.name, "exact program", None
        return profile, program.name, "UNSOUND", f"{where}: success without the program: {shown_messages}"
    if last == TIMEOUT_MESSAGE:
        return profile, program.name, "time-out message", None
    if last and last.startswith(CANCEL):
        if "--cancel" in options:
            return profile, program.name, "cancel message", None
        if "line count does not match" in frames or "not a whole number of lines" in frames:
            return profile, program.name, "UNSOUND", f"{where}: the transmitter found a wrong program"
        return profile, program.name, "cancel read from a damaged reply", None
    return profile, program.name, "UNSOUND", f"{where}: ended with {shown_messages} {err.strip()}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--transfers", type=int, default=300)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--lines", type=int, default=4, help="transfers at a time, each on its own pty pair")
    args = parser.parse_args()
    table = {}     # profile -> outcome -> count
    programs = {}  # program -> outcome -> count
    unsound = 0
    seeds = range(args.seed, args.seed + args.transfers)
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.lines) as pool:
        for profile, program, outcome, problem in pool.map(transfer, seeds):
            for rows, row in ((table, profile), (programs, program)):
                rows.setdefault(row, {}).setdefault(outcome, 0)
                rows[row][outcome] += 1
            if problem:
                unsound += 1
                print(problem, flush=True)
    print(f"{args.transfers} transfers from seed {args.seed}, {unsound} unsound")
    for rows in (table, programs):
        for row in sorted(rows):
            print(f"  {row:12}" + "".join(f"  {o} {n}" for o, n in sorted(rows[row].items())))
    sys.exit(1 if unsound else 0)


if __name__ == "__main__":
    main()

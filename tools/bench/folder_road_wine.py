#!/usr/bin/python3
"""The road of one file from the linked folder to the wire, under Wine: a file
is written into the linked folder (automatic download on, no question), and
the time from its close to the first request frames on the serial line is
taken, against the fixed pauses on that road.

The program's COM5 is a pty whose other end this script relays to the
simulated transmitter, noting when each piece from the program arrives; the
clock is the same as the one read when the file is closed. A first file
warms the program and its port list up and is not counted.

Needs both trees built (make native win64). Not a test: it prints numbers.

usage: folder_road_wine.py [--runs N] [--dist FOLDER]
  --dist  the program folder to run (default build/win64/dist), so that an
          earlier build can be measured the same way
"""
import argparse
import os
import pathlib
import select
import shutil
import statistics
import subprocess
import sys
import threading
import time
import tty

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(ROOT / "tests" / "wine"))
import winehost  # noqa: E402
from serialpeer import PtyPair  # noqa: E402
from winehost import FIRST_MACHINE, TESTBIN, configuration_bytes  # noqa: E402

TXSIM = ROOT / "build" / "native" / "bin" / "tramsel-txsim"
DELIVERED = "恭喜\r\n代码传送成功!"
CONNECT, PACKET_CAPACITY = 1, 53
# The fixed pauses up to the packet capacity request: the watcher's 200 + 500
# (the settled-write rule's first look and pause, for a file already whole)
# and 300; the request poller's wait, 0 to 300 ms (150 on average); the
# supervisor's first tick, 500 ms after the poller's (the link tries the port
# at that tick); and the 200 ms after the connect reply.
WATCHER_MS = 200 + 500 + 300
POLLER_MEAN_MS, POLLER_MAX_MS = 150, 300
SUPERVISOR_TICK_MS = 500
AFTER_CONNECT_MS = 200


class Relay:
    """Copies bytes both ways between the program's pty and the simulator's,
    keeping (time, bytes) of what the program wrote."""

    def __init__(self, program_side, simulator_side):
        self.a = os.open(program_side, os.O_RDWR | os.O_NOCTTY)
        self.b = os.open(simulator_side, os.O_RDWR | os.O_NOCTTY)
        for fd in (self.a, self.b):
            tty.setraw(fd)
        self.written = []
        self.lock = threading.Lock()
        self.stopped = False
        threading.Thread(target=self.run, daemon=True).start()

    def run(self):
        while not self.stopped:
            ready, _, _ = select.select([self.a, self.b], [], [], 0.2)
            for fd in ready:
                try:
                    data = os.read(fd, 4096)
                except OSError:
                    continue
                if fd == self.a:
                    with self.lock:
                        self.written.append((time.monotonic(), data))
                    os.write(self.b, data)
                else:
                    os.write(self.a, data)

    def requests_since(self, since):
        """(time of its first byte, command) of each request the program wrote after `since`."""
        with self.lock:
            pieces = [(t, data) for t, data in self.written if t >= since]
        out, frame, began = [], b"", None
        for t, data in pieces:
            for byte in data:
                if not frame:
                    began = t
                frame += bytes([byte])
                if byte == 0x03 and len(frame) >= 5:
                    out.append((began, frame[2]))
                    frame = b""
        return out


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--dist", type=pathlib.Path, default=winehost.DIST)
    args = parser.parse_args()
    winehost.DIST = args.dist
    with winehost.standalone_session("bench") as wine:
        folder = wine.work
        simulator = None
        program_pair, simulator_pair = PtyPair(folder, "program"), PtyPair(folder, "simulator")
        try:
            wine.map_com_ports({"COM5": program_pair.host})
            wine.app_file("lib").mkdir(exist_ok=True)
            shutil.copy(TESTBIN / "CH341PT.DLL", wine.app_file("lib", "CH341PT.DLL"))
            wine.env["TRAMSEL_CH341_PORTS"] = "com5"
            simulator = subprocess.Popen([str(TXSIM), "--device", str(simulator_pair.peer)],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            relay = Relay(program_pair.peer, simulator_pair.host)
            cam = wine.app_file("cam")
            cam.mkdir()
            text = configuration_bytes("C:\\Tramsel\\work", "C:\\Tramsel\\cam", (FIRST_MACHINE,))
            wine.app_file("Vorlane.cfg").write_bytes(
                text.decode("cp936").replace("_AutoDownASK@1", "_AutoDownASK@0").encode("cp936"))
            wine.start_app_and_wait()
            time.sleep(2)
            connect, capacity = [], []
            for run in range(args.runs + 1):
                code = "\r\n".join([f"B {run + 1:02d} B 0 B {run + 1:02d} GX L1", "DD", ""])
                path = cam / f"part{run}.3b"
                with open(path, "wb") as file:
                    file.write(code.encode("ascii"))
                closed = time.monotonic()
                box = wine.wait_box(120000)
                assert box["text"] == DELIVERED, box
                wine.press(box, 1)
                requests = relay.requests_since(closed)
                first = {command: t for t, command in reversed(requests)}
                if run == 0:
                    continue  # the warm-up
                connect.append((first[CONNECT] - closed) * 1000)
                capacity.append((first[PACKET_CAPACITY] - closed) * 1000)
                print(f"run {run}: connect request after {connect[-1]:.0f} ms, "
                      f"packet capacity request after {capacity[-1]:.0f} ms", flush=True)
                time.sleep(1)
            relay.stopped = True
            to_connect = WATCHER_MS + POLLER_MEAN_MS + SUPERVISOR_TICK_MS
            to_capacity = to_connect + AFTER_CONNECT_MS
            for name, times, fixed in (("connect request", connect, to_connect),
                                       ("packet capacity request", capacity, to_capacity)):
                median = statistics.median(times)
                print(f"file closed -> {name}: median {median:.0f} ms (min {min(times):.0f}, "
                      f"max {max(times):.0f}) against {fixed} ms of pauses (the poller's wait at its "
                      f"mean): the host adds {median - fixed:.0f} ms = {100 * (median - fixed) / fixed:.1f} %")
        finally:
            if simulator:
                simulator.terminate()
                simulator.wait()
            for pair in (program_pair, simulator_pair):
                pair.kill()


if __name__ == "__main__":
    main()

"""The linked-folder watcher under Wine: a real folder in the prefix and the
simulated transmitter on COM5. Subfolders are made after the watcher runs:
Wine reports changes only in subfolders made after the watch began."""

import contextlib
import ctypes
import json
import os
import threading
import time

import pytest

from test_transfer import StatusWatch, decoded, finish, load, moves, on_the_wire, program, sending_block
from transmitter import Transmitter
from winehost import FIRST_MACHINE, MAIN_TITLE, TESTBIN, configuration_bytes, poll

CAM = "C:\\Tramsel\\cam"
SELECT = "机台选择"
STORED = "消息:\r\n文件传送完成!"
DELIVERED = "恭喜\r\n代码传送成功!"
NONE_WAITING = "联动文件夹:\r\n没有文件排队"


@pytest.fixture
def line(wine, tmp_path, request):
    transmitter = Transmitter(wine, tmp_path, *getattr(request, "param", ()))
    yield transmitter
    transmitter.stop()


def configure(wine, monitor=CAM, auto_down=True, ask=0, change_dir=False, machines=(FIRST_MACHINE,)):
    text = configuration_bytes("C:\\Tramsel\\work", monitor, machines).decode("cp936")
    text = (text.replace("_AutoDown@TRUE", f"_AutoDown@{'TRUE' if auto_down else 'FALSE'}")
                .replace("_AutoDownASK@1", f"_AutoDownASK@{ask}")
                .replace("_ChangeMonDir@FALSE", f"_ChangeMonDir@{'TRUE' if change_dir else 'FALSE'}"))
    wine.app_file("Vorlane.cfg").write_bytes(text.encode("cp936"))


def start(wine, **settings):
    wine.app_file("cam").mkdir(exist_ok=True)
    configure(wine, **settings)
    app = wine.start_app_and_wait()
    # Let the watcher's first wait be placed before anything is written.
    time.sleep(1)
    return app


def write(wine, name, text, folder="cam"):
    path = wine.app_file(folder, *name.split("\\"))
    if not path.parent.exists():
        path.parent.mkdir(parents=True)
        time.sleep(1)  # Wine begins to watch a new subfolder once it has seen it made
    path.write_bytes(text.encode("cp936"))
    return path


def holds(wine, name, text=None):
    return wine.text(1044) == name and (text is None or wine.text(1013) == text)


def control_text(wine, control, caption):
    """A control's text; None when a driver run printed nothing, as one may on a busy machine."""
    objects = wine.driver("text", caption, str(control))
    return objects[0]["text"] if objects else None


def settled_counts(wine, before, timeout=30):
    """The program's handle and thread counts once they are back to those
    before (a watcher opens short-lived handles), or the last ones seen."""
    seen = []

    def back():
        seen.append(wine.driver_one("counts", MAIN_TITLE))
        now = seen[-1]
        return now["handles"] is not None and now["handles"] <= before["handles"] and \
            now["threads"] == before["threads"]

    try:
        poll(back, timeout=timeout, interval=0.5)
    except AssertionError:
        pass
    return seen[-1]


def transfers(line):
    """Transfers that reached their end of data."""
    return sum(1 for _, code in line.requests() if code == 0xFE)


class ProgramLog:
    """Every program the simulator took in, in order. It replaces its file
    after each transfer (in one step), so the file is watched from a thread;
    transfers are seconds apart, the look every 20 ms."""

    def __init__(self, line):
        self.path = line.program
        self.seen = []
        self.stopped = threading.Event()
        self.thread = threading.Thread(target=self.watch, daemon=True)
        self.thread.start()

    def watch(self):
        last = None
        while not self.stopped.is_set():
            try:
                with open(self.path, "rb") as file:
                    status = os.fstat(file.fileno())
                    if (status.st_ino, status.st_mtime_ns) != last:
                        last = (status.st_ino, status.st_mtime_ns)
                        self.seen.append(file.read().decode("utf-8").split())
            except FileNotFoundError:
                pass
            time.sleep(0.02)

    def programs(self, count, timeout=60):
        poll(lambda: len(self.seen) >= count, timeout=timeout)
        self.stopped.set()
        self.thread.join()
        return self.seen


def test_written_files_are_loaded_and_sent_after_every_finished_operation(wine, line):
    start(wine)
    first, second, third = moves(13), moves(4, 20), moves(7, 40)
    write(wine, "a.3b", program(first))
    poll(lambda: holds(wine, "a.3b", program(first)), timeout=60)
    finish(wine, DELIVERED)
    assert line.received_lines() == decoded(first)
    # After a small direct transfer (its operation code stays behind).
    write(wine, "b.3b", program(second))
    finish(wine, DELIVERED)
    assert holds(wine, "b.3b", program(second))
    assert line.received_lines() == decoded(second)
    # After a store transfer.
    wine.click(1002)
    finish(wine, STORED)
    write(wine, "c.3b", program(third))
    finish(wine, DELIVERED)
    assert line.received_lines() == decoded(third)
    assert transfers(line) == 4


def test_file_after_a_management_command_is_sent(wine, line):
    start(wine)
    wine.click(1007)
    poll(lambda: wine.driver_one("state", "机台配置").get("visible"))
    wine.click(4, "机台配置")  # enable the download key
    finish(wine, "消息:\r\n下载键为启用状态!")
    wine.click(1, "机台配置")
    wine.driver_one("gone", "机台配置")
    code = moves(3)
    write(wine, "a.3b", program(code))
    finish(wine, DELIVERED)
    assert line.received_lines() == decoded(code)


def test_ask_mode_lets_the_operator_choose_and_the_watcher_comes_back(wine, line):
    start(wine, ask=1, machines=(FIRST_MACHINE, "机台2@2@2@低电平应答@快@10@0@64"))
    code = moves(3)
    write(wine, "a.3b", program(code))
    poll(lambda: wine.driver_one("state", SELECT)["found"], timeout=60)
    assert holds(wine, "a.3b", program(code))
    wine.driver_one("post-control", SELECT, "1079", str(0x014E), "1", "0")
    wine.driver_one("post", SELECT, str(0x0111), str((1 << 16) | 1079), "0")
    wine.click(3, caption=SELECT)
    finish(wine, STORED)
    assert wine.text(1080) == "机台2"
    assert line.received_lines() == decoded(code)
    assert on_the_wire("50@50@10@14") in line.frame_log()
    # A file written after the dialog has closed is seen: the watcher runs again.
    write(wine, "b.3b", program(moves(2)))
    poll(lambda: wine.driver_one("state", SELECT)["found"], timeout=60)
    assert holds(wine, "b.3b")
    wine.click(2, caption=SELECT)  # 取消传送
    poll(lambda: not wine.driver_one("state", SELECT)["found"])
    assert transfers(line) == 1


def test_names_and_paths_with_automatic_download_off(wine, line):
    start(wine, auto_down=False)
    # sub\part.3B loads sub\part.3b (which Wine, as Windows, finds whatever
    # its case). Under Wine the subfolder must be made while the watcher
    # waits, not while it handles a change.
    write(wine, "sub\\part.3B", program(moves(3)))
    poll(lambda: holds(wine, "part.3b", program(moves(3))), timeout=60)
    # part.txt does nothing.
    write(wine, "part.txt", program(moves(1)))
    time.sleep(2)
    assert holds(wine, "part.3b", program(moves(3)))
    write(wine, "a.3b", program(moves(2)))
    poll(lambda: holds(wine, "a.3b", program(moves(2))), timeout=60)
    assert wine.boxes() == []
    # A name without a dot: the folder and "\.3b", which cannot be opened.
    write(wine, "3b", program(moves(5)))
    box = wine.wait_box(60000)
    assert box["text"] == "打开文件失败,文件可能不存在\r\n文件名:C:\\Tramsel\\cam\\.3b"
    wine.press(box, 1)
    # Loaded, never sent.
    time.sleep(2)
    assert line.requests() == []
    assert wine.boxes() == []


def test_drive_root_builds_its_path_without_a_doubled_backslash(wine, tmp_path):
    root = tmp_path / "drive-x"
    root.mkdir()
    os.symlink(root, wine.prefix / "dosdevices" / "x:")
    configure(wine, monitor="X:\\", auto_down=False)
    wine.start_app_and_wait()
    time.sleep(1)
    (root / "3b").write_bytes(b"DD\r\n")
    box = wine.wait_box(60000)
    assert box["text"] == "打开文件失败,文件可能不存在\r\n文件名:X:\\.3b"
    wine.press(box, 1)
    (root / "part.3b").write_bytes(b"DD\r\n")
    poll(lambda: holds(wine, "part.3b", "DD\r\n"), timeout=60)


def test_folder_that_cannot_be_opened_is_reported(wine):
    configure(wine, monitor="C:\\Tramsel\\missing")
    wine.start_app()
    box = wine.wait_box(60000)
    assert box["text"] == "文件夹监视启动失败"
    wine.press(box, 1)


@pytest.mark.parametrize("line", [("--pace",)], indirect=True)
def test_file_written_while_a_transfer_runs_is_sent_after_it(wine, line):
    start(wine)
    received = ProgramLog(line)
    load(wine, program(moves(300)))  # 60 blocks: about 5 s on the wire
    wine.click(1001)
    poll(lambda: sending_block(wine.text(1031)) >= 3, timeout=60)
    write(wine, "x.3b", program(moves(2)))
    finish(wine, STORED)
    finish(wine, DELIVERED)
    assert holds(wine, "x.3b")
    assert received.programs(2) == [decoded(moves(300)), decoded(moves(2))]
    assert transfers(line) == 2


def test_own_save_does_not_send_the_saved_file(wine, line):
    start(wine)
    saved = write(wine, "a.3b", program(moves(2)))
    finish(wine, DELIVERED)
    written = saved.stat().st_ino
    wine.click(1006)
    # The save replaces the file; the watcher, started again, lets it be.
    poll(lambda: saved.stat().st_ino != written, timeout=60)
    time.sleep(3)
    assert wine.boxes() == []
    assert transfers(line) == 1


def test_file_written_in_chunks_is_sent_once_and_whole(wine, line, tmp_path):
    start(wine)
    code = moves(13)
    text = program(code)
    lines = text.split("\r\n")
    chunks = ["\r\n".join(lines[:5]) + "\r\n", "\r\n".join(lines[5:10]) + "\r\n", "\r\n".join(lines[10:])]
    assert "".join(chunks) == text
    names = []
    for k, chunk in enumerate(chunks):
        name = f"chunk{k}.txt"
        wine.app_file(name).write_bytes(chunk.encode("cp936"))
        names.append(wine.windows_path(name))
    writer = wine.run(TESTBIN / "chunkwriter.exe", CAM + "\\slow.3b", "1000", *names, timeout=120)
    assert writer.returncode == 0
    finish(wine, DELIVERED)
    assert line.received_lines() == decoded(code)
    # The notices of the later chunks send nothing more: the next transfer is the marker's.
    write(wine, "marker.3b", program(moves(2, 70)))
    finish(wine, DELIVERED)
    assert line.received_lines() == decoded(moves(2, 70))
    assert transfers(line) == 2


def test_two_hundred_starts_leave_one_watcher_on_the_last_folder(wine):
    wine.app_file("cam2").mkdir()
    configure(wine, auto_down=False, change_dir=True)
    first = write(wine, "p1.3b", "DD\r\n")
    second = write(wine, "p2.3b", "DD\r\n", folder="cam2")
    del first, second
    texts = ["--text", CAM + "\\p1.3b", "--text", "C:\\Tramsel\\cam2\\p2.3b"]
    wine.app_file("cam").mkdir(exist_ok=True)
    wine.start_app_and_wait()
    wine.copydata(*texts, "--repeat", "2")
    before = wine.driver_one("counts", MAIN_TITLE)
    wine.copydata(*texts, "--repeat", "200")
    poll(lambda: holds(wine, "p2.3b"))
    after = settled_counts(wine, before)
    print("handles and threads before and after:", before, after)
    assert after["threads"] == before["threads"]
    assert after["handles"] <= before["handles"]
    assert wine.boxes() == []
    # Only the last folder is watched.
    write(wine, "q.3b", "DD\r\n")
    write(wine, "r.3b", "DD\r\n", folder="cam2")
    poll(lambda: holds(wine, "r.3b"), timeout=60)
    time.sleep(2)
    assert holds(wine, "r.3b")


def test_closing_while_the_watcher_waits_ends_the_process(wine):
    app = start(wine)
    began = time.monotonic()
    wine.post(0x0111, 2)  # IDCANCEL: the tray menu's close
    assert wine.wait_exit(app, timeout=60) == 0
    print(f"process ended {time.monotonic() - began:.2f} s after the close")


def program_pid(wine):
    """The Linux process id of this test's program."""
    prefix = f"WINEPREFIX={wine.prefix}".encode()
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            cmdline = open(f"/proc/{pid}/cmdline", "rb").read()
            if b"Tramsel.exe" not in cmdline or b"windriver" in cmdline:
                continue
            if prefix in open(f"/proc/{pid}/environ", "rb").read().split(b"\0"):
                return int(pid)
        except OSError:
            continue
    raise AssertionError("the program's process was not found")


def cpu_seconds(wine):
    """User and system time of this test's program process, from Linux."""
    fields = open(f"/proc/{program_pid(wine)}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def threads_of(pid):
    return set(int(tid) for tid in os.listdir(f"/proc/{pid}/task"))


@contextlib.contextmanager
def frozen(tid):
    """Holds one thread of a process still (a tracer's stop), as a thread
    stuck in a file call on a network folder that has gone is held."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
    seize, interrupt, detach, all_children = 0x4206, 0x4207, 17, 0x40000000
    if libc.ptrace(seize, tid, None, None) != 0:
        raise OSError(ctypes.get_errno(), "ptrace seize")
    try:
        libc.ptrace(interrupt, tid, None, None)
        os.waitpid(tid, all_children)
        yield
    finally:
        libc.ptrace(detach, tid, None, None)


def test_folder_that_goes_away_is_watched_again_when_it_is_back(wine):
    start(wine, auto_down=False)
    folder = wine.app_file("cam")
    os.rmdir(folder)
    time.sleep(1)
    used = cpu_seconds(wine)
    time.sleep(5)
    used = cpu_seconds(wine) - used
    print(f"CPU while the folder was gone: {used:.2f} s in 5 s")
    assert used < 1.0  # no spinning
    folder.mkdir()
    time.sleep(3)  # the watcher looks for it again every second
    write(wine, "back.3b", "DD\r\n")
    poll(lambda: holds(wine, "back.3b"), timeout=60)
    assert wine.boxes() == []


def test_settings_folder_choice_moves_the_watcher(wine):
    # Made before the program starts: Wine's folder browser lists what the
    # process first saw.
    wine.app_file("cam").mkdir()
    wine.app_file("cam2").mkdir()
    configure(wine, auto_down=False)
    wine.start_app_and_wait()
    wine.click(1008)
    poll(lambda: wine.driver_one("state", "系统设定").get("visible"))
    folders = [CAM, "C:\\Tramsel\\cam2"]
    before = None
    # Each choice takes several driver runs: fewer turns than by WM_COPYDATA.
    for turn in range(20):
        folder = folders[turn % 2]
        wine.click(1041, "系统设定")
        wine.driver_one("browse-folder", "选择联动目录", folder, "--timeout", "30000")
        poll(lambda: control_text(wine, 1042, "系统设定") == folder)
        if turn == 1:
            before = wine.driver_one("counts", MAIN_TITLE)
    after = settled_counts(wine, before)
    print("handles and threads before and after:", before, after)
    assert after["threads"] == before["threads"]
    assert after["handles"] <= before["handles"]
    wine.click(2, "系统设定")
    wine.driver_one("gone", "系统设定")
    assert wine.boxes() == []
    write(wine, "q.3b", "DD\r\n")
    write(wine, "r.3b", "DD\r\n", folder="cam2")
    poll(lambda: holds(wine, "r.3b"), timeout=60)
    time.sleep(2)
    assert holds(wine, "r.3b")


def test_stops_with_a_message_of_the_watcher_waiting_leave_no_handles_behind(wine):
    wine.app_file("cam").mkdir()
    signals = wine.app_file("signals")
    signals.mkdir()
    wine.start(TESTBIN / "watcherprobe.exe", CAM, "200", "C:\\Tramsel\\signals")
    poll(lambda: (signals / "warm").exists(), timeout=300)
    before = wine.driver_one("counts", "watcherprobe")
    (signals / "go").write_bytes(b"")
    poll(lambda: (signals / "done").exists(), timeout=900, interval=1)
    after = wine.driver_one("counts", "watcherprobe")
    (signals / "end").write_bytes(b"")
    poll(lambda: (signals / "result").exists(), timeout=60)
    result = json.loads((signals / "result").read_text())
    print("handles and threads before and after:", before, after, result)
    assert result == {"rounds": 200, "waiting": 200}
    assert after["threads"] == before["threads"]
    assert after["handles"] <= before["handles"]


def test_foreign_posts_of_the_watcher_message_are_harmless(wine):
    start(wine, auto_down=False)
    for wparam, lparam in ((0, 0x1234), (1, 0xDEADBEEF), (2, 8), (3, 0)):
        wine.post(0x8000 + 11, wparam, lparam)
    write(wine, "a.3b", "DD\r\n")
    poll(lambda: holds(wine, "a.3b", "DD\r\n"), timeout=60)
    assert wine.boxes() == []


def test_a_watcher_that_cannot_end_holds_the_window_only_briefly(wine):
    start(wine, auto_down=False, change_dir=True)
    write(wine, "p.3b", "DD\r\n")
    poll(lambda: holds(wine, "p.3b"), timeout=60)
    pid = program_pid(wine)
    before = threads_of(pid)
    wine.copydata("--text", CAM + "\\p.3b")  # the open starts a new watcher on the file's folder
    time.sleep(2)
    started = threads_of(pid) - before
    assert len(started) == 1, started
    (stuck,) = started
    with frozen(stuck):
        # The next start stops the watcher that cannot run, and goes on.
        sent = wine.copydata("--text", CAM + "\\p.3b")
        print("open and restart with the old watcher held:", sent)
        assert sent["sent"]
        write(wine, "q.3b", "DD\r\n")
        poll(lambda: holds(wine, "q.3b"), timeout=60)
    # Let go, it ends on its own.
    poll(lambda: stuck not in threads_of(pid), timeout=60)
    assert wine.boxes() == []


def test_every_way_a_file_arrives_is_sent_once(wine, line):
    start(wine)
    cam, other = wine.app_file("cam"), wine.app_file("other")
    other.mkdir()
    # Written under a temporary name and renamed to part.3b (from Linux), then
    # again over it (by a Windows program).
    first, second, moved, copied = moves(3), moves(4, 20), moves(2, 40), moves(5, 60)
    (cam / "part.tmp").write_bytes(program(first).encode("cp936"))
    os.replace(cam / "part.tmp", cam / "part.3b")
    finish(wine, DELIVERED)
    assert line.received_lines() == decoded(first)
    (cam / "part.tmp").write_bytes(program(second).encode("cp936"))
    wine.run("cmd", "/c", "move", "/y", CAM + "\\part.tmp", CAM + "\\part.3b")
    finish(wine, DELIVERED)
    assert line.received_lines() == decoded(second)
    # Moved in from another folder of the same drive.
    (other / "m.3b").write_bytes(program(moved).encode("cp936"))
    os.rename(other / "m.3b", cam / "m.3b")
    finish(wine, DELIVERED)
    assert line.received_lines() == decoded(moved)
    # Copied in by a Windows program: a new file, its write reported twice.
    (other / "c.3b").write_bytes(program(copied).encode("cp936"))
    wine.run("cmd", "/c", "copy", "C:\\Tramsel\\other\\c.3b", CAM + "\\c.3b")
    finish(wine, DELIVERED)
    assert line.received_lines() == decoded(copied)
    time.sleep(3)
    assert wine.boxes() == []
    assert transfers(line) == 4


def test_files_written_together_are_all_sent_in_the_order_they_arrived(wine, line):
    start(wine)
    received = ProgramLog(line)
    codes = [moves(2, 10 * k + 1) for k in range(10)]
    write(wine, "a.3b", program(codes[0]))
    write(wine, "b.3b", program(codes[1]))
    for _ in range(2):
        finish(wine, DELIVERED)
    # Eight within a second: the status line counts down those that wait.
    status = StatusWatch(wine, NONE_WAITING, timeout_ms=300000)
    for k, code in enumerate(codes[2:]):
        write(wine, f"e{k}.3b", program(code))
        time.sleep(0.1)
    for _ in range(8):
        finish(wine, DELIVERED, timeout_ms=120000)
    assert received.programs(10) == [decoded(code) for code in codes]
    assert transfers(line) == 10
    texts = status.texts(timeout=360)
    counts = [int(text.split("\r\n")[1].split("个")[0]) for text in texts if text.endswith("个文件排队等待")]
    print("waiting, as the status line counted:", counts)
    assert max(counts) == 7
    assert counts[counts.index(7):] == [7, 6, 5, 4, 3, 2, 1]
    assert texts[-1] == NONE_WAITING


def test_file_written_while_the_selection_dialog_is_open_is_asked_for_after_it(wine, line):
    start(wine, ask=1)
    received = ProgramLog(line)
    first, second = moves(3), moves(2, 30)
    write(wine, "a.3b", program(first))
    poll(lambda: wine.driver_one("state", SELECT)["found"], timeout=60)
    write(wine, "b.3b", program(second))  # the watcher is stopped while the dialog is open
    wine.click(1, caption=SELECT)  # 传送文件
    finish(wine, DELIVERED)
    poll(lambda: wine.driver_one("state", SELECT)["found"], timeout=60)
    assert holds(wine, "b.3b", program(second))
    wine.click(1, caption=SELECT)
    finish(wine, DELIVERED)
    assert received.programs(2) == [decoded(first), decoded(second)]


def test_files_that_leave_or_change_their_extension_send_nothing(wine, line):
    cam, other = wine.app_file("cam"), wine.app_file("other")
    cam.mkdir()
    other.mkdir()
    for name in ("gone.3b", "away.3b", "part.3b"):
        (cam / name).write_bytes(program(moves(2)).encode("cp936"))
    start(wine)
    os.remove(cam / "gone.3b")
    os.rename(cam / "away.3b", other / "away.3b")
    os.rename(cam / "part.3b", cam / "part.txt")
    time.sleep(3)
    assert wine.text(1044) == "未保存的文件"
    assert line.requests() == []
    # The watcher heard them all: the next file is the first one sent.
    write(wine, "marker.3b", program(moves(2, 70)))
    finish(wine, DELIVERED)
    assert line.received_lines() == decoded(moves(2, 70))
    assert transfers(line) == 1

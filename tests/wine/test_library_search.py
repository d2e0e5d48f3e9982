"""Where the programs load CH341PT.DLL from: a copy planted in the current
folder and on PATH is never loaded; one in the lib folder is."""

import shutil
import subprocess

import pytest

from serialpeer import PtyPair
from winehost import MAIN_TITLE, TESTBIN, poll

PLANTED = TESTBIN / "planted" / "CH341PT.DLL"  # leaves a marker file when loaded


def z_path(path):
    return "Z:" + str(path).replace("/", "\\")


@pytest.fixture
def planted(wine, tmp_path):
    """A port for the link to walk, the planted library in a current folder
    and a PATH folder; answers the current folder and the marker's path."""
    pair = PtyPair(tmp_path, "com5")
    wine.map_com_ports({"COM5": pair.host})
    current, on_path = tmp_path / "current", tmp_path / "on-path"
    for folder in (current, on_path):
        folder.mkdir()
        shutil.copy(PLANTED, folder / "CH341PT.DLL")
    marker = tmp_path / "loaded"
    wine.env["TRAMSEL_PLANTED_MARKER"] = z_path(marker)
    wine.env["WINEPATH"] = z_path(on_path)
    yield current, marker
    pair.kill()


def start_in(wine, folder, program, *args):
    process = subprocess.Popen(["wine", str(program), *map(str, args)], env=wine.env, cwd=folder,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wine.processes.append(process)
    return process


@pytest.mark.parametrize("in_lib", [False, True], ids=["planted-only", "in-lib"])
def test_cli_loads_the_library_from_lib_only(wine, planted, in_lib):
    current, marker = planted
    if in_lib:
        wine.app_file("lib").mkdir(exist_ok=True)
        shutil.copy(PLANTED, wine.app_file("lib", "CH341PT.DLL"))
    # Without a CH341 port the link gives up at the question whether to go on.
    tool = start_in(wine, current, wine.app_file("tramsel-cli.exe"), "check-connection", "--no")
    tool.wait(timeout=120)
    assert marker.exists() == in_lib


def test_program_never_loads_a_planted_library(wine, planted):
    current, marker = planted
    app = start_in(wine, current, wine.app_file("Tramsel.exe"))
    wine.wait_main_window()
    wine.click(1001)  # a direct transfer: the link walks the ports first
    # The question whether to go on comes after some 15 walks over COM5.
    box = wine.wait_box(timeout_ms=60000)
    assert "连接传送器超时" in box["text"]
    assert not marker.exists()
    wine.press(box, 2)
    wine.driver_one("close", MAIN_TITLE)
    wine.wait_exit(app)

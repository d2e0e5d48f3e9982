"""The linked-folder watcher under Wine: a real folder in the prefix and the
simulated transmitter on COM5. Subfolders are made after the watcher runs:
Wine reports changes only in subfolders made after the watch began."""

import pytest

from test_transfer import decoded, finish, moves, program
from transmitter import Transmitter
from winehost import FIRST_MACHINE, MAIN_TITLE, configuration_bytes, poll

CAM = ("cam",)


@pytest.fixture
def line(wine, tmp_path):
    transmitter = Transmitter(wine, tmp_path)
    yield transmitter
    transmitter.stop()


def configure(wine, monitor="C:\\Tramsel\\cam", auto_down=True, ask=0, change_dir=False,
              machines=(FIRST_MACHINE,)):
    text = configuration_bytes("C:\\Tramsel\\work", monitor, machines).decode("cp936")
    text = (text.replace("_AutoDown@TRUE", f"_AutoDown@{'TRUE' if auto_down else 'FALSE'}")
                .replace("_AutoDownASK@1", f"_AutoDownASK@{ask}")
                .replace("_ChangeMonDir@FALSE", f"_ChangeMonDir@{'TRUE' if change_dir else 'FALSE'}"))
    wine.app_file("Vorlane.cfg").write_bytes(text.encode("cp936"))


def start(wine, **settings):
    wine.app_file(*CAM).mkdir(exist_ok=True)
    configure(wine, **settings)
    wine.start_app_and_wait()
    # The watcher has opened the folder once the program is up; give its
    # first read a moment to be placed.
    poll(lambda: wine.driver_one("state", MAIN_TITLE)["found"])


def write(wine, name, text, folder=CAM):
    path = wine.app_file(*folder, *name.split("\\"))
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(text.encode("cp936"))
    return path


def editor_holds(wine, text, name):
    return wine.text(1044) == name and wine.text(1013) == text


def test_written_program_is_loaded_and_sent_direct(wine, line):
    code = moves(13)
    start(wine)
    write(wine, "part.3b", program(code))
    poll(lambda: editor_holds(wine, program(code), "part.3b"), timeout=60)
    finish(wine, "恭喜\r\n代码传送成功!")
    assert line.received_lines() == decoded(code)

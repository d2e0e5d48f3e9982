"""The machine configuration dialog under Wine: the list, the editors and
their rules, the list buttons, the management commands and what the main
window keeps after it closes."""

import pytest

from transmitter import Transmitter
from winehost import MAIN_TITLE, configuration_bytes, poll

DIALOG = "机台配置"
LIST = 1070
NUMBER, NAME, MODE, SPEED, EMPTY, MASTER, SUB = 1072, 1073, 1074, 1075, 1076, 1079, 1065
ADD, DELETE, UP, DOWN = 1078, 1008, 1009, 1010
VK_ESCAPE = 0x1B

MACHINES = (
    "切割一号@3@1@高电平同步@标准@10@0@64",
    "切割二号@3@2@低电平应答@超快+@20@0@64",
    "慢走丝@7@1@高电平应答@较慢@255@0@64",
    "备用@9@4@低电平同步@快@0@0@64",
)


def write_configuration(wine, machines=MACHINES):
    folder = wine.windows_path("3B Code")
    wine.app_file("Vorlane.cfg").write_bytes(configuration_bytes(folder, folder, machines))


def open_dialog(wine):
    wine.click(1007)
    poll(lambda: wine.driver_one("state", DIALOG).get("visible"))


def rows(wine):
    return wine.driver_one("list", DIALOG, str(LIST))["rows"]


def selected(wine):
    return wine.driver_one("list", DIALOG, str(LIST))["selected"]


def names(wine):
    return [row[1] for row in rows(wine)]


def editors(wine):
    return {control: wine.text(control, DIALOG) for control in (NUMBER, NAME, EMPTY, MASTER, SUB)}


def close_dialog(wine):
    wine.click(1, DIALOG)
    wine.driver_one("gone", DIALOG)


def saved_machines(wine):
    text = wine.app_file("Vorlane.cfg").read_bytes().decode("cp936")
    return [line.split("@", 1)[1] for line in text.split("\r\n") if line.startswith("机台配置:_MacCFG@")]


@pytest.fixture
def dialog(wine):
    write_configuration(wine)
    wine.start_app_and_wait()
    open_dialog(wine)
    return wine


def test_list_and_editors_show_the_machines(dialog):
    wine = dialog
    listing = wine.driver_one("list", DIALOG, str(LIST))
    assert [(c["header"], c["width"], c["align"]) for c in listing["columns"]] == [
        ("序号", 50, "left"), ("机台名称", 160, "center"), ("下载模式", 90, "center"),
        ("同步速度", 70, "center"), ("空应答数", 70, "center"), ("主站号", 65, "center"),
        ("子站号", 65, "center"), ("状态", 65, "center")]
    assert listing["rows"] == [
        ["1", "切割一号", "高电平同步", "标准", "10", "3", "1", "未知"],
        ["2", "切割二号", "低电平应答", "超快+", "20", "3", "2", "未知"],
        ["3", "慢走丝", "高电平应答", "较慢", "10", "7", "1", "未知"],
        ["4", "备用", "低电平同步", "快", "0", "9", "4", "未知"],
    ]
    assert listing["selected"] == 0
    LVS_EX_GRIDLINES, LVS_EX_FULLROWSELECT, LVS_EX_DOUBLEBUFFER = 0x1, 0x20, 0x10000
    assert listing["exstyle"] & (LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER) == 0x10021
    assert editors(wine) == {NUMBER: "1", NAME: "切割一号", EMPTY: "10", MASTER: "3", SUB: "1"}
    assert wine.driver_one("combo", DIALOG, str(MODE)) == {
        "items": ["高电平同步", "低电平同步", "高电平应答", "低电平应答"], "selected": 0}
    assert wine.driver_one("combo", DIALOG, str(SPEED)) == {
        "items": ["标准", "较慢", "慢", "较快", "快", "超快", "超快+"], "selected": 0}
    wine.screenshot("machine-config")

    # A row click loads the editors with that machine.
    wine.driver_one("click-row", DIALOG, str(LIST), "3")
    poll(lambda: wine.text(NUMBER, DIALOG) == "4")
    assert editors(wine) == {NUMBER: "4", NAME: "备用", EMPTY: "0", MASTER: "9", SUB: "4"}
    assert wine.driver_one("combo", DIALOG, str(MODE))["selected"] == 1
    assert wine.driver_one("combo", DIALOG, str(SPEED))["selected"] == 4
    assert selected(wine) == 3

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


def row_of(wine, number):
    return rows(wine)[number - 1]


def test_editor_rules(dialog):
    wine = dialog
    # "@" separates the file's fields: refused, and the stored name is put back.
    wine.driver_one("settext", DIALOG, str(NAME), "新@名")
    box = wine.wait_box()
    assert (box["caption"], box["text"]) == ("Tramsel", "错误:\r\n名称中不得含有'@'字符")
    wine.press(box, 1)
    poll(lambda: wine.text(NAME, DIALOG) == "切割一号")
    assert row_of(wine, 1)[1] == "切割一号"
    wine.driver_one("settext", DIALOG, str(NAME), "一号机")
    poll(lambda: row_of(wine, 1)[1] == "一号机")

    # The master station, typed key by key, then cleared.
    for typed, shown in (("1", "2"), ("12", "12"), ("", "2")):
        wine.driver_one("settext", DIALOG, str(MASTER), typed)
        poll(lambda: row_of(wine, 1)[5] == shown)
        assert row_of(wine, 1)[7] == "未知"

    for control, column, typed, shown in (
            (EMPTY, 4, "300", "10"), (EMPTY, 4, "201", "201"), (SUB, 6, "0", "1"),
            (SUB, 6, "256", "1"), (SUB, 6, "17", "17")):
        wine.driver_one("settext", DIALOG, str(control), typed)
        poll(lambda: row_of(wine, 1)[column] == shown)

    wine.driver_one("select", DIALOG, str(MODE), "3")
    wine.driver_one("select", DIALOG, str(SPEED), "5")
    poll(lambda: row_of(wine, 1)[2:4] == ["低电平应答", "超快"])
    wine.screenshot("machine-config-edited")

    close_dialog(wine)
    poll(lambda: saved_machines(wine)[0] == "一号机@2@17@低电平应答@超快@201@0@64")
    assert saved_machines(wine)[1:] == [
        "切割二号@3@2@低电平应答@超快+@20@0@64", "慢走丝@7@1@高电平应答@较慢@10@0@64",
        "备用@9@4@低电平同步@快@0@0@64"]
    assert wine.text(1080) == "一号机"
    assert (wine.text(1047), wine.text(1048)) == ("低电平应答", "超快")


def test_list_buttons(dialog):
    wine = dialog
    # Add with machine 3 selected: the new machine 4 with the defaults and the
    # first free master station (2: the others use 3, 7 and 9).
    wine.driver_one("click-row", DIALOG, str(LIST), "2")
    poll(lambda: wine.text(NUMBER, DIALOG) == "3")
    wine.click(ADD, DIALOG)
    poll(lambda: len(rows(wine)) == 5)
    assert row_of(wine, 4) == ["4", "机台4", "高电平同步", "标准", "10", "2", "1", "未知"]
    assert names(wine) == ["切割一号", "切割二号", "慢走丝", "机台4", "备用"]
    assert selected(wine) == 3
    assert editors(wine) == {NUMBER: "4", NAME: "机台4", EMPTY: "10", MASTER: "2", SUB: "1"}

    # Down at the last machine and up at the first do nothing.
    wine.driver_one("click-row", DIALOG, str(LIST), "4")
    poll(lambda: wine.text(NUMBER, DIALOG) == "5")
    wine.click(DOWN, DIALOG)
    wine.click(UP, DIALOG)
    poll(lambda: wine.text(NUMBER, DIALOG) == "4")
    assert names(wine) == ["切割一号", "切割二号", "慢走丝", "备用", "机台4"]
    wine.driver_one("click-row", DIALOG, str(LIST), "0")
    poll(lambda: wine.text(NUMBER, DIALOG) == "1")
    wine.click(UP, DIALOG)
    wine.click(DOWN, DIALOG)
    poll(lambda: wine.text(NUMBER, DIALOG) == "2")
    assert names(wine) == ["切割二号", "切割一号", "慢走丝", "备用", "机台4"]

    # Deleting the last machine selects the new last one; the only machine
    # left is never deleted.
    wine.driver_one("click-row", DIALOG, str(LIST), "4")
    poll(lambda: wine.text(NUMBER, DIALOG) == "5")
    wine.click(DELETE, DIALOG)
    poll(lambda: len(rows(wine)) == 4)
    assert selected(wine) == 3 and wine.text(NUMBER, DIALOG) == "4"
    for remaining in (3, 2, 1):
        wine.click(DELETE, DIALOG)
        poll(lambda: len(rows(wine)) == remaining)
    wine.click(DELETE, DIALOG)
    assert names(wine) == ["切割二号"]

    close_dialog(wine)
    poll(lambda: saved_machines(wine) == ["切割二号@3@2@低电平应答@超快+@20@0@64"])
    assert wine.driver_one("combo", MAIN_TITLE, "1080")["items"] == ["切割二号"]


@pytest.fixture
def line(wine, tmp_path):
    transmitter = Transmitter(wine, tmp_path, "--station", "3")
    yield transmitter
    transmitter.stop()


def sent_commands(transmitter):
    """(station, command, payload) of every request but the connects."""
    out = []
    for line in transmitter.frame_log().splitlines():
        fields = line.split()
        if fields[1] != "<":
            continue
        frame = [int(byte, 16) for byte in fields[3:] if len(byte) == 2]
        station, command, payload = frame[0], frame[2], bytes(frame[3:-2])
        if command != 1:
            out.append((station, command, payload.rstrip(b"\0").decode("ascii")))
    return out


def test_management_buttons_reach_the_transmitter_of_the_current_machine(wine, line):
    write_configuration(wine)
    wine.start_app_and_wait()
    # The menu command opens the dialog only for a machine online.
    wine.post(0x0111, 32789)
    box = wine.wait_box()
    assert (box["caption"], box["text"]) == ("错误", "设备尚未连接,请先连接设备!")
    wine.press(box, 1)
    assert not wine.driver_one("state", DIALOG)["found"]

    open_dialog(wine)
    # Machine 3 selected in the list; the commands go to the current machine 1.
    wine.driver_one("click-row", DIALOG, str(LIST), "2")
    poll(lambda: wine.text(NUMBER, DIALOG) == "3")
    for button, reply in ((2, "消息:\r\n文件删除成功!"), (3, "消息:\r\n文件删除成功!"),
                          (4, "消息:\r\n下载键为启用状态!"), (5, "消息:\r\n下载键为禁用状态!"),
                          (6, "消息:\r\n设置成功!")):
        wine.click(button, DIALOG)
        box = wine.wait_box(60000)
        assert box["text"] == reply, button
        wine.press(box, 1)
        poll(lambda: not wine.boxes())
    # The connection marked both machines of station 3 online, on the next tick.
    poll(lambda: [row[7] for row in rows(wine)] == ["在线", "在线", "未知", "未知"])
    wine.screenshot("machine-config-online")

    # Escape leaves as "确定" does: nothing is sent.
    wine.driver_one("key", DIALOG, str(VK_ESCAPE))
    wine.driver_one("gone", DIALOG)
    poll(lambda: saved_machines(wine))
    assert wine.boxes() == []

    # Online now: the menu command opens the dialog. A close asked for by
    # the system (Alt+F4) leaves as "确定" does too.
    wine.post(0x0111, 32789)
    poll(lambda: wine.driver_one("state", DIALOG).get("visible"))
    wine.driver_one("close", DIALOG)
    wine.driver_one("gone", DIALOG)
    assert wine.boxes() == []

    line.stop()
    assert sent_commands(line) == [(3, 62, "0"), (3, 63, "1"), (3, 56, "1"), (3, 56, "0"), (3, 243, "0")]


def test_loading_the_editors_reapplies_the_rules(wine):
    # A sub station 0 in the file makes the master station 1. Opening the
    # dialog loads the editors: the master station rule turns 1 into 2, the
    # sub station rule waits for the focus; a click on the row applies it.
    write_configuration(wine, ("旧机@5@0@高电平同步@标准@10@0@64", *MACHINES[:1]))
    wine.start_app_and_wait()
    open_dialog(wine)
    assert row_of(wine, 1)[5:7] == ["2", "0"]
    wine.driver_one("click-row", DIALOG, str(LIST), "0")
    poll(lambda: row_of(wine, 1)[6] == "1")
    close_dialog(wine)
    poll(lambda: saved_machines(wine)[0] == "旧机@2@1@高电平同步@标准@10@0@64")

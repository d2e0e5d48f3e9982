"""Escape in the progress dialog, and where the windows open, under Wine."""

import pytest

from test_transfer import SEND_DIALOG, finish, load, moves, program, sending_block
from transmitter import Transmitter
from winehost import MAIN_TITLE, configuration_bytes, poll

PREVIEW = "代码预览"
VK_ESCAPE = 0x1B
WM_COMMAND = 0x0111


@pytest.fixture
def line(wine, tmp_path):
    transmitter = Transmitter(wine, tmp_path, "--pace")
    yield transmitter
    transmitter.stop()


def test_escape_in_the_progress_dialog_cancels_the_transfer(wine, line):
    wine.start_app_and_wait()
    load(wine, program(moves(300)))
    wine.click(1001)
    poll(lambda: sending_block(wine.text(1031)) >= 3, timeout=60)
    wine.screenshot("progress")
    wine.driver_one("key", SEND_DIALOG, str(VK_ESCAPE))
    finish(wine, "消息:\r\n下载已取消!!")
    assert not wine.driver_one("state", SEND_DIALOG)["found"]
    assert not line.program.exists()


def centre(rect):
    return ((rect[0] + rect[2]) / 2, (rect[1] + rect[3]) / 2)


def assert_centred(inner, outer):
    (x, y), (ox, oy) = centre(inner), centre(outer)
    assert abs(x - ox) <= 1 and abs(y - oy) <= 1, (inner, outer)


def test_windows_open_centred(wine):
    folder = wine.windows_path("3B Code")
    wine.app_file("Vorlane.cfg").write_bytes(configuration_bytes(folder, folder))
    wine.start_app_and_wait()
    main = wine.driver_one("state", MAIN_TITLE)["rect"]
    assert_centred(main, wine.driver_one("work-area")["rect"])

    for opener, caption in ((1007, "机台配置"), (1008, "系统设定")):
        wine.click(opener)
        poll(lambda: wine.driver_one("state", caption).get("visible"))
        assert_centred(wine.driver_one("state", caption)["rect"], main)
        wine.click(1, caption)
        wine.driver_one("gone", caption)
    wine.post(WM_COMMAND, 1009)
    poll(lambda: wine.driver_one("state", PREVIEW).get("visible"))
    assert_centred(wine.driver_one("state", PREVIEW)["rect"], main)
    # The new document's template has no program to preview: the parse says so.
    box = wine.wait_box()
    assert box["text"] == "格式不符,找不到起始行."
    wine.press(box, 1)
    wine.click(2, PREVIEW)
    wine.driver_one("gone", PREVIEW)

    # A message box of the main window.
    wine.post(WM_COMMAND, 32789)
    box = wine.wait_box()
    assert_centred(wine.driver_one("state", "错误")["rect"], main)
    wine.press(box, 1)
    # A message box of a dialog is centred on the dialog.
    wine.click(1008)
    poll(lambda: wine.driver_one("state", "系统设定").get("visible"))
    wine.click(1041, "系统设定")
    wine.driver_one("browse-folder", "选择联动目录", "--cancel", "--timeout", "30000")
    box = wine.wait_box()
    assert box["text"] == "没有选择文件夹!"
    assert_centred(wine.driver_one("state", "错误")["rect"], wine.driver_one("state", "系统设定")["rect"])
    wine.press(box, 1)


def test_machine_selection_opens_over_the_main_window_and_escape_only_closes_it(wine):
    folder = wine.windows_path("3B Code")
    wine.app_file("Vorlane.cfg").write_bytes(configuration_bytes(
        folder, folder, ("机台1@2@1@高电平同步@标准@10@0@64", "机台2@2@2@低电平应答@快@10@0@64")))
    wine.start_app_and_wait()
    wine.post(0x0465, 7)  # a file of the linked folder is in the editor
    poll(lambda: wine.driver_one("state", "机台选择").get("visible"))
    assert wine.driver_one("combo", "机台选择", "1079") == {"items": ["机台1", "机台2"], "selected": 0}
    assert_centred(wine.driver_one("state", "机台选择")["rect"], wine.driver_one("state", MAIN_TITLE)["rect"])
    wine.screenshot("machine-selection")
    wine.driver_one("key", "机台选择", str(VK_ESCAPE))
    wine.driver_one("gone", "机台选择")
    assert wine.boxes() == []
    assert wine.text(1031) == "选择机台,启动传送"

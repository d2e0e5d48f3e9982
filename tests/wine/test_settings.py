"""The system settings dialog under Wine: its options reach the configuration
file however it closes, the shortcuts, the file association, the linked
folder, and the shell actions of a first start."""

import shutil
import subprocess

import pytest

from winehost import DIST, configuration_bytes, poll

DIALOG = "系统设定"
STARTUP, DESKTOP, ASSOCIATE, LINE_COUNTER, JUMP_CODE = 1002, 1040, 1044, 1081, 1082
FOLDER_LABEL, CHOOSE, CHANGE_MON_DIR, AUTO_DOWN, AUTO_DOWN_ASK = 1042, 1041, 1004, 1005, 1006
SHORTCUT = "@Vorlane 3BTramsel.lnk"
STARTUP_FOLDER = ("AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs", "StartUp")
BROWSER_TITLE = "选择联动目录"


def write_configuration(wine):
    folder = wine.windows_path("3B Code")
    wine.app_file("Vorlane.cfg").write_bytes(configuration_bytes(folder, folder))


def open_dialog(wine):
    wine.click(1008)
    poll(lambda: wine.driver_one("state", DIALOG).get("visible"))


def checked(wine, control):
    return wine.driver_one("checked", DIALOG, str(control))["checked"]


def saved_settings(wine):
    text = wine.app_file("Vorlane.cfg").read_bytes().decode("cp936")
    return dict(line.split(":", 1)[1].split("@", 1) for line in text.split("\r\n")
                if ":_" in line and not line.startswith("机台配置"))


def desktop_shortcut(wine):
    return wine.user_folder("Desktop", SHORTCUT)


def startup_shortcut(wine):
    return wine.user_folder(*STARTUP_FOLDER, SHORTCUT)


def windows_path(wine, path):
    return "C:\\" + "\\".join(path.relative_to(wine.prefix / "drive_c").parts)


def read_shortcut(wine, path):
    return wine.driver_one("shortcut", windows_path(wine, path))


def answer(wine, caption, text):
    box = wine.wait_box()
    assert (box["caption"], box["text"]) == (caption, text)
    wine.press(box, 1)
    poll(lambda: not wine.boxes())


@pytest.fixture
def dialog(wine):
    write_configuration(wine)
    wine.start_app_and_wait()
    open_dialog(wine)
    return wine


@pytest.mark.parametrize("close", ["ok", "cancel", "close-box"])
def test_options_reach_the_file_however_the_dialog_closes(dialog, close):
    wine = dialog
    assert not checked(wine, STARTUP)
    assert (checked(wine, CHANGE_MON_DIR), checked(wine, AUTO_DOWN), checked(wine, AUTO_DOWN_ASK)) == (
        False, True, True)
    assert wine.driver_one("combo", DIALOG, str(LINE_COUNTER)) == {
        "items": ["暂停/停止纳入统计", "暂停/停止指令不计数"], "selected": 0}
    assert wine.driver_one("combo", DIALOG, str(JUMP_CODE)) == {"items": ["仅过滤", "生成代码"], "selected": 0}
    assert wine.text(FOLDER_LABEL, DIALOG) == "C:\\Tramsel\\3B Code"
    if close == "ok":
        wine.screenshot("settings")

    for control in (CHANGE_MON_DIR, AUTO_DOWN, AUTO_DOWN_ASK):
        wine.driver_one("press", DIALOG, str(control))
    wine.driver_one("select", DIALOG, str(LINE_COUNTER), "1")
    wine.driver_one("select", DIALOG, str(JUMP_CODE), "1")
    poll(lambda: checked(wine, AUTO_DOWN_ASK) is False)
    if close == "close-box":
        wine.driver_one("close", DIALOG)
    else:
        wine.click(1 if close == "ok" else 2, DIALOG)
    wine.driver_one("gone", DIALOG)
    expected = {"_ChangeMonDir": "TRUE", "_AutoDown": "FALSE", "_AutoDownASK": "0",
                "_LinCounterType": "1", "_JmpCodeProcessType": "1"}
    poll(lambda: wine.app_file("Vorlane.cfg").exists()
         and {key: saved_settings(wine)[key] for key in expected} == expected)
    assert wine.boxes() == []


def test_out_of_range_list_values_show_no_selection(wine):
    folder = wine.windows_path("3B Code")
    wine.app_file("Vorlane.cfg").write_bytes(
        configuration_bytes(folder, folder).replace(b"_LinCounterType@0", b"_LinCounterType@7"))
    wine.start_app_and_wait()
    open_dialog(wine)
    assert wine.driver_one("combo", DIALOG, str(LINE_COUNTER))["selected"] == -1
    assert wine.driver_one("combo", DIALOG, str(JUMP_CODE))["selected"] == 0


def test_shortcuts_are_created_read_back_and_removed(dialog):
    wine = dialog
    target = "C:\\Tramsel\\Tramsel.exe"
    description = "一种3B代码专用传输处理程序"

    wine.driver_one("press", DIALOG, str(STARTUP))
    poll(startup_shortcut(wine).exists)
    shortcut = read_shortcut(wine, startup_shortcut(wine))
    assert (shortcut["target"], shortcut["description"], shortcut["arguments"]) == (target, description, "")
    assert wine.boxes() == []
    wine.driver_one("press", DIALOG, str(STARTUP))
    poll(lambda: not startup_shortcut(wine).exists())

    wine.click(DESKTOP, DIALOG)
    answer(wine, "创建成功", "桌面快捷方式创建成功!")
    shortcut = read_shortcut(wine, desktop_shortcut(wine))
    assert (shortcut["target"], shortcut["description"]) == (target, description)

    # A Startup shortcut deleted by hand shows the box unchecked.
    wine.driver_one("press", DIALOG, str(STARTUP))
    poll(startup_shortcut(wine).exists)
    wine.click(1, DIALOG)
    wine.driver_one("gone", DIALOG)
    open_dialog(wine)
    assert checked(wine, STARTUP)
    wine.click(1, DIALOG)
    wine.driver_one("gone", DIALOG)
    startup_shortcut(wine).unlink()
    open_dialog(wine)
    assert not checked(wine, STARTUP)


def test_a_startup_shortcut_of_another_copy_shows_unticked_and_is_replaced(wine):
    other = "C:\\Old Tramsel\\Tramsel.exe"
    startup_shortcut(wine).parent.mkdir(parents=True, exist_ok=True)
    assert wine.driver_one("make-shortcut", windows_path(wine, startup_shortcut(wine)), other)["saved"]
    write_configuration(wine)
    wine.start_app_and_wait()
    open_dialog(wine)
    assert not checked(wine, STARTUP)
    wine.driver_one("press", DIALOG, str(STARTUP))
    poll(lambda: read_shortcut(wine, startup_shortcut(wine))["target"] == "C:\\Tramsel\\Tramsel.exe")
    assert wine.boxes() == []
    wine.click(1, DIALOG)
    wine.driver_one("gone", DIALOG)
    open_dialog(wine)
    assert checked(wine, STARTUP)


def test_a_shortcut_that_cannot_be_written_is_reported(dialog):
    wine = dialog
    # A folder where the shortcut file would go.
    desktop_shortcut(wine).mkdir(parents=True)
    startup_shortcut(wine).mkdir(parents=True)
    wine.click(DESKTOP, DIALOG)
    answer(wine, "创建失败",
           "快捷方式创建失败!\r\n无法写入:C:\\users\\" + wine.user_folder().name + "\\Desktop\\" + SHORTCUT)
    wine.driver_one("press", DIALOG, str(STARTUP))
    box = wine.wait_box()
    assert box["caption"] == "创建失败" and box["text"].endswith("\\StartUp\\" + SHORTCUT)
    wine.press(box, 1)
    poll(lambda: not checked(wine, STARTUP))


def registry_default(wine, key):
    """The default value of a key under the classes root: (type, data), or None."""
    for _ in range(2):
        try:
            result = subprocess.run(["wine", "reg", "query", "HKCR\\" + key, "/ve"], env=wine.env,
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
            break
        except subprocess.TimeoutExpired:
            continue
    for line in result.stdout.decode("gbk", "replace").splitlines():
        fields = line.strip().split(None, 2)
        if len(fields) >= 2 and fields[1].startswith("REG_"):
            return fields[1], fields[2] if len(fields) == 3 else ""
    return None


@pytest.mark.parametrize("place", [None, ("Program Files x", "Vorlane 3BTramsel"), ("线切割 车间", "传输程序")],
                         ids=["plain", "blanks", "chinese"])
def test_association_writes_both_keys_and_hands_the_program_over_whole(wine, place):
    # Wine quotes a program's path itself when it starts it, so the command
    # is split here as Windows splits it.
    if place:
        wine.app_dir = wine.prefix.joinpath("drive_c", *place)
        shutil.copytree(DIST, wine.app_dir)
    folder = "C:\\" + "\\".join(place) if place else "C:\\Tramsel"
    wine.app_file("Vorlane.cfg").write_bytes(configuration_bytes(folder + "\\3B Code", folder + "\\3B Code"))
    wine.start_app_and_wait()
    open_dialog(wine)
    wine.click(ASSOCIATE, DIALOG)
    answer(wine, "关联文件", "关联文件类型成功")
    program = folder + "\\Tramsel.exe"
    for key in ("3b_auto_file", ".3b"):
        for verb in ("open", "print"):
            command = wine.driver_one("command-args", f"{key}\\shell\\{verb}\\command")
            assert command == {"command": f'"{program}" "%1"', "args": [program, "%1"]}, (key, verb)
            assert registry_default(wine, f"{key}\\shell\\{verb}\\command")[0] == "REG_EXPAND_SZ"
        assert registry_default(wine, key) == ("REG_SZ", "@Vorlane Tramsel源文件")
        assert registry_default(wine, key + "\\DefaultIcon") == ("REG_EXPAND_SZ", folder + "\\lib\\3b.ico")


def test_linked_folder_choice(wine):
    # Made before the program starts: Wine's folder browser lists what the
    # process first saw.
    wine.app_file("work").mkdir()
    write_configuration(wine)
    wine.start_app_and_wait()
    open_dialog(wine)
    # The browser opens at the current folder: "确定" at once keeps it.
    wine.click(CHOOSE, DIALOG)
    assert wine.driver_one("browse-folder", BROWSER_TITLE, "--ok", "--timeout", "30000")["closed"]
    assert wine.boxes() == []
    assert wine.text(FOLDER_LABEL, DIALOG) == "C:\\Tramsel\\3B Code"
    wine.click(CHOOSE, DIALOG)
    wine.driver_one("browse-folder", BROWSER_TITLE, "--cancel", "--timeout", "30000")
    answer(wine, "错误", "没有选择文件夹!")
    wine.click(CHOOSE, DIALOG)
    wine.driver_one("browse-folder", BROWSER_TITLE, "C:\\", "--timeout", "30000")
    answer(wine, "错误", "联动目录不能不能是硬盘根目录!")
    assert wine.text(FOLDER_LABEL, DIALOG) == "C:\\Tramsel\\3B Code"

    wine.click(CHOOSE, DIALOG)
    wine.driver_one("browse-folder", BROWSER_TITLE, "C:\\Tramsel\\work", "--timeout", "30000")
    poll(lambda: wine.text(FOLDER_LABEL, DIALOG) == "C:\\Tramsel\\work")
    assert wine.boxes() == []
    wine.click(2, DIALOG)
    wine.driver_one("gone", DIALOG)
    poll(lambda: saved_settings(wine)["_MonDir"] == "C:\\Tramsel\\work")


def test_first_start_runs_the_shell_actions_in_order(wine):
    # Four lines: an interrupted first save.
    wine.app_file("Vorlane.cfg").write_bytes("\r\n".join(["Vorlane 线切割TramselV0.2配置文件"] * 4).encode("cp936"))
    wine.start_app()
    box = wine.wait_box()
    assert (box["caption"], box["text"]) == ("关联文件", "关联文件类型成功")
    # The shortcuts come after the association's message.
    assert not desktop_shortcut(wine).exists() and not startup_shortcut(wine).exists()
    wine.press(box, 1)
    wine.wait_main_window()
    poll(lambda: desktop_shortcut(wine).exists() and startup_shortcut(wine).exists())
    assert wine.boxes() == []
    assert registry_default(wine, ".3b") == ("REG_SZ", "@Vorlane Tramsel源文件")


def test_first_start_reports_a_shortcut_it_cannot_write(wine):
    wine.app_file("Vorlane.cfg").write_bytes(b"\r\n".join([b"x"] * 4))
    desktop_shortcut(wine).mkdir(parents=True)
    wine.start_app()
    box = wine.wait_box()
    assert box["text"] == "关联文件类型成功"
    wine.press(box, 1)
    box = poll(lambda: [b for b in wine.boxes() if b["caption"] == "创建失败"])[0]
    assert box["text"].endswith("\\Desktop\\" + SHORTCUT)
    # The Startup shortcut comes last.
    assert not startup_shortcut(wine).exists()
    wine.press(box, 1)
    wine.wait_main_window()
    poll(startup_shortcut(wine).exists)
    assert wine.boxes() == []

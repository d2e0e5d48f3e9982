"""The operator guide: its message tables hold the program's own texts, every
message the program shows is in them, and its screenshots come from the
program under Wine."""

import re
import subprocess

import pytest

from transmitter import Transmitter
from winehost import ARTIFACTS, FIRST_MACHINE, MAIN_TITLE, ROOT, configuration_bytes, poll

GUIDE = ROOT / "docs" / "operator-guide.md"
SOURCES = ROOT / "src"
PLACEHOLDER = re.compile(r"〈[^〉]*〉")
# The calls that put a text written as it stands in front of the operator
# (a text chosen by a condition or built from parts is not matched).
SHOWN = re.compile(r'\b(?:ShowMessage|Tell|SetStatusText|(?:ShowCaptionedMessage|TellCaptioned|Ask)\(u"(?:[^"\\]|\\.)*",\s*)'
                   r'\(?(?:Text\()?u"((?:[^"\\]|\\.)*)"')
LITERAL = re.compile(r'u"((?:[^"\\]|\\.)*)"')


def unescape(literal):
    return literal.replace('\\"', '"').replace("\\r", "\r").replace("\\n", "\n").replace("\\\\", "\\")


def source_texts():
    for path in sorted(SOURCES.rglob("*")):
        if path.suffix in (".cpp", ".h"):
            yield path, path.read_text(encoding="utf-8")


def guide_rows():
    """The first cell of every row of the message tables, as the program
    writes the text: <br> for a line break, 〈…〉 for what varies."""
    rows = []
    in_table = False
    for line in GUIDE.read_text(encoding="utf-8").splitlines():
        if line.startswith("| 提示文字 |") or line.startswith("| Text |"):
            in_table = True
            continue
        if not line.startswith("|"):
            in_table = False
            continue
        if in_table and not line.startswith("|---"):
            rows.append(line.split("|")[1].strip().replace("<br>", "\r\n"))
    return rows


def test_every_text_in_the_guide_is_a_text_of_the_program():
    literals = [unescape(text) for _, source in source_texts() for text in LITERAL.findall(source)]
    rows = guide_rows()
    assert len(rows) > 50
    missing = []
    for row in rows:
        # Each fixed piece of the text, between the parts that vary, is
        # written in the program as it stands.
        for piece in PLACEHOLDER.split(row):
            if piece.strip() and not any(piece in literal for literal in literals):
                missing.append(row)
    assert missing == []


def test_every_message_the_program_shows_is_in_the_guide():
    rows = guide_rows()
    fixed = [[piece for piece in PLACEHOLDER.split(row) if piece] for row in rows]
    unlisted = []
    for path, source in source_texts():
        for literal in SHOWN.findall(source):
            text = unescape(literal)
            if not any(text in pieces or text == "".join(pieces) for pieces in fixed):
                unlisted.append(f"{path.relative_to(ROOT)}: {text!r}")
    assert unlisted == []


# --- the guide's screenshots ---

GUIDE_SHOTS = ARTIFACTS / "guide"
SEND_DIALOG = "传送中....."
SELECT_DIALOG = "机台选择"
PREVIEW = "代码预览"
WM_MAIN_EVENT, EVENT_FOLDER_FILE = 0x0465, 7
WM_COMMAND, CB_SETCURSEL, CBN_SELCHANGE = 0x0111, 0x014E, 1
SECOND_MACHINE = "机台2@3@1@低电平应答@快@10@0@64"


def window_shot(wine, caption, name):
    """A picture of one window, cut from the screen, as a small PNG for
    docs/images/ (copied there by hand after looking at it)."""
    left, top, right, bottom = wine.driver_one("state", caption)["client"]
    GUIDE_SHOTS.mkdir(parents=True, exist_ok=True)
    path = GUIDE_SHOTS / f"{name}.png"
    subprocess.run(["import", "-display", wine.display, "-window", "root",
                    "-crop", f"{right - left}x{bottom - top}+{left}+{top}", "+repage", f"png8:{path}"],
                   check=True, timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return path


def test_screenshots_for_the_guide(wine, tmp_path):
    # The linked folder is one of its own, so that the programs written into
    # "3B Code" below are not sent by themselves.
    wine.app_file("CAM").mkdir()
    wine.app_file("Vorlane.cfg").write_bytes(configuration_bytes(
        wine.windows_path("3B Code"), wine.windows_path("CAM"), (FIRST_MACHINE, SECOND_MACHINE)))
    line = Transmitter(wine, tmp_path, "--pace")
    try:
        wine.start_app_and_wait()
        wine.copydata("--text", wine.windows_path("3B Code", "sample.3b"))
        poll(lambda: wine.text(1044) == "sample.3b")
        # Choosing the machine checks its connection, as an operator does first.
        wine.driver_one("post-control", MAIN_TITLE, "1080", str(CB_SETCURSEL), "0", "0")
        wine.driver_one("post", MAIN_TITLE, str(WM_COMMAND), str((CBN_SELCHANGE << 16) | 1080), "0")
        poll(lambda: wine.text(1031) == "链接成功\r\n待机中...", timeout=60)
        assert window_shot(wine, MAIN_TITLE, "main-window").exists()

        # The preview of the sample, an arc chosen in its list.
        wine.click(1009)
        poll(lambda: wine.driver_one("tree", PREVIEW, "1082")["nodes"])
        width, height = wine.driver_one("pixels", PREVIEW, "1084")["size"]
        poll(lambda: wine.driver_one("pixels", PREVIEW, "1084", str(width - 250), str(height - 26))["pixels"]
             == ["1a9a3a"])  # the key's start mark: drawn
        wine.driver_one("click-node", PREVIEW, "1082", "5")
        poll(lambda: any(n["selected"] for n in wine.driver_one("tree", PREVIEW, "1082")["nodes"]))
        assert window_shot(wine, PREVIEW, "code-preview").exists()
        wine.click(2, caption=PREVIEW)
        poll(lambda: not wine.driver_one("state", PREVIEW)["found"])

        for opener, caption, name in ((1007, "机台配置", "machine-config"), (1008, "系统设定", "system-settings")):
            wine.click(opener)
            poll(lambda: wine.driver_one("state", caption).get("visible"))
            if opener == 1007:  # the machines' status column is refreshed every second
                poll(lambda: wine.driver_one("list", caption, "1070")["rows"][0][7] == "在线", timeout=30)
            assert window_shot(wine, caption, name).exists()
            wine.click(1, caption)
            wine.driver_one("gone", caption)

        # A program long enough that the paced transfer stays on screen.
        moves = "".join(f"B{1000 + k} B{k} B{1000 + k} GX L1\r\n" for k in range(150))
        (wine.app_file("3B Code") / "long.3b").write_bytes((moves + "DD\r\n").encode("cp936"))
        wine.copydata("--text", wine.windows_path("3B Code", "long.3b"))
        poll(lambda: wine.text(1044) == "long.3b")
        wine.click(1001)
        poll(lambda: re.search(r"已发 [1-9]", wine.text(1053, caption=SEND_DIALOG)), timeout=120)
        assert window_shot(wine, SEND_DIALOG, "progress").exists()
        box = wine.wait_box(180000)
        assert box["text"] == "消息:\r\n文件传送完成!"
        wine.press(box, 1)

        wine.post(WM_MAIN_EVENT, EVENT_FOLDER_FILE)
        poll(lambda: wine.driver_one("state", SELECT_DIALOG)["found"])
        assert window_shot(wine, SELECT_DIALOG, "machine-selection").exists()
        wine.click(2, caption=SELECT_DIALOG)
        poll(lambda: not wine.driver_one("state", SELECT_DIALOG)["found"])
    finally:
        line.stop()

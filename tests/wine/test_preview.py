"""The code preview under Wine, through its real windows: the drawing of the
sample checked pixel by pixel where the path's points must fall, its tree,
warnings, mouse, machine choice and transfer, and a line that does not
parse."""

import json
import math
import subprocess

import pytest

from test_transfer import decoded, load
from transmitter import Transmitter
from winehost import ARTIFACTS, BUILD, FIRST_MACHINE, MAIN_TITLE, ROOT, configuration_bytes, poll

PREVIEW = "代码预览"
TREE, MACHINES, BUILD_BUTTON, DRAWING, HOVER = 1082, 1079, 1083, 1084, 1085
WM_COMMAND, CB_SETCURSEL, CBN_SELCHANGE, VK_ESCAPE = 0x0111, 0x014E, 1, 0x1B
TOOL = BUILD / "native" / "bin" / "tramsel"
SAMPLE = ROOT / "samples" / "sample.3b.txt"

# The drawing's colours, and its margin and legend band in pixels, as the
# program draws them.
PATH, WARNED, SELECTED, START, STOP, WHITE, BLACK = (
    "1f5fbf", "e0600a", "9b30d0", "1a9a3a", "d62020", "ffffff", "000000")
MARGIN, LEGEND = 20, 50

# The sample: a 40 x 20 mm rectangle with R5 corners from (0, 0), a stop at
# (0, 5000); its arcs' centres and the points half way round them.
CENTRES = [(35000, 5000), (35000, 15000), (5000, 15000), (5000, 5000)]
HALF = 5000 * math.sqrt(2) / 2
HALFWAY = [(35000 + HALF, 5000 - HALF), (35000 + HALF, 15000 + HALF),
           (5000 - HALF, 15000 + HALF), (5000 - HALF, 5000 - HALF)]
SHARP_CORNERS = [(40000, 0), (40000, 20000), (0, 20000)]
SAMPLE_ROWS = ["N3: B5000 B0 B5000 GX L1", "N4: B30000 B0 B30000 GX L1", "N5: B0 B5000 B5000 GY NR4",
               "N6: B0 B10000 B10000 GY L2", "N7: B5000 B0 B5000 GX NR1", "N8: B30000 B0 B30000 GX L3",
               "N9: B0 B5000 B5000 GY NR2", "N10: B0 B10000 B10000 GY L4", "N11: D",
               "N12: B5000 B0 B5000 GX NR3", "N13: B5000 B0 B5000 GX L3"]


def plot_json(text, tmp_path):
    path = tmp_path / "program.3b"
    path.write_text(text, encoding="utf-8")
    return json.loads(subprocess.run([TOOL, "plot", "--format", "json", "--encoding", "UTF-8", path],
                                     check=True, stdout=subprocess.PIPE).stdout)


def rounded(value):
    return math.floor(value + 0.5)


class Drawing:
    """The preview's drawing as the screen shows it, and where the path's
    points fall in it: the path's box fitted into the area above the legend
    less the margin, centred, Y up, as the program fits it."""

    def __init__(self, wine, bbox):
        self.wine, self.bbox = wine, bbox
        self.fit()

    def fit(self):
        self.width, self.height = self.wine.driver_one("pixels", PREVIEW, str(DRAWING))["size"]
        xmin, ymin, xmax, ymax = self.bbox
        extent = max(xmax - xmin, ymax - ymin, 1000)
        shown_w, shown_h = max(xmax - xmin, extent / 100), max(ymax - ymin, extent / 100)
        area_h = self.height - LEGEND
        self.scale = min((self.width - 2 * MARGIN) / shown_w, (area_h - 2 * MARGIN) / shown_h)
        self.origin = (self.width / 2 - (xmin + xmax) / 2 * self.scale, area_h / 2 + (ymin + ymax) / 2 * self.scale)

    def zoom(self, fixed, notches):
        factor = 1.25 ** notches
        self.scale *= factor
        self.origin = tuple(f + (o - f) * factor for f, o in zip(fixed, self.origin))

    def at(self, point):
        return (rounded(self.origin[0] + point[0] * self.scale), rounded(self.origin[1] - point[1] * self.scale))

    def visible(self, point):
        x, y = self.at(point)
        return 3 <= x <= self.width - 3 and 3 <= y <= self.height - LEGEND - 3

    def colours(self, pixels, around=1):
        """The colours round each pixel (a square `around` pixels each way)."""
        coordinates = []
        for x, y in pixels:
            for dy in range(-around, around + 1):
                for dx in range(-around, around + 1):
                    coordinates += [str(x + dx), str(y + dy)]
        found = self.wine.driver_one("pixels", PREVIEW, str(DRAWING), *coordinates)["pixels"]
        n = (2 * around + 1) ** 2
        return [set(found[i:i + n]) for i in range(0, len(found), n)]

    def expect(self, expected, points, around=1):
        """Each point shows the colour `expected` (or one of a set) somewhere
        round it (around=0: just there)."""
        wanted = {expected} if isinstance(expected, str) else expected
        return all(colours & wanted for colours in self.colours([self.at(p) for p in points], around))

    def blank(self, points):
        return all(colours == {WHITE} for colours in self.colours([self.at(p) for p in points]))


def corners(path):
    """Where the sample's moves end, but the start and the stop (marked over)."""
    return [tuple(m["to"]) for m in path["moves"] if m["kind"] != "stop" and m["to"] not in ([0, 0], [0, 5000])]


def open_preview(wine):
    wine.click(1009)
    poll(lambda: wine.driver_one("state", PREVIEW).get("visible"))


def tree(wine):
    return wine.driver_one("tree", PREVIEW, str(TREE))["nodes"]


def editor_line(text, number):
    """The editor's selection of line `number` (from 1): each line break counts one."""
    lines = text.split("\n")
    start = sum(len(line) + 1 for line in lines[:number - 1])
    return {"start": start, "end": start + len(lines[number - 1])}


def choose(wine, caption, list_id, index):
    wine.driver_one("post-control", caption, str(list_id), str(CB_SETCURSEL), str(index), "0")
    wine.driver_one("post", caption, str(WM_COMMAND), str((CBN_SELCHANGE << 16) | list_id), "0")


def test_preview_draws_the_sample_as_the_plot_does(wine, tmp_path):
    sample = SAMPLE.read_text(encoding="utf-8")
    path = plot_json(sample, tmp_path)
    wine.start_app_and_wait()
    assert wine.driver_one("text", MAIN_TITLE, "1009")["visible"]
    load(wine, sample.replace("\n", "\r\n"), "sample.3b")
    open_preview(wine)
    assert wine.driver_one("combo", PREVIEW, str(MACHINES)) == {"items": ["机台1"], "selected": 0}

    # One node for every line that moves or stops, after the warnings.
    moving = [n for n, line in enumerate(sample.split("\n"), 1) if line.startswith("N") or line == "D"]
    assert moving == list(range(3, 14))
    nodes = poll(lambda: tree(wine))
    assert [n["text"] for n in nodes] == ["警告 (0)", *SAMPLE_ROWS]

    drawing = Drawing(wine, path["bbox"])
    shown = lambda: (drawing.expect(PATH, corners(path) + HALFWAY) and drawing.expect(START, [(0, 0)], 0)
                     and drawing.expect(STOP, [(0, 5000)], 0) and drawing.blank(SHARP_CORNERS + [(20000, 10000)]))
    poll(shown, timeout=30)
    # The scale bar: the longest 1, 2 or 5 mm times a power of ten within a
    # quarter of the width, at the scale the corners were found at.
    most = drawing.width / 4 / drawing.scale / 1000
    power = 10 ** math.floor(math.log10(most))
    bar_mm = next(step * power for step in (5, 2, 1) if step * power <= most)
    bar_end = rounded(MARGIN + bar_mm * 1000 * drawing.scale)
    base = drawing.height - 22
    assert drawing.colours([(MARGIN, base), (bar_end, base), (MARGIN, base - 5), (bar_end, base - 5),
                            (bar_end + 3, base)], around=0) == [{BLACK}] * 4 + [{WHITE}]
    shot = wine.screenshot("preview")
    plot_png = ARTIFACTS / f"{wine.name}-plot.png"
    subprocess.run(["rsvg-convert", "-o", plot_png, ROOT / "docs" / "images" / "sample-plot.svg"], check=True)
    assert shot.exists() and plot_png.exists()

    # Hovering over the long bottom line names it; clicking it chooses its
    # node and its line in the editor.
    x, y = drawing.at((20000, 0))
    wine.driver_one("mouse", PREVIEW, str(DRAWING), "move", str(x), str(y - 2))
    poll(lambda: wine.text(HOVER, PREVIEW) == "N4: B30000 B0 B30000 GX L1")
    for kind in ("down", "up"):
        wine.driver_one("mouse", PREVIEW, str(DRAWING), kind, str(x), str(y - 2))
    poll(lambda: [n["text"] for n in tree(wine) if n["selected"]] == ["N4: B30000 B0 B30000 GX L1"])
    assert wine.driver_one("selection", MAIN_TITLE, "1013") == editor_line(sample, 4)
    assert drawing.expect(SELECTED, [(20000, 0)])

    # The 5th node chooses the 5th line that moves or stops, drawn chosen.
    wine.driver_one("click-node", PREVIEW, str(TREE), "5")
    poll(lambda: wine.driver_one("selection", MAIN_TITLE, "1013") == editor_line(sample, moving[4]))
    assert moving[4] == 7 and drawing.expect(SELECTED, [HALFWAY[1]])

    # The wheel zooms about the mouse: the start keeps its pixel, the rest
    # moves away from it; a double click fits the whole program again.
    start = drawing.at((0, 0))
    before = drawing.at((5000, 20000))
    wine.driver_one("mouse", PREVIEW, str(DRAWING), "wheel", str(start[0]), str(start[1]), "120")
    drawing.zoom(start, 1)
    kept = [(5000, 0), (0, 15000), HALFWAY[3]]
    assert all(drawing.visible(p) for p in kept)
    poll(lambda: drawing.expect(PATH, kept) and drawing.expect(START, [(0, 0)], 0)
         and drawing.colours([before])[0] == {WHITE})
    wine.driver_one("mouse", PREVIEW, str(DRAWING), "dblclk", str(start[0]), str(start[1]))
    drawing.fit()
    # The chosen arc covers the ends of its neighbours.
    whole = lambda: (drawing.expect({PATH, SELECTED}, corners(path)) and drawing.expect(SELECTED, HALFWAY[1:2])
                     and drawing.expect(PATH, HALFWAY[:1] + HALFWAY[2:]) and drawing.blank(SHARP_CORNERS))
    poll(whole)

    # A smaller dialog draws smaller (not below its template's size).
    left, top, right, bottom = wine.driver_one("state", PREVIEW)["rect"]
    wine.driver_one("resize", PREVIEW, str((right - left) * 3 // 4), str((bottom - top) * 3 // 4))
    old_scale = drawing.scale
    poll(lambda: drawing.fit() or drawing.scale < old_scale * 0.9)
    poll(whole)
    wine.screenshot("preview-smaller")

    wine.driver_one("key", PREVIEW, str(VK_ESCAPE))
    wine.driver_one("gone", PREVIEW)
    assert wine.boxes() == []


def test_a_wrong_counting_axis_shows_its_warning_node_and_colour(wine, tmp_path):
    # The first corner's arc ends near the X axis but is counted on X.
    program = SAMPLE.read_text(encoding="utf-8").replace("B 5000 GY NR4", "B 5000 GX NR4")
    (tmp_path / "warned.3b").write_text(program, encoding="utf-8")
    check = subprocess.run([TOOL, "check", "--geometry", "--encoding", "UTF-8", tmp_path / "warned.3b"],
                           stdout=subprocess.PIPE)
    assert check.returncode == 3
    warnings = check.stdout.decode("utf-8").splitlines()
    assert warnings == ["5: 圆弧终点靠近X轴, 应以GY计数"]
    wine.start_app_and_wait()
    load(wine, program.replace("\n", "\r\n"))
    open_preview(wine)
    nodes = poll(lambda: tree(wine))
    assert [(n["text"], n["depth"]) for n in nodes[:2]] == [("警告 (1)", 0), (warnings[0], 1)]
    assert nodes[0]["expanded"]
    assert len([n for n in nodes if n["depth"] == 0]) == 1 + 11
    drawing = Drawing(wine, plot_json(program, tmp_path)["bbox"])
    poll(lambda: drawing.expect(WARNED, [HALFWAY[0]], 0) and drawing.expect(PATH, HALFWAY[1:], 0))
    wine.screenshot("preview-warned")
    # The warning's node chooses the line it is about.
    wine.driver_one("click-node", PREVIEW, str(TREE), "1")
    poll(lambda: wine.driver_one("selection", MAIN_TITLE, "1013") == editor_line(program, 5))
    wine.click(2, PREVIEW)
    wine.driver_one("gone", PREVIEW)


def test_a_long_program_is_listed_in_groups_and_a_click_opens_its_group(wine):
    # 2,400 small moves to and fro at the start, then one long line.
    lines = ["; 长程序", *["B10 B0 B10 GX L1", "B10 B0 B10 GX L3"] * 1200, "B50000 B0 B50000 GX L1", "DD"]
    wine.start_app_and_wait()
    load(wine, "\r\n".join(lines + [""]))
    open_preview(wine)
    nodes = poll(lambda: tree(wine))
    assert [n["text"] for n in nodes] == ["警告 (0)", "N2 - N1001", "N1002 - N2001", "N2002 - N2402"]
    drawing = Drawing(wine, [0, 0, 50000, 0])
    x, y = drawing.at((40000, 0))
    for kind in ("down", "up"):
        wine.driver_one("mouse", PREVIEW, str(DRAWING), kind, str(x), str(y))
    poll(lambda: [(n["text"], n["depth"]) for n in tree(wine) if n["selected"]]
         == [("N2402: B50000 B0 B50000 GX L1", 1)])
    nodes = tree(wine)
    assert [n["text"] for n in nodes if n["expanded"]] == ["N2002 - N2402"]
    assert len(nodes) == 4 + 401
    assert wine.driver_one("selection", MAIN_TITLE, "1013") == editor_line("\n".join(lines), 2402)
    wine.click(2, PREVIEW)
    wine.driver_one("gone", PREVIEW)


@pytest.fixture
def line(wine, tmp_path):
    transmitter = Transmitter(wine, tmp_path, "--station", "3")
    yield transmitter
    transmitter.stop()


def test_the_machine_chosen_here_is_current_and_the_program_goes_to_it(wine, line):
    folder = wine.windows_path("3B Code")
    wine.app_file("Vorlane.cfg").write_bytes(configuration_bytes(
        folder, folder, (FIRST_MACHINE, "机台2@3@2@低电平应答@快@10@0@64")))
    code = [f"B{1000 + k} B0 B{1000 + k} GX L1" for k in range(6)]
    wine.start_app_and_wait()
    load(wine, "\r\n".join(["; 机台2", *code, "DD", ""]))
    open_preview(wine)
    assert wine.driver_one("combo", PREVIEW, str(MACHINES)) == {"items": ["机台1", "机台2"], "selected": 0}
    choose(wine, PREVIEW, MACHINES, 1)
    # Current as if chosen in the main window: its selector, mode and speed.
    poll(lambda: wine.text(1080) == "机台2")
    assert (wine.text(1047), wine.text(1048)) == ("低电平应答", "快")
    wine.click(1, PREVIEW)  # 传送文件
    wine.driver_one("gone", PREVIEW)
    box = wine.wait_box(60000)
    assert box["text"] in ("恭喜\r\n代码传送成功!", "消息:\r\n文件传送完成!"), box
    wine.press(box, 1)
    assert line.received_lines() == decoded(code)
    assert "sub station 2" in line.frame_log()


def test_a_line_that_does_not_parse_is_shown_and_nothing_drawn(wine):
    program = "; 错误\r\nB 60 B 0 B 60 GX L1\r\nB -60 B 0 B 60 GX L3\r\nDD\r\n"
    wine.start_app_and_wait()
    load(wine, program)
    open_preview(wine)
    for text in ("无法识别的X段值", "代码在3行解析出错, 请检查哦."):
        box = wine.wait_box()
        assert box["text"] == text
        wine.press(box, 1)
    assert wine.driver_one("selection", MAIN_TITLE, "1013") == editor_line(program.replace("\r\n", "\n"), 3)
    assert wine.text(DRAWING, PREVIEW) == "无法识别的X段值\r\n代码在3行解析出错, 请检查哦."
    assert tree(wine) == []
    # No path and no legend: where the scale bar and the key's marks would be is blank.
    drawing = Drawing(wine, [0, 0, 0, 0])
    base = drawing.height - 22
    assert drawing.colours([(MARGIN, base), (drawing.width - 250, base - 4), (drawing.width - 195, base - 4)],
                           around=2) == [{WHITE}] * 3
    wine.screenshot("preview-faulty")
    # Mended, the same dialog draws it.
    wine.driver_one("settext", MAIN_TITLE, "1013", program.replace("B -60", "B 60"))
    wine.click(BUILD_BUTTON, PREVIEW)
    poll(lambda: len(tree(wine)) == 1 + 2)
    assert wine.text(DRAWING, PREVIEW) == ""
    wine.click(2, PREVIEW)
    wine.driver_one("gone", PREVIEW)
    assert wine.boxes() == []

"""Draws the sample program with `tramsel plot` and checks the SVG as a
viewer sees it: well formed, every move an element of its own (arcs as SVG
arcs), Y up, the start and the stop where the JSON puts them, the scale bar
true to the drawing's scale, nothing outside the page. Then renders it to a
PNG to look at.

    check_plot_svg.py TOOL SAMPLE PNG"""

import json
import re
import subprocess
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

SVG = "{http://www.w3.org/2000/svg}"


def run(*args):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE).stdout


def main(tool, sample, png):
    path = json.loads(run(tool, "plot", "--format", "json", "--encoding", "UTF-8", sample))
    svg_bytes = run(tool, "plot", "--encoding", "UTF-8", sample)
    root = ET.fromstring(svg_bytes)
    assert root.tag == SVG + "svg"
    width, height = float(root.get("width")), float(root.get("height"))
    assert root.find(SVG + "title").text == Path(sample).name

    drawn = [m for m in path["moves"] if m["kind"] != "stop"]
    paths = root.find(SVG + "g").findall(SVG + "path")
    assert len(paths) == len(drawn)
    for move, element in zip(drawn, paths):
        assert element.find(SVG + "title").text == f"第{move['line']}行"
        d = element.get("d")
        assert (" A " in d) == (move["kind"] == "arc"), d
        for value in re.findall(r"-?\d+(?:\.\d+)?", d):
            assert 0 <= float(value) <= max(width, height), d

    # The start is the green circle, the stop the red square; the stop of the
    # sample lies 5 mm straight above the start, so Y is up and 5 mm is as
    # many pixels as the scale bar says.
    start = next(c for c in root.iter(SVG + "circle") if c.find(SVG + "title") is not None)
    sx, sy = float(start.get("cx")), float(start.get("cy"))
    (stop,) = [m for m in path["moves"] if m["kind"] == "stop"]
    assert stop["to"] == [0, 5000]
    (square,) = [r for r in root.iter(SVG + "rect") if r.find(SVG + "title") is not None]
    qx, qy = float(square.get("x")) + 5, float(square.get("y")) + 5
    assert abs(qx - sx) < 0.02 and qy < sy
    pixels_per_mm = (sy - qy) / 5
    label = next(t.text for t in root.iter(SVG + "text") if t.text.endswith(" mm"))
    bar_mm = float(label.split()[0])
    bar = [p for p in root.iter(SVG + "path") if p not in paths and "stroke" not in p.attrib][0]
    bar_x = [float(n) for n in bar.get("d").split() if re.fullmatch(r"-?[\d.]+", n)][0::2]
    assert abs((max(bar_x) - min(bar_x)) - bar_mm * pixels_per_mm) < 0.05, (bar_x, bar_mm, pixels_per_mm)
    assert sy < height

    Path(png).parent.mkdir(parents=True, exist_ok=True)
    svg_file = Path(png).with_suffix(".svg")
    svg_file.write_bytes(svg_bytes)
    subprocess.run(["rsvg-convert", "-o", png, str(svg_file)], check=True)
    assert Path(png).stat().st_size > 0


if __name__ == "__main__":
    main(*sys.argv[1:])

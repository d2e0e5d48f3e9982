"""What a shop installs: the version resources of the executables, the
installer run silently under Wine, and the portable zip."""

import re

import pytest

from pe_version import read_version
from winehost import DIST, ROOT


def header_version():
    text = (ROOT / "src" / "common" / "version.h").read_text(encoding="utf-8")
    fields = dict(re.findall(r"#define (TRAMSEL_\w+) (.+)", text))
    return fields


@pytest.mark.parametrize("exe, description", [
    ("Tramsel.exe", "线切割3B代码传输程序"),
    ("tramsel-cli.exe", "线切割3B代码传输程序 命令行工具"),
])
def test_version_resource_carries_the_release_version(exe, description):
    fields = header_version()
    dotted = ".".join(fields[f"TRAMSEL_VERSION_{part}"] for part in ("MAJOR", "MINOR", "PATCH", "BUILD"))
    assert fields["TRAMSEL_VERSION_TEXT"] == f'"{dotted}"'
    version = read_version(DIST / exe)
    assert version["file"] == version["product"] == dotted
    strings = version["strings"]
    assert strings["FileVersion"] == strings["ProductVersion"] == dotted
    assert strings["ProductName"] == "Vorlane 3BTramsel"
    assert strings["FileDescription"] == description
    assert strings["OriginalFilename"] == exe
    assert strings["CompanyName"]

"""What a shop installs: the version resources of the executables, the
installer run silently under Wine, and the portable zip."""

import re
import runpy
import subprocess
import zipfile

import pytest

from pe_version import read_version
from transmitter import Transmitter
from winehost import BUILD, DIST, MAIN_TITLE, ROOT, poll


def header_version():
    text = (ROOT / "src" / "common" / "version.h").read_text(encoding="utf-8")
    fields = dict(re.findall(r"#define (TRAMSEL_\w+) (.+)", text))
    return fields


VERSION = header_version()["TRAMSEL_VERSION_TEXT"].strip('"')
SETUP = BUILD / "dist" / f"Tramsel-{VERSION}-setup.exe"
PORTABLE = BUILD / "dist" / f"Tramsel-{VERSION}-portable.zip"
PRODUCT = "Vorlane 3BTramsel"
UNINSTALL_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vorlane3BTramsel"
SHIPPED = {"Tramsel.exe", "tramsel-cli.exe", "lib/3b.ico", "3B Code/sample.3b", "guide/operator-guide.html",
           *(f"guide/images/{image.name}" for image in (ROOT / "docs" / "images").glob("*.png"))}
SUCCESS = "恭喜\r\n代码传送成功!"
SHORTCUT = "@Vorlane 3BTramsel.lnk"
DESCRIPTION = "一种3B代码专用传输处理程序"
STARTUP = ("AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs", "StartUp")
OPEN_COMMAND = "3b_auto_file\\shell\\open\\command"


@pytest.mark.parametrize("exe, description", [
    ("Tramsel.exe", "线切割3B代码传输程序"),
    ("tramsel-cli.exe", "线切割3B代码传输程序 命令行工具"),
])
def test_version_resource_carries_the_release_version(exe, description):
    fields = header_version()
    dotted = ".".join(fields[f"TRAMSEL_VERSION_{part}"] for part in ("MAJOR", "MINOR", "PATCH", "BUILD"))
    assert VERSION == dotted
    version = read_version(DIST / exe)
    assert version["file"] == version["product"] == dotted
    strings = version["strings"]
    assert strings["FileVersion"] == strings["ProductVersion"] == dotted
    assert strings["ProductName"] == "Vorlane 3BTramsel"
    assert strings["FileDescription"] == description
    assert strings["OriginalFilename"] == exe
    assert strings["CompanyName"]


def test_command_line_tool_prints_the_release_version():
    out = subprocess.run([str(BUILD / "native" / "bin" / "tramsel"), "--version"], capture_output=True,
                         timeout=60, check=True).stdout
    assert out == f"tramsel {VERSION}\n".encode()


# --- the installer and the portable zip under Wine ---

decoded = runpy.run_path(str(ROOT / "tests" / "link_e2e" / "conftest.py"))["normalized_program"]


@pytest.fixture
def shop_user(wine):
    """The prefix's user folders as real folders inside it (a fresh prefix links
    them to the Linux home), and Wine's menu builder off, so that shortcuts stay
    inside the prefix. Answers the user's folder."""
    if not SETUP.exists() or not PORTABLE.exists():
        pytest.fail("build the release first (make dist)")
    users = wine.prefix / "drive_c" / "users"
    user = next(path for path in users.iterdir() if path.name != "Public")
    for entry in user.iterdir():
        if entry.is_symlink():
            entry.unlink()
            entry.mkdir()
    wine.env["WINEDLLOVERRIDES"] += ";winemenubuilder.exe=d"
    return user


def files_under(folder):
    return {str(path.relative_to(folder)) for path in folder.rglob("*") if path.is_file()}


def windows_path(wine, path):
    return "C:\\" + str(path.relative_to(wine.prefix / "drive_c")).replace("/", "\\")


def send_sample_and_close(wine, folder, tmp_path):
    """Starts the program in folder, sends its sample direct to a simulated
    transmitter and closes it; answers the lines the transmitter decoded."""
    wine.app_dir = folder
    line = Transmitter(wine, tmp_path)
    try:
        app = wine.start_app_and_wait()
        wine.copydata("--text", windows_path(wine, folder / "3B Code" / "sample.3b"))
        poll(lambda: wine.text(1044) == "sample.3b")
        wine.click(1001)
        box = wine.wait_box(120000)
        assert box["text"] == SUCCESS, box
        wine.press(box, 1)
        poll(lambda: not wine.boxes())
        wine.driver_one("close", MAIN_TITLE)
        wine.wait_exit(app, timeout=60)
        received = line.received_lines()
    finally:
        line.stop()
    # The stand-in of the adapter's library is the test's, not the release's.
    (folder / "lib" / "CH341PT.DLL").unlink()
    return received


def uninstall_entry(wine):
    result = subprocess.run(["wine", "reg", "query", UNINSTALL_KEY], env=wine.env, timeout=120,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return result.stdout.decode("utf-8", "replace") if result.returncode == 0 else None


def classes_key_exists(wine, key):
    return subprocess.run(["wine", "reg", "query", "HKCR\\" + key], env=wine.env, timeout=120,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def installed_folder(shop_user):
    return shop_user / "AppData" / "Local" / "Programs" / PRODUCT


def test_silent_install_runs_keeps_configuration_and_uninstalls(wine, shop_user, tmp_path):
    folder = installed_folder(shop_user)
    menu = shop_user / "AppData" / "Roaming" / "Microsoft" / "Windows" / "Start Menu" / "Programs" / PRODUCT
    desktop = shop_user / "Desktop" / SHORTCUT
    assert wine.run(SETUP, "/S", timeout=300).returncode == 0
    poll(lambda: (folder / "uninstall.exe").exists(), timeout=120)
    assert files_under(folder) == SHIPPED | {"uninstall.exe"}
    assert (menu / f"{PRODUCT}.lnk").exists()
    # Both options are ticked by default: the desktop shortcut and the
    # association, as the program makes them.
    program = windows_path(wine, folder / "Tramsel.exe")
    shortcut = wine.driver_one("shortcut", windows_path(wine, desktop))
    assert (shortcut["target"], shortcut["description"], shortcut["arguments"]) == (program, DESCRIPTION, "")
    for key in (OPEN_COMMAND, ".3b\\shell\\open\\command"):
        assert wine.driver_one("command-args", key) == {"command": f'"{program}" "%1"', "args": [program, "%1"]}
    entry = poll(lambda: uninstall_entry(wine), timeout=120, interval=1)
    assert VERSION in entry and "uninstall.exe" in entry and "InstallLocation" in entry
    assert wine.run(folder / "tramsel-cli.exe", "--version").stdout == f"tramsel {VERSION}\n".encode()

    sample = decoded(folder / "3B Code" / "sample.3b")
    assert send_sample_and_close(wine, folder, tmp_path) == sample
    configuration = folder / "Vorlane.cfg"
    poll(configuration.exists)
    assert configuration.read_bytes().startswith("Vorlane 线切割TramselV0.2配置文件".encode("cp936"))

    # While the program runs, the installer gives up (exit 2) without
    # touching a file. (The uninstaller shares the check, but it reruns
    # itself from a temporary copy, so its outcome is not seen here.)
    app = wine.start_app_and_wait()
    # The installer made no Startup shortcut.
    wine.click(1008)
    poll(lambda: wine.driver_one("state", "系统设定").get("visible"))
    assert not wine.driver_one("checked", "系统设定", "1002")["checked"]
    wine.click(1, "系统设定")
    wine.driver_one("gone", "系统设定")
    files = {name: (folder / name).read_bytes() for name in files_under(folder)}
    assert wine.run(SETUP, "/S", timeout=300).returncode == 2
    assert {name: (folder / name).read_bytes() for name in files_under(folder)} == files
    wine.driver_one("close", MAIN_TITLE)
    wine.wait_exit(app, timeout=60)
    kept = configuration.read_bytes()

    # A reinstall over it: the same files, the shop's configuration untouched.
    (folder / "Tramsel.exe").unlink()
    assert wine.run(SETUP, "/S", timeout=300).returncode == 0
    poll(lambda: (folder / "Tramsel.exe").exists(), timeout=120)
    assert files_under(folder) == SHIPPED | {"uninstall.exe", "Vorlane.cfg"}
    assert configuration.read_bytes() == kept

    # A shop's own program in "3B Code" stays with the configuration.
    (folder / "3B Code" / "own.3b").write_bytes(b"B1B1B1GXL1\r\nDD\r\n")
    wine.run(folder / "uninstall.exe", "/S", timeout=300)
    poll(lambda: files_under(folder) == {"Vorlane.cfg", "3B Code/own.3b"}, timeout=120)
    assert configuration.read_bytes() == kept
    poll(lambda: not menu.exists(), timeout=60)
    poll(lambda: uninstall_entry(wine) is None, timeout=120, interval=1)
    assert not desktop.exists()
    assert not classes_key_exists(wine, "3b_auto_file") and not classes_key_exists(wine, ".3b")


def test_uninstall_leaves_the_shortcuts_and_association_of_others(wine, shop_user):
    folder = installed_folder(shop_user)
    desktop = shop_user / "Desktop" / SHORTCUT
    startup = shop_user.joinpath(*STARTUP, SHORTCUT)
    assert wine.run(SETUP, "/S", "/NODESKTOP", timeout=300).returncode == 0
    poll(lambda: (folder / "uninstall.exe").exists(), timeout=120)
    poll(lambda: classes_key_exists(wine, OPEN_COMMAND), timeout=60)
    assert not desktop.exists()

    # A desktop shortcut of that name to another program, a Startup shortcut
    # to this copy (as its settings make it), and ".3b" taken by another copy.
    assert wine.driver_one("make-shortcut", windows_path(wine, desktop), "C:\\windows\\notepad.exe")["saved"]
    startup.parent.mkdir(parents=True, exist_ok=True)
    assert wine.driver_one("make-shortcut", windows_path(wine, startup),
                           windows_path(wine, folder / "Tramsel.exe"))["saved"]
    other = '"C:\\Other\\Tramsel.exe" "%1"'
    subprocess.run(["wine", "reg", "add", "HKCR\\.3b\\shell\\open\\command", "/ve", "/t", "REG_EXPAND_SZ",
                    "/d", other, "/f"], env=wine.env, timeout=120, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    assert wine.driver_one("command-args", ".3b\\shell\\open\\command")["command"] == other
    kept = desktop.read_bytes()

    wine.run(folder / "uninstall.exe", "/S", timeout=300)
    poll(lambda: not (folder / "Tramsel.exe").exists(), timeout=120)
    poll(lambda: not startup.exists(), timeout=60)
    poll(lambda: not classes_key_exists(wine, "3b_auto_file"), timeout=60)
    assert desktop.read_bytes() == kept
    assert wine.driver_one("command-args", ".3b\\shell\\open\\command")["command"] == other


def test_portable_zip_unpacked_anywhere_runs_and_writes_configuration_beside_itself(wine, shop_user, tmp_path):
    place = wine.prefix / "drive_c" / "车间 工具"
    with zipfile.ZipFile(PORTABLE) as archive:
        archive.extractall(place)
    folder = place / "Tramsel"
    assert files_under(folder) == SHIPPED
    assert send_sample_and_close(wine, folder, tmp_path) == decoded(folder / "3B Code" / "sample.3b")
    poll((folder / "Vorlane.cfg").exists)
    assert not (wine.prefix / "drive_c" / "Tramsel" / "Vorlane.cfg").exists()

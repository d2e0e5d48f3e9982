"""Builds what a shop installs, from the Windows build and the operator guide:

  build/dist/Tramsel-<version>-portable.zip   the program folder, to unzip anywhere writable
  build/dist/Tramsel-<version>-setup.exe      the installer (NSIS)

Both carry the same files; the operator guide goes in as a web page. The installer's uninstaller deletes exactly the
files listed here, so a shop's configuration and its own programs stay.

usage: make_dist.py
"""

import re
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path

import markdown

ROOT = Path(__file__).resolve().parents[2]
WIN64_DIST = ROOT / "build" / "win64" / "dist"
# The installer's helper for the shortcuts and the association (not shipped in the folder).
SHELL_SETUP = ROOT / "build" / "win64" / "installer" / "tramsel-shell-setup.exe"
OUT = ROOT / "build" / "dist"
TOP_FOLDER = "Tramsel"


def release_version():
    text = (ROOT / "src" / "common" / "version.h").read_text(encoding="utf-8")
    return re.search(r'#define TRAMSEL_VERSION_TEXT "([0-9.]+)"', text).group(1)


def guide_html():
    """The operator guide as a web page, which every PC can open; its pictures
    sit beside it in images\\."""
    source = (ROOT / "docs" / "operator-guide.md").read_text(encoding="utf-8")
    body = markdown.markdown(source, extensions=["tables"])
    title = source.splitlines()[0].lstrip("# ")
    page = (f'<!DOCTYPE html>\n<html lang="zh-CN">\n<head>\n<meta charset="utf-8">\n<title>{title}</title>\n'
            f"<style>{STYLE}</style>\n</head>\n<body>\n{body}\n</body>\n</html>\n")
    path = OUT / "guide" / "operator-guide.html"
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(page, encoding="utf-8")
    return path


STYLE = ("body{font-family:'Microsoft YaHei',sans-serif;max-width:60em;margin:2em auto;line-height:1.5}"
         "table{border-collapse:collapse}td,th{border:1px solid #999;padding:.3em .5em;vertical-align:top}"
         "img{max-width:100%;border:1px solid #ccc}")


def shipped_files():
    """(source, path inside the program folder with backslashes), in install order."""
    files = [
        (WIN64_DIST / "Tramsel.exe", "Tramsel.exe"),
        (WIN64_DIST / "tramsel-cli.exe", "tramsel-cli.exe"),
        (WIN64_DIST / "lib" / "3b.ico", "lib\\3b.ico"),
        (WIN64_DIST / "3B Code" / "sample.3b", "3B Code\\sample.3b"),
        (guide_html(), "guide\\operator-guide.html"),
    ]
    for image in sorted((ROOT / "docs" / "images").glob("*.png")):
        files.append((image, f"guide\\images\\{image.name}"))
    missing = [str(source) for source, _ in files if not source.is_file()]
    if missing:
        sys.exit("missing (build the Windows tree first): " + ", ".join(missing))
    return files


def write_zip(path, files):
    path.unlink(missing_ok=True)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for source, target in files:
            name = TOP_FOLDER + "/" + target.replace("\\", "/")
            info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            archive.writestr(info, source.read_bytes())


def nsis_lists(files, folder):
    """The installer's file list and the uninstaller's delete list."""
    install, remove = [], []
    current = None
    for source, target in files:
        directory = target.rpartition("\\")[0]
        if directory != current:
            install.append(f'SetOutPath "$INSTDIR{chr(92) + directory if directory else ""}"')
            current = directory
        install.append(f'File "/oname={target.rpartition(chr(92))[2]}" "{source}"')
        remove.append(f'Delete "$INSTDIR\\{target}"')
    directories = sorted({target.rpartition("\\")[0] for _, target in files} - {""},
                         key=lambda d: -d.count("\\"))
    # Folders go only when empty: a shop's own programs in "3B Code" stay.
    remove += [f'RMDir "$INSTDIR\\{directory}"' for directory in directories]
    (folder / "install_files.nsh").write_text("\n".join(install) + "\n", encoding="utf-8")
    (folder / "uninstall_files.nsh").write_text("\n".join(remove) + "\n", encoding="utf-8")


def write_installer(path, files, version):
    work = OUT / "nsis"
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    nsis_lists(files, work)
    if not SHELL_SETUP.is_file():
        sys.exit(f"missing (build the Windows tree first): {SHELL_SETUP}")
    major, minor, patch, build = version.split(".")
    subprocess.run(
        ["makensis", "-V2", "-INPUTCHARSET", "UTF8",
         f"-DVERSION={version}", f"-DVERSION_MAJOR={major}", f"-DVERSION_MINOR={minor}",
         f"-DLISTS={work}", f"-DICON={ROOT / 'build' / 'win64' / 'src' / 'app' / 'icons' / 'program.ico'}",
         f"-DSHELL_SETUP={SHELL_SETUP}", f"-DOUTFILE={path}",
         str(ROOT / "tools" / "dist" / "tramsel.nsi")],
        check=True)


def main():
    version = release_version()
    OUT.mkdir(parents=True, exist_ok=True)
    files = shipped_files()
    write_zip(OUT / f"Tramsel-{version}-portable.zip", files)
    write_installer(OUT / f"Tramsel-{version}-setup.exe", files, version)
    print(f"{OUT}: Tramsel-{version}-portable.zip, Tramsel-{version}-setup.exe")


if __name__ == "__main__":
    main()

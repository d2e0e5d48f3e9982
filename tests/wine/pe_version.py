"""Reads the version resource of a Windows executable, as Explorer's
properties page shows it: the fixed file and product versions and the
strings of the first string table."""

import struct

RT_VERSION = 16


def _sections(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[pe:pe + 4] == b"PE\0\0", "not a PE file"
    count = struct.unpack_from("<H", data, pe + 6)[0]
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    resource_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    table = optional + optional_size
    sections = []
    for index in range(count):
        _, virtual_size, rva, raw_size, raw_offset = struct.unpack_from("<8sIIII", data, table + 40 * index)
        sections.append((rva, max(virtual_size, raw_size), raw_offset))
    return resource_rva, sections


def _file_offset(sections, rva):
    for start, size, raw in sections:
        if start <= rva < start + size:
            return raw + rva - start
    raise ValueError(f"rva {rva:#x} outside every section")


def _first_entry(data, base, directory, wanted_id=None):
    named, ids = struct.unpack_from("<HH", data, directory + 12)
    for index in range(named + ids):
        name, target = struct.unpack_from("<II", data, directory + 16 + 8 * index)
        if wanted_id is None or (not name & 0x80000000 and name == wanted_id):
            return target
    return None


def version_block(path):
    """The raw VS_VERSIONINFO block of the executable, or None."""
    data = open(path, "rb").read()
    resource_rva, sections = _sections(data)
    if not resource_rva:
        return None
    base = _file_offset(sections, resource_rva)
    entry = _first_entry(data, base, base, RT_VERSION)
    for _ in range(2):  # the name level, then the language level
        if entry is None or not entry & 0x80000000:
            return None
        entry = _first_entry(data, base, base + (entry & 0x7FFFFFFF))
    rva, size = struct.unpack_from("<II", data, base + entry)
    start = _file_offset(sections, rva)
    return data[start:start + size]


def _node(block, offset):
    """(key, value bytes, children offsets range, end) of one version node."""
    length, value_length, kind = struct.unpack_from("<HHH", block, offset)
    end = offset + length
    position = offset + 6
    key_end = block.index(b"\0\0", position)
    while (key_end - position) % 2:
        key_end = block.index(b"\0\0", key_end + 1)
    key = block[position:key_end].decode("utf-16-le")
    position = (key_end + 2 + 3) & ~3
    value_bytes = value_length * 2 if kind == 1 else value_length
    value = block[position:position + value_bytes]
    children = (position + value_bytes + 3) & ~3
    return key, kind, value, children, end


def _children(block, start, end):
    offset = start
    while offset < end:
        node = _node(block, offset)
        yield node
        offset = (node[4] + 3) & ~3


def read_version(path):
    """{"file": "a.b.c.d", "product": "a.b.c.d", "strings": {key: text}}."""
    block = version_block(path)
    if block is None:
        return None
    key, _, fixed, children, end = _node(block, 0)
    assert key == "VS_VERSION_INFO"
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
    assert signature == 0xFEEF04BD

    def dotted(ms, ls):
        return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"

    strings = {}
    for child_key, _, _, table_start, table_end in _children(block, children, end):
        if child_key != "StringFileInfo":
            continue
        for _, _, _, string_start, string_end in _children(block, table_start, table_end):
            for name, _, value, _, _ in _children(block, string_start, string_end):
                strings[name] = value.decode("utf-16-le").rstrip("\0")
            break
    return {"file": dotted(file_ms, file_ls), "product": dotted(product_ms, product_ls), "strings": strings}

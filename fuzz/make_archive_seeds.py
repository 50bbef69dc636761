#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_archives: a small archive of each kind the DOS file system
opens, hostile ones among them, each behind the target's header byte (0: a memory bound of 4
MiB). ZIP, TAR, LZH and most compressions come from Python itself; 7z, ISO 9660, CPIO, zstd
and lz4 from bsdtar (Debian's libarchive-tools), when it is there; an LZH from LHA and a CAB
from tests/fixtures.

    fuzz/make_archive_seeds.py tests/fuzz/fuzz_archives
"""
import bz2
import gzip
import io
import lzma
import os
import shutil
import stat
import struct
import subprocess
import sys
import tarfile
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))


def zip_bytes(members, compression=zipfile.ZIP_STORED):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", compression) as z:
        for name, data, *kind in members:
            info = zipfile.ZipInfo(name)
            if kind and kind[0] == "link":
                info.create_system = 3
                info.external_attr = (stat.S_IFLNK | 0o777) << 16
            if kind and kind[0] == "dir":
                info.external_attr = 0x10
            z.writestr(info, data)
    return out.getvalue()


def cp932_zip():
    # Python flags every name it cannot keep in CP437 as UTF-8; this one is written by hand,
    # unflagged, in Shift-JIS, with '\' between its folders as DOS tools wrote them.
    name = "ソフト\\表.TXT".encode("cp932")
    data = b"cp932 name\r\n"
    crc = __import__("zlib").crc32(data)
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, 0, crc, len(data), len(data),
                        len(name), 0) + name + data
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 0, 0, 0, crc, len(data),
                          len(data), len(name), 0, 0, 0, 0, 0x20, 0) + name
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), len(local), 0)
    return local + central + end


def tar_bytes(members, mode="w"):
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode=mode, format=tarfile.GNU_FORMAT) as t:
        for name, data, *kind in members:
            info = tarfile.TarInfo(name)
            if kind and kind[0] in ("link", "hard"):
                info.type = tarfile.SYMTYPE if kind[0] == "link" else tarfile.LNKTYPE
                info.linkname = data.decode()
                t.addfile(info)
            elif kind and kind[0] == "dir":
                info.type = tarfile.DIRTYPE
                t.addfile(info)
            elif kind and kind[0] == "dev":
                info.type = tarfile.CHRTYPE
                t.addfile(info)
            else:
                info.size = len(data)
                t.addfile(info, io.BytesIO(data))
    return out.getvalue()


def lzh_bytes(members):
    """Level-0 headers, stored (-lh0-), as LHA on DOS wrote them."""

    def crc16(data):
        crc = 0
        for b in data:
            crc ^= b
            for _ in range(8):
                crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
        return crc

    out = b""
    for name, data in members:
        h = b"-lh0-" + struct.pack("<IIIBBB", len(data), len(data), 0x5A216000, 0x20, 0, len(name))
        h += name + struct.pack("<H", crc16(data))
        out += bytes([len(h), sum(h) & 0xFF]) + h + data
    return out + b"\0"


def with_bsdtar(fmt, members, extra=()):
    if shutil.which("bsdtar") is None:
        return None
    with tempfile.TemporaryDirectory() as d:
        names = []
        for name, data in members:
            path = os.path.join(d, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
            names.append(name)
        out = os.path.join(d, "out.bin")
        subprocess.run(["bsdtar", "-c", "-f", out, "--format", fmt, *extra, "-C", d, *names],
                       check=True)
        with open(out, "rb") as f:
            return f.read()


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "tests", "fuzz",
                                                                 "fuzz_archives")
    os.makedirs(target, exist_ok=True)
    text = "日本語のテキスト\r\n".encode("cp932") * 3
    sample = [("README.DOC", b"read me\r\n"), ("docs/Long File Name.txt", text),
              ("日本語.txt", "名前\r\n".encode("utf-8"))]
    tar = tar_bytes(sample)
    seeds = {
        "zip": zip_bytes(sample + [("empty/", b"", "dir")]),
        "zip-deflated": zip_bytes(sample, zipfile.ZIP_DEFLATED),
        "zip-cp932": cp932_zip(),
        "zip-hostile": zip_bytes([("../evil.txt", b"x"), ("/abs.txt", b"x"), ("C:\\d.txt", b"x"),
                                  ("ok.txt", b"ok"), ("link", b"ok.txt", "link"),
                                  ("away", b"../../etc/passwd", "link")]),
        "zip-inside-zip": zip_bytes([("inner.zip", zip_bytes(sample)), ("note.gz",
                                                                        gzip.compress(text))]),
        "tar": tar,
        "tar-links": tar_bytes(sample + [("hard", b"README.DOC", "hard"),
                                         ("soft", b"docs/Long File Name.txt", "link"),
                                         ("loop", b"loop", "link"), ("null", b"", "dev"),
                                         ("n" * 200 + ".txt", b"long name")]),
        "tgz": gzip.compress(tar),
        "tbz2": bz2.compress(tar),
        "txz": lzma.compress(tar),
        "gz": gzip.compress(text),
        "lzh": lzh_bytes([(b"README.DOC", b"read me\r\n"),
                          ("ソフト\\表.DOC".encode("cp932"), text)]),
    }
    for name, fixture in [("lzh-lh5", "old.lzh"), ("cab", "pack.cab")]:
        with open(os.path.join(HERE, "..", "tests", "fixtures", fixture), "rb") as f:
            seeds[name] = f.read()
    # The ISO 9660 image without Joliet names (Rock Ridge keeps them) and its padding cut:
    # within the 64 KiB the target's inputs go up to.
    for name, fmt, extra in [("7z", "7zip", ()), ("cpio", "newc", ()),
                             ("iso", "iso9660", ("--options", "iso9660:!joliet,!pad")),
                             ("tar-zst", "ustar", ("--zstd",)), ("tar-lz4", "ustar", ("--lz4",))]:
        data = with_bsdtar(fmt, [(n, d) for n, d, *_ in sample], extra)
        if data is not None:
            seeds[name] = data.rstrip(b"\0") if name == "iso" else data
    # A CPIO header that claims a name of almost 4 GiB: libarchive allocates what it claims.
    fields = [0, 0o100644, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xFE000002, 0]
    seeds["cpio-long-name"] = b"070701" + b"".join(b"%08x" % f for f in fields) + b"README.DOC\0"
    for name, data in seeds.items():
        with open(os.path.join(target, name), "wb") as f:
            f.write(b"\0" + data)


if __name__ == "__main__":
    main()

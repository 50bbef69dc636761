#!/usr/bin/env python3
"""Writes the Shift-JIS files of the end-to-end tests into the directory given."""
import os
import random
import sys

directory = sys.argv[1]


def write(name, lines):
    with open(os.path.join(directory, name), "wb") as f:
        f.write(b"".join(line + b"\r\n" for line in lines))


# 60 numbered lines of kanji, half-width katakana and NEC row 13 characters.
write("sample.txt", [f"行{i:02d} 日本語のテキスト ｶﾀｶﾅ ①②③ ㈱ №".encode("cp932")
                     for i in range(1, 61)])

# 400 numbered lines, for scrolling.
write("long.txt", [f"{i:03d}行目 スクロールの見本".encode("cp932") for i in range(1, 401)])

# A file of terminal control sequences: the viewer must show them, not send them.
write("escapes.txt", [
    b"\x1b[2J\x1b[?1049l after",
    b"\x07\x1b]0;pwned\x07 bell and title",
    b"\x1b[31mRED\x1b[0m \x1bc reset",
    b"\x9b2J C1 introducer",
    "普通の行".encode("cp932"),
])

# Every mark once: a half-width space, a TAB, a full-width space, a control byte, the line
# ends and the end of the file.
write("marks.txt", [b"a b\tc" + "\u3000".encode("cp932") + b"d", b"\x01x"])

# One file line of 41 full-width characters: 40 fill the first display line, the last one
# wraps onto the second.
write("wrapped.txt", ["あ".encode("cp932") * 40 + "い".encode("cp932"), b"end"])

# 200 kB of random bytes, the same every run. Without the byte 1Ah the whole file loads.
random.seed(98)
with open(os.path.join(directory, "binary.bin"), "wb") as f:
    f.write(bytes(b for b in random.randbytes(200000) if b != 0x1A))

# 40 lines, the word 検索語 on lines 5, 20 and 35.
write("search.txt", [(f"{i:02d} " + ("ここに検索語がある" if i in (5, 20, 35) else "その他の行")).encode("cp932")
                     for i in range(1, 41)])

# A directory of its own for the file dialog: a subdirectory and two files.
os.makedirs(os.path.join(directory, "dlg", "sub"), exist_ok=True)
write("dlg/one.txt", ["一番目のファイル".encode("cp932")])
write("dlg/two.txt", ["二番目のファイル".encode("cp932")])
write("dlg/sub/three.txt", ["三番目".encode("cp932")])

# Bad input: 5 MB on one line, 100,000 short lines, nothing but NUL bytes, CR-only line ends.
with open(os.path.join(directory, "oneline.txt"), "wb") as f:
    f.write(("長い一行" * 1000).encode("cp932") * 640)
with open(os.path.join(directory, "many.txt"), "wb") as f:
    f.write(b"".join(b"%06d\r\n" % i for i in range(100000)))
with open(os.path.join(directory, "nul.bin"), "wb") as f:
    f.write(bytes(1 << 20))
with open(os.path.join(directory, "cr.txt"), "wb") as f:
    f.write(b"first\rsecond\rthird\r")

# A folder of 1,000 files for the dialog.
os.makedirs(os.path.join(directory, "big"), exist_ok=True)
for i in range(1000):
    open(os.path.join(directory, "big", f"f{i:04d}.txt"), "wb").close()

# A file six folders down: its DOS path is longer than the viewer takes.
deep = os.path.join("deep", "aaaaaaaa", "bbbbbbbb", "cccccccc", "dddddddd", "eeeeeeee", "ffffffff")
os.makedirs(os.path.join(directory, deep), exist_ok=True)
write(os.path.join(deep, "notes.txt"), ["深い所のメモ".encode("cp932")])
write(os.path.join(deep, "other.txt"), ["隣のファイル".encode("cp932")])

# A link to a folder: lnk/../phys.txt is the phys.txt beside the link's target.
os.makedirs(os.path.join(directory, "real", "target"), exist_ok=True)
write("real/phys.txt", ["リンク先の隣".encode("cp932")])
write("phys.txt", ["リンクの隣".encode("cp932")])
os.symlink("real/target", os.path.join(directory, "lnk"))

# The same text in UTF-8 and EUC-JP, for the encodings.
twin = [f"{i:02d} " + ("ここに検索語がある" if i in (5, 20, 35) else "その他の行　ｶﾀｶﾅ") for i in range(1, 41)]
write("twin-sjis.txt", [t.encode("cp932") for t in twin])
write("twin-utf8.txt", [t.encode("utf-8") for t in twin])
write("twin-euc.txt", [t.encode("euc_jp") for t in twin])

# Archives are folders, compressed files are their text.

# archive_fixtures: a gzip text, a ZIP with a Japanese name and a subfolder, a ZIP of hostile
# names, and the LZH archive of tests/fixtures, in the fixture directory.
archive_fixtures() {
    [ -e "$WORK/pack.zip" ] && return 0
    cp "$HERE/../fixtures/old.lzh" "$WORK/OLD.LZH"
    python3 - "$WORK" <<'EOF'
import gzip, os, stat, sys, zipfile
work = sys.argv[1]
text = "".join("%02d 圧縮された文書の行です。\r\n" % i for i in range(1, 31)).encode("cp932")
with open(os.path.join(work, "note.txt.gz"), "wb") as f:
    f.write(gzip.compress(text))
with zipfile.ZipFile(os.path.join(work, "pack.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("日本語.txt", "日本語の名前の文書\r\n".encode("cp932"))
    z.writestr("sub/inner.txt", b"inside the subfolder\r\n")
    z.writestr("readme.txt", b"the readme of the pack\r\n")
with zipfile.ZipFile(os.path.join(work, "hostile.zip"), "w") as z:
    for name in ["../evil.txt", "../../evil2.txt", "/tmp/abs-nzk.txt", "C:\\drive-nzk.txt",
                 "safe.txt"]:
        z.writestr(zipfile.ZipInfo(name), b"hostile content\r\n")
    link = zipfile.ZipInfo("passwd-link")
    link.create_system = 3
    link.external_attr = (stat.S_IFLNK | 0o777) << 16
    z.writestr(link, "/etc/passwd")
EOF
}

a_compressed_text_shows_its_text() {
    archive_fixtures
    last_window=gz
    launch gz note.txt.gz
    expect "the decompressed text" wait_row gz 1 '01 圧縮された文書の行です。'
    expect "the title names the file itself" row_contains gz 0 'NOTETX~1.GZ'
    expect "quit" quit_now gz
    last_window=gzin
    start gzin "$(printf '%q' "$NZK") <note.txt.gz"
    expect "from standard input too" wait_row gzin 2 '02 圧縮された文書の行です。'
    expect "quit" quit_now gzin
    expect "copied through as it is" equals "$("$NZK" "$WORK/note.txt.gz" | cmp - "$WORK/note.txt.gz" && echo same)" same
}

an_archive_is_a_folder_of_its_members() {
    archive_fixtures
    last_window=pack
    launch pack pack.zip
    expect "the dialog inside the archive" wait_row pack 1 'PACK.ZIP¥*.*'
    poll grid_at pack 4 4
    expect "its members: the way back, the subfolder, the files" \
        equals "$(row pack 4 | tr -s ' ')" '│ ..¥ SUB¥ README.TXT 日本語.TXT │'
    grid_key pack Right 4 19
    grid_key pack Right 4 34
    grid_key pack Right 4 49
    keys pack Enter
    expect "the member's path in the name field" wait_row pack 1 'PACK.ZIP¥日本語.TXT'
    in_field pack
    keys pack Enter
    expect "the member is shown" wait_row pack 1 '日本語の名前の文書'
    expect "the title shows its path through the archive" row_contains pack 0 'PACK.ZIP¥日本語.TXT'
    keys pack F1
    expect "F1 opens the dialog inside the archive again" wait_row pack 1 'PACK.ZIP¥*.*'
    poll grid_at pack 4 4
    grid_key pack Right 4 19
    keys pack Enter
    expect "the subfolder" wait_row pack 1 'PACK.ZIP¥SUB¥*.*'
    in_field pack
    keys pack Enter
    expect "lists its member" wait_for pack 'INNER.TXT'
    expect "with the way back" row_contains pack 4 '..¥'
    keys pack Escape
    in_field pack
    keys pack Escape
    expect "ESC goes back to the member" wait_row pack 1 '日本語の名前の文書'
    expect "quit" quit_now pack
}

a_member_opens_by_its_host_path() {
    archive_fixtures
    last_window=lzh
    launch lzh OLD.LZH/README.DOC
    expect "the member of the LZH archive, decompressed" wait_row lzh 1 '01 古い圧縮ファイルの中の文書です。'
    expect "the title shows the path through the archive" row_contains lzh 0 'OLD.LZH¥README.DOC'
    keys lzh End
    expect "all of it" wait_for lzh '40 古い圧縮ファイル'
    expect "quit" quit_now lzh
    expect "copied through as the archive holds it" \
        equals "$("$NZK" "$WORK/OLD.LZH/README.DOC" | head -c 3)" '01 '
}

a_hostile_archive_lists_only_safe_names_and_writes_nothing() {
    archive_fixtures
    last_window=hostile
    local before after
    mkdir -p "$WORK/tmp"
    before=$(find "$WORK" -path "$WORK/hostile.*" -prune -o -print | sort)
    start hostile "TMPDIR=$WORK/tmp $(printf '%q' "$NZK") hostile.zip"
    expect "the dialog inside the archive" wait_row hostile 1 'HOSTILE.ZIP¥*.*'
    poll grid_at hostile 4 4
    expect "only the safe name" equals "$(row hostile 4 | tr -s ' ')" '│ ..¥ SAFE.TXT │'
    grid_key hostile Right 4 19
    keys hostile Enter
    in_field hostile
    keys hostile Enter
    expect "the safe member reads" wait_row hostile 1 'hostile content'
    expect "quit" quit_now hostile
    after=$(find "$WORK" -path "$WORK/hostile.*" -prune -o -print | sort)
    expect "nothing was written in the folder but the test's own records" \
        equals "$(comm -13 <(echo "$before") <(echo "$after") | grep -v '/hostile\.\(sh\|rc\)$')" ""
    expect "nothing named by the archive is anywhere" \
        equals "$(find "$WORK" /tmp -maxdepth 3 \( -name 'evil*.txt' -o -name 'abs-nzk.txt' \
            -o -name '*drive-nzk.txt' -o -name 'passwd-link' -o -name 'libarchive_*' \) 2>/dev/null)" ""
}

# A CPIO header that claims a name of 512 MB, from half a megabyte of gzip: libarchive would
# hold all of it; under a cap of 16 MB the process may not take it, and the file is one that
# cannot be read.
an_archive_header_keeps_within_the_memory_cap() {
    local pid peak
    python3 - "$WORK/long-name.cpio.gz" <<'EOF2'
import sys, zlib
name = 512 << 20
header = b"070701" + b"".join(b"%08x" % f for f in
                              [0, 0o100644, 0, 0, 1, 0, 0, 0, 0, 0, 0, name, 0])
z = zlib.compressobj(1, zlib.DEFLATED, 31)
with open(sys.argv[1], "wb") as f:
    f.write(z.compress(header))
    block = bytes(1 << 20)
    for _ in range(name >> 20):
        f.write(z.compress(block))
    f.write(z.flush())
EOF2
    last_window=cap
    start cap "NZK_MAX_MEMORY=16M $(printf '%q' "$NZK") long-name.cpio.gz"
    expect "the dialog on its folder, the file in the grid" wait_for cap 'LONG-N~1.GZ '
    pid=$(program_pid cap)
    peak=$(sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$pid/status" 2>/dev/null)
    expect "the process never held the name (peak ${peak:-?} kB)" test "${peak:-999999}" -lt 200000
    press cap Escape
    keys cap Escape
    expect "ESC, ESC leaves" wait_exit cap
    rm -f "$WORK/long-name.cpio.gz"
}

# --help, the manual page and the README name the same formats.
help_manual_and_readme_name_the_same_formats() {
    local format man readme help
    man=$(sed 's/\\-/-/g' "$HERE/../../nzk.1")
    readme=$(cat "$HERE/../../README.md")
    help=$("$NZK" --help)
    for format in LZH ZIP TAR 7z CAB 'ISO 9660' CPIO RAR gzip bzip2 xz lzip zstd lz4 compress; do
        expect "--help names $format" grep -qF -- "$format" <<<"$help"
        expect "nzk.1 names $format" grep -qF -- "$format" <<<"$man"
        expect "the README names $format" grep -qF -- "$format" <<<"$readme"
    done
}

tests=(a_compressed_text_shows_its_text an_archive_is_a_folder_of_its_members
    a_member_opens_by_its_host_path a_hostile_archive_lists_only_safe_names_and_writes_nothing
    an_archive_header_keeps_within_the_memory_cap help_manual_and_readme_name_the_same_formats)

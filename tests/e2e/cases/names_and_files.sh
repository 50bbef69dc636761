# Names as the user typed them and files as they are: Japanese names whose second byte is
# 5Ch, files that cannot be read, a "\" in a host name, deep paths in the title, devices,
# and output that cannot be written.

# sjis_file PATH TEXT: TEXT in Shift-JIS, one line, into PATH below the fixtures.
sjis_file() {
    python3 -c 'import sys; open(sys.argv[1], "wb").write(sys.argv[2].encode("cp932") + b"\r\n")' \
        "$WORK/$1" "$2"
}

japanese_names_list_their_folder_and_open() {
    last_window=jp
    mkdir -p "$WORK/jp/sub"
    sjis_file jp/ソフト.txt 'ソフトの中身'
    sjis_file jp/ソ 'ソだけの名前'
    sjis_file jp/other.txt '他のファイル'
    launch jp jp/ソフト.txt
    expect "ソフト.txt opens" wait_row jp 1 'ソフトの中身'
    keys jp F1
    expect "F1 lists its folder" wait_row jp 1 'JP¥*.*'
    poll grid_at jp 4 4
    # ソ (835Ch) sorts before ソフト (835Ch 8374h).
    expect "with the parent, the subdirectory and every file" \
        equals "$(row jp 4 | tr -s ' ')" '│ ..¥ SUB¥ OTHER.TXT ソ ソフト.TXT │'
    grid_key jp Right 4 19
    grid_key jp Right 4 34
    grid_key jp Right 4 49
    keys jp Enter
    expect "the file ソ stands in the field as a file" wait_row jp 1 'JP¥ソ '
    in_field jp
    keys jp Enter
    expect "and opens" wait_row jp 1 'ソだけの名前'
    expect "the title names it" row_contains jp 0 'JP¥ソ '
    expect "quit with status 0" quit_now jp
}

# Run as a user who may not read the file (the tests run as root, who may read any).
an_unreadable_file_gets_the_bad_name_box() {
    last_window=locked
    local as_nobody
    as_nobody=$(printf '%q' "$NZK")
    [ "$(id -u)" = 0 ] && as_nobody="setpriv --reuid=65534 --regid=65534 --clear-groups $as_nobody"
    mkdir -p "$WORK/lk"
    sjis_file lk/locked.txt '読めないファイル'
    sjis_file lk/other.txt '読めるファイル'
    chmod 000 "$WORK/lk/locked.txt"
    # The unprivileged user reaches the folder, and no further.
    chmod 711 "$WORK"
    chmod 755 "$WORK/lk"
    start locked "(cd lk && exec $as_nobody locked.txt)"
    expect "named: the bad file name box" wait_row locked 12 'ファイル名が間違っています(^_^;)'
    expect "the program waits for a key" equals "$(status_of locked)" ""
    keys locked x
    expect "then the dialog" wait_row locked 0 '<ファイル名入力>'
    expect "on the file's name, not a listing of it as a folder" row_contains locked 1 'LK¥LOCKED.TXT '
    expect "in the grid, which lists the file" poll grid_at locked 4 4
    expect "its folder's subdirectories and it" equals "$(row locked 4 | tr -s ' ')" '│ ..¥ LOCKED.TXT │'
    keys locked Escape
    in_field locked
    keys locked Escape
    expect "ESC ends the program" wait_exit locked
    expect "with status 1" equals "$(status_of locked)" 1

    last_window=lockgrid
    start lockgrid "(cd lk && exec $as_nobody)"
    expect "the dialog on the folder" wait_row lockgrid 1 'LK¥*.*'
    poll grid_at lockgrid 4 4
    expect "the file is listed" equals "$(row lockgrid 4 | tr -s ' ')" '│ ..¥ LOCKED.TXT OTHER.TXT │'
    grid_key lockgrid Right 4 19
    keys lockgrid Enter
    expect "picked, it stands in the field" wait_row lockgrid 1 'LK¥LOCKED.TXT '
    in_field lockgrid
    keys lockgrid Enter
    expect "RETURN: the bad file name box" wait_row lockgrid 12 'ファイル名が間違っています(^_^;)'
    keys lockgrid x
    expect "then the dialog again" wait_row lockgrid 0 '<ファイル名入力>'
    poll grid_at lockgrid 4 4
    keys lockgrid Escape
    in_field lockgrid
    keys lockgrid Escape
    expect "ESC ends the program" wait_exit lockgrid
    expect "with status 1" equals "$(status_of lockgrid)" 1
    terminal_given_back lockgrid
    chmod 700 "$WORK"
}

a_deep_path_keeps_its_file_name_in_the_title() {
    last_window=title
    mkdir -p "$WORK/t/aaaaaaaa/bbbbbbbb/cccccccc"
    sjis_file t/aaaaaaaa/bbbbbbbb/cccccccc/title.txt '深いフォルダのファイル'
    launch title t/aaaaaaaa/bbbbbbbb/cccccccc/title.txt
    expect "it opens" wait_row title 1 '深いフォルダのファイル'
    expect "the title keeps the drive, elides the middle and keeps the name" \
        row_contains title 0 ' A:¥…'
    expect "the file's name whole" row_contains title 0 '¥CCCCCCCC¥TITLE.TXT '
    expect "and the banner" row_contains title 0 'Simple NOZOK ver2.01'
    expect "quit with status 0" quit_now title
}

# A "\" in a host name is part of the name: 'f\a.txt' is no f/a.txt.
a_backslash_names_no_file_behind_it() {
    local out rc
    last_window=bs
    mkdir -p "$WORK/f" "$WORK/x/y/z"
    sjis_file f/a.txt 'fの中のa'
    launch bs 'f\a.txt'
    expect "a name that does not exist opens the dialog" wait_row bs 0 '<ファイル名入力>'
    expect "f/a.txt is not shown" not_on_screen bs 'fの中のa'
    poll grid_at bs 4 4
    keys bs Escape
    in_field bs
    keys bs Enter
    expect "RETURN on it: the bad file name box" wait_row bs 12 'ファイル名が間違っています(^_^;)'
    keys bs x
    wait_row bs 0 '<ファイル名入力>' || true
    poll grid_at bs 4 4
    keys bs Escape
    in_field bs
    keys bs Escape
    expect "ESC ends the program" wait_exit bs
    expect "with status 1" equals "$(status_of bs)" 1

    last_window=bsup
    start bsup "(cd x/y/z && exec $(printf '%q' "$NZK") '..\\..\\..\\sample.txt')"
    expect "three folders up through a \\ is no name either" wait_row bsup 0 '<ファイル名入力>'
    expect "sample.txt is not shown" not_on_screen bsup '行01'

    out=$("$NZK" 'f\a.txt' </dev/null 2>&1 >/dev/null)
    rc=$?
    expect "in a pipeline too: status 1" equals "$rc" 1
    expect "no such file" grep -q 'No such file or directory' <<<"$out"
}

# /dev/zero never ends, nor does its one line: the loading box shows until ESC stops it.
a_readable_device_is_a_stream() {
    last_window=zero
    launch zero /dev/zero
    expect "/dev/zero loads as a stream" wait_for zero 'ファイル読み込み中'
    keys zero Escape
    expect "ESC stops it and shows what was read" wait_row zero 0 ' A:¥DEV¥ZERO '
    expect "quit with status 0" quit_now zero
}

a_fifo_is_no_settings_file() {
    last_window=fifo
    mkdir -p "$WORK/fifobin"
    cp "$NZK" "$WORK/fifobin/nzk"
    mkfifo "$WORK/fifobin/NZK.CFG"
    start fifo "$WORK/fifobin/nzk sample.txt"
    expect "a FIFO named NZK.CFG nobody writes to does not hold the start" \
        wait_row fifo 1 '行01 日本語のテキスト'
    expect "quit with status 0" quit_now fifo
}

# A working directory whose path is longer than the kernel takes (PATH_MAX): the shell's cd
# cannot go there, so python climbs, then runs nzk.
working_directory_too_deep() {
    last_window=toodeep
    printf '%s\n' 'import os, shutil, sys' \
        'for i in range(45):' \
        '    os.mkdir("d%098d" % i)' \
        '    os.chdir("d%098d" % i)' \
        'shutil.copy(sys.argv[2], "g.txt")' \
        'os.execv(sys.argv[1], [sys.argv[1], "g.txt"])' >"$WORK/climb.py"
    start toodeep "python3 climb.py $(printf '%q ' "$NZK" "$WORK/sample.txt") 2>toodeep.err"
    expect "the program ends" wait_exit toodeep
    expect "with status 2" equals "$(status_of toodeep)" 2
    expect "saying why" grep -q 'g.txt: the path of the working directory is too long' "$WORK/toodeep.err"
    expect "the terminal was never taken" equals "$(format toodeep '#{alternate_on}')" 0
}

write_errors_are_reported() {
    local rc
    "$NZK" "$WORK/sample.txt" </dev/null >/dev/full 2>"$WORK/full.err"
    rc=$?
    expect "a copy-through to a full disk: status 1" equals "$rc" 1
    expect "saying write error" grep -q '^nzk: write error: No space left on device$' "$WORK/full.err"
    "$NZK" --help >/dev/full 2>"$WORK/full.err"
    rc=$?
    expect "--help to a full disk: status 1" equals "$rc" 1
    expect "saying write error" grep -q 'write error' "$WORK/full.err"
}

tests=(japanese_names_list_their_folder_and_open an_unreadable_file_gets_the_bad_name_box
    a_deep_path_keeps_its_file_name_in_the_title a_backslash_names_no_file_behind_it
    a_readable_device_is_a_stream a_fifo_is_no_settings_file working_directory_too_deep
    write_errors_are_reported)

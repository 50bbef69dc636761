# The mouse (--mouse) and the habits of pagers (+N, SPACE).

# mouse NAME BUTTON COLUMN ROW: an SGR mouse press on a 1-based cell, as a terminal sends it.
mouse() { keys "$1" -H $(printf '\e[<%d;%d;%dM' "$2" "$3" "$4" | od -An -tx1); }
mouse_mode() { format "$1" '#{mouse_any_flag}'; }

mouse_in_the_viewer() {
    last_window=wheel
    launch wheel --mouse long.txt
    wait_for wheel "Simple NOZOK ver2.01" || true
    expect "the mouse is asked for" wait_format wheel '#{mouse_any_flag}' 1
    mouse wheel 65 40 10
    expect "a notch of the wheel scrolls three lines" wait_row wheel 1 '004行目'
    mouse wheel 64 40 10
    expect "and back" wait_row wheel 1 '001行目'
    # Twenty notches at once: the key loop's flush takes the ones it could not keep up with.
    keys wheel -H $(for i in $(seq 20); do printf '\e[<65;40;10M'; done | od -An -tx1)
    sleep 0.3
    local top
    top=$(row wheel 1 | grep -oE '^[0-9]{3}' | sed 's/^0*//')
    expect "a flood of notches does not queue" test "${top:-0}" -lt 61
    # F3's label: columns 19-23, on the last row.
    mouse wheel 0 20 25
    expect "a click on the F3 label opens the jump box" wait_for wheel 'ジャンプ行数'
    keys wheel Escape
    poll not_on_screen wheel 'ジャンプ行数' || true
    expect "quit" quit_now wheel
    expect "no mouse mode after quitting" equals "$(mouse_mode wheel)" 0
    terminal_given_back wheel

    last_window=plain
    launch plain long.txt
    wait_for plain "Simple NOZOK ver2.01" || true
    expect "without --mouse no mouse mode" equals "$(mouse_mode plain)" 0
    keys plain F3
    wait_for plain 'ジャンプ行数' || true
    expect "nor in a box" equals "$(mouse_mode plain)" 0
    keys plain Escape
    poll not_on_screen plain 'ジャンプ行数' || true
    expect "quit" quit_now plain
}

mouse_in_the_dialog() {
    last_window=pick
    launch pick --mouse dlg
    # ..\ SUB\ ONE.TXT TWO.TXT: ONE.TXT is the third entry, at column 34 of row 4.
    expect "the dialog lists the folder" wait_for pick 'ONE.TXT'
    mouse pick 0 36 5
    mouse pick 0 36 5
    expect "a second click picks the entry" wait_row pick 1 'ONE.TXT'
    keys pick Enter
    expect "and RETURN shows it" wait_row pick 1 '一番目のファイル'
    expect "quit" quit_now pick

    mkdir -p "$WORK/many"
    for i in $(seq 100 219); do : >"$WORK/many/f$i.txt"; done
    last_window=grid
    launch grid --mouse many
    expect "a long listing" wait_row grid 4 'F100.TXT'
    mouse grid 65 40 10
    expect "the wheel scrolls the grid a row" wait_row grid 4 'F105.TXT'
    keys grid Escape Escape
    expect "ESC ends the dialog" wait_exit grid
    expect "no mouse mode after it" equals "$(mouse_mode grid)" 0
}

pager_habits() {
    last_window=plus
    launch plus +50 long.txt
    expect "+50 starts at line 50, where a jump puts it" wait_row plus 1 '050行目'
    keys plus Space
    expect "SPACE turns the page" wait_row plus 1 '073行目'
    keys plus /
    expect "/ asks for the search string" wait_for plus '検索文字列'
    keys plus Escape
    poll not_on_screen plus '検索文字列' || true
    expect "quit" quit_now plus
    last_window=past
    launch past +99999999999 long.txt
    expect "+N past the end: the last line" wait_for past '400行目'
    expect "quit" quit_now past
    local arg
    for arg in + +-5; do
        last_window=bad
        start bad "$(printf '%q ' "$NZK" "$arg" long.txt) 2>bad.err"
        expect "$arg: refused" wait_exit bad
        expect "$arg: status 2" equals "$(status_of bad)" 2
        expect "$arg: said why" grep -qF 'not a line number' "$WORK/bad.err"
        tm kill-window -t e2e:bad
        rm -f "$WORK/bad.rc"
    done
}

tests=(mouse_in_the_viewer mouse_in_the_dialog pager_habits)

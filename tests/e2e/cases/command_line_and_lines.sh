# The window given back after the 20-line screen, and the command line's long options.

lines_switch_gives_the_window_back() {
    last_window=window
    launch window -T1 -B3 long.txt
    wait_for window "Simple NOZOK ver2.01" || true
    expect "the window is rows 1 to 3" row_contains window 3 '003行目'
    expect "row 4 is empty" equals "$(row window 4)" ""
    keys window L
    expect "20 lines: a window of one row" wait_row window 19 'ﾌｧｲﾙ'
    expect "it shows line 1" row_contains window 1 '001行目'
    expect "and nothing below" equals "$(row window 2)" ""
    keys window L
    expect "25 lines again" wait_row window 24 'ﾌｧｲﾙ'
    expect "rows 1 to 3 again" wait_row window 3 '003行目'
    expect "and row 4 stays empty" equals "$(row window 4)$(row window 6)" ""
}

tests=(lines_switch_gives_the_window_back)

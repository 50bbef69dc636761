# Documents and folders of any size: no line limit but memory, and every entry of a folder.

long_documents_reach_their_last_line() {
    last_window=forty
    seq 1 40000 >"$WORK/forty.txt"
    launch forty forty.txt
    expect "the first line" wait_row forty 1 '1'
    keys forty End
    expect "End shows line 40,000" wait_for forty '40000'
    expect "and the end of the file" wait_for forty '[EOF]'
    expect "the indicator keeps its five digits" row_contains forty 0 '[39979/39979]'
    expect "quit" quit_now forty
}

a_wide_indicator_and_a_jump_past_five_digits() {
    local left
    last_window=wide
    seq 1 150000 >"$WORK/wide.txt"
    launch wide wide.txt
    expect "150,001 display lines: the indicator widens" wait_row wide 0 '[     1/149979]'
    # It grows to the left: its right end stays at column 79, as the 13 cells' does.
    left=$(column_of wide 0 '[     1/149979]')
    expect "its right end where the narrow one ends (column $left)" equals "$left" 65
    keys wide J
    expect "the jump field has six digits" wait_for wide 'ジャンプ行数 [1     ]'
    keys wide 1 2 0 0 0 0
    expect "120000 fits the field" wait_for wide 'ジャンプ行数 [120000]'
    keys wide Enter
    expect "line 120,000 is on the top row" wait_row wide 1 '120000'
    expect "and the indicator says so" row_contains wide 0 '[120000/149979]'
    expect "quit" quit_now wide
}

a_folder_of_300_files_shows_the_last() {
    local i
    last_window=three
    mkdir -p "$WORK/three"
    for i in $(seq -w 1 300); do : >"$WORK/three/f$i.txt"; done
    launch three three
    expect "the dialog lists the folder" wait_row three 4 'F001.TXT'
    poll grid_at three 4 4
    keys three End
    expect "the last page holds the 300th file" wait_row three 22 'F300.TXT'
    keys three Escape
    in_field three
    keys three Escape
    expect "ESC ends the dialog with status 1" wait_exit three
}

# A pipe that never ends is cut by the memory cap, with a box that says where; the user can
# look at what was loaded and quit.
the_memory_cap_cuts_with_a_message() {
    last_window=capped
    start capped "yes | NZK_MAX_MEMORY=1M $(printf '%q' "$NZK")"
    local line
    expect "the cut is told" wait_for capped 'メモリ不足: ' 20
    expect "with its line" wait_for capped '行目で打ち切り'
    line=$(screen capped | sed -n 's/.*メモリ不足: \([0-9]*\)行目で打ち切り.*/\1/p')
    keys capped Space
    expect "the document is shown" wait_row capped 1 'y'
    # The line cursor's indicator at the end names the line the box named.
    keys capped V
    wait_row capped 0 "/$line]" || true
    keys capped End
    expect "it ends at line $line" wait_row capped 0 "$(printf '[%5d/%5d]' "$line" "$line")"
    expect "quit" quit_now capped
    terminal_given_back capped
    # A cap that is no size: said on the standard error, and the default cap is used.
    last_window=nonsense
    start nonsense "NZK_MAX_MEMORY=lots $(printf '%q' "$NZK") many.txt 2>nonsense.err"
    wait_for nonsense 'Simple NOZOK ver2.01' || true
    keys nonsense End
    expect "the whole file loads" wait_for nonsense '[EOF]'
    expect "quit" quit_now nonsense
    expect "the value is named on the standard error" grep -qF 'NZK_MAX_MEMORY=lots' \
        "$WORK/nonsense.err"
    expect "with what is used instead" grep -qF 'half the memory' "$WORK/nonsense.err"
}

tests=(long_documents_reach_their_last_line a_wide_indicator_and_a_jump_past_five_digits
    a_folder_of_300_files_shows_the_last the_memory_cap_cuts_with_a_message)

# Keys typed once a box is shown reach it.

a_word_typed_right_after_the_search_box_appears() {
    last_window=quick
    launch quick search.txt
    wait_for quick "Simple NOZOK ver2.01" || true
    keys quick K
    expect "the search box" wait_for quick '検索文字列  ['
    # At once: no wait for the editor's cursor.
    keys quick -l '検索語'
    keys quick Enter
    expect "the word reached the box and was searched" wait_row quick 1 '05 ここに検索語がある'
}

# The number boxes take the number typed; a cursor key first keeps the number to be edited.
number_boxes_take_the_number_typed() {
    last_window=number
    launch number long.txt
    wait_for number "Simple NOZOK ver2.01" || true
    keys number J
    expect "the jump box holds 1" wait_for number 'ジャンプ行数 [1    ]'
    keys number 5 0
    expect "50 replaces the 1" wait_for number 'ジャンプ行数 [50   ]'
    keys number Enter
    expect "line 50 is on the top row" wait_row number 1 '050行目'
    keys number J
    wait_for number 'ジャンプ行数 [1    ]' || true
    keys number Right 5
    expect "Right first keeps the 1" wait_for number 'ジャンプ行数 [15   ]'
    keys number Enter
    expect "line 15 is on the top row" wait_row number 1 '015行目'
    last_window=width
    launch width marks.txt
    wait_for width "Simple NOZOK ver2.01" || true
    expect "a TAB of width 8" row_contains width 1 'a b     c　d'
    keys width I
    expect "the TAB width box holds 8" wait_for width 'ＴＡＢ幅  [8 ]'
    keys width 4 Enter
    expect "4 replaces the 8: the TAB reaches column 4" wait_row width 1 'a b c　d'
}

tests=(a_word_typed_right_after_the_search_box_appears number_boxes_take_the_number_typed)

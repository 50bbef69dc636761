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

tests=(a_word_typed_right_after_the_search_box_appears)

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

# An unknown long option, or --encoding without its name: a line on standard error and status
# 2, before anything reaches the terminal.
long_options_refused_before_the_terminal() {
    local name args
    for name in bogus caps nameless; do
        case $name in
            bogus) args=--bogus ;;
            caps) args=--ENCODING=utf-8 ;;
            nameless) args=--encoding ;;
        esac
        last_window=$name
        start "$name" "$(printf '%q ' "$NZK") sample.txt $args 2>$name.err"
        expect "$args: the program ends" wait_exit "$name"
        expect "$args: with status 2" equals "$(status_of "$name")" 2
        expect "$args: one line on standard error" equals "$(wc -l <"$WORK/$name.err")" 1
        expect "$args: naming it" grep -qF -- "$args" "$WORK/$name.err"
        expect "$args: nothing was drawn" equals "$(screen "$name" | tr -d ' \n')" ""
        terminal_given_back "$name"
    done
    expect "--bogus: the way to the help" grep -qF -- '--help' "$WORK/bogus.err"
    expect "--encoding: the name is missing" grep -qF 'missing' "$WORK/nameless.err"
}

# After "--" a name that begins with "-" is a name.
names_after_the_end_of_options() {
    last_window=dashed
    printf 'a file with a dash\r\n' >"$WORK/-dashed.txt"
    launch dashed -- -dashed.txt
    expect "the file is shown" wait_row dashed 1 'a file with a dash'
    expect "under its name" row_contains dashed 0 '-DASHED.TXT'
    expect "quit" quit_now dashed
    local name
    for name in -missing.txt /missing-L5; do
        expect "in a pipeline, $name is named as it was given" equals \
            "$(cd "$WORK" && "$NZK" -- "$name" 2>&1 >/dev/null)" \
            "nzk: $name: No such file or directory"
    done
    expect "in a pipeline, a name after +N is named as it was given" equals \
        "$(cd "$WORK" && "$NZK" +5 missing.txt 2>&1 >/dev/null)" \
        "nzk: missing.txt: No such file or directory"
}

# --help, the manual page and the README name the same long options, --encoding in both forms.
help_manual_and_readme_agree() {
    local option man readme
    man=$(sed 's/\\-/-/g' "$HERE/../../nzk.1")
    readme=$(cat "$HERE/../../README.md")
    for option in $("$NZK" --help | grep -oE -- '--[a-z]+' | sort -u); do
        expect "nzk.1 names $option" grep -qF -- "$option" <<<"$man"
        expect "the README names $option" grep -qF -- "$option" <<<"$readme"
    done
    # The habits of pagers and the mouse's variable, in all three.
    local help
    help=$("$NZK" --help)
    for option in '+N' 'NZK_MOUSE' 'SPACE'; do
        expect "--help names $option" grep -qiF -- "$option" <<<"$help"
        local in_man=$option
        [ "$option" = '+N' ] && in_man='.BI + n'
        expect "nzk.1 names $option" grep -qiF -- "$in_man" <<<"$man"
        expect "the README names $option" grep -qiF -- "$option" <<<"$readme"
    done
    expect "--help gives --encoding NAME" grep -qF -- '--encoding NAME' <<<"$("$NZK" --help)"
    expect "nzk.1 gives --encoding name" grep -qF -- '--encoding " name' <<<"$man"
    expect "the README gives --encoding NAME" grep -qF -- '`--encoding NAME`' <<<"$readme"
}

tests=(lines_switch_gives_the_window_back long_options_refused_before_the_terminal
    names_after_the_end_of_options help_manual_and_readme_agree)

#!/usr/bin/env bash
# End-to-end tests: the real nzk binary in a private tmux server (80x25, TERM=tmux-256color,
# LANG=C.UTF-8). Keys go in by send-keys, screens come back by capture-pane; every wait
# polls. Only this script's own tmux server is ever killed.
#
# Usage: tests/e2e/run.sh path/to/nzk
set -u

if [ $# -lt 1 ] || [ ! -x "$1" ]; then
    echo "usage: $0 path/to/nzk" >&2
    exit 2
fi
NZK=$(realpath "$1")
HERE=$(cd "$(dirname "$0")" && pwd)
export LANG=C.UTF-8 LC_ALL=C.UTF-8
SOCKET="nzk-e2e-$$"
WORK=$(mktemp -d)
# The user's own settings stay out of the tests: only a test's own files are read.
unset NZK_CONFIG
export XDG_CONFIG_HOME=$WORK/no-settings

tm() { tmux -L "$SOCKET" -f /dev/null "$@"; }
SOCKET_PATH=""
cleanup() {
    tm kill-server >/dev/null 2>&1
    [ -n "$SOCKET_PATH" ] && rm -f "$SOCKET_PATH"
    rm -rf "$WORK"
}
trap cleanup EXIT

# --- fixtures ----------------------------------------------------------------------------
python3 "$HERE/fixtures.py" "$WORK" || { echo "cannot write the fixtures" >&2; exit 2; }

# --- tmux helpers ------------------------------------------------------------------------
tm new-session -d -s e2e -x 80 -y 25 -n idle "sleep 100000" || { echo "tmux failed" >&2; exit 2; }
SOCKET_PATH=$(tm display -p '#{socket_path}')
# start NAME SCRIPT: a window running the shell SCRIPT from the fixture directory. The shell
# stays after the program so that the pane shows what the program left behind (tmux hides
# the cursor of dead panes); NAME.rc receives the exit status.
start() {
    printf '%s\necho $? >%s.rc\nexec sleep 100000\n' "$2" "$1" >"$WORK/$1.sh"
    tm new-window -d -t e2e: -n "$1" -c "$WORK" \
        "env TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 sh $WORK/$1.sh"
}
# launch NAME ARGS...: nzk with ARGS in a window of its own.
launch() {
    local name=$1
    shift
    start "$name" "$(printf '%q ' "$NZK" "$@")"
}
screen() { tm capture-pane -p -t "e2e:$1"; }
colours() { tm capture-pane -p -e -t "e2e:$1"; }
row() { screen "$1" | sed -n "$(($2 + 1))p"; }
format() { tm display -p -t "e2e:$1" "$2"; }
keys() {
    local name=$1
    shift
    tm send-keys -t "e2e:$name" "$@"
}

# wait_for NAME TEXT [SECONDS]: until TEXT is on the screen.
wait_for() {
    local tries=$((${3:-10} * 20))
    while [ "$tries" -gt 0 ]; do
        screen "$1" | grep -qF -- "$2" && return 0
        sleep 0.05
        tries=$((tries - 1))
    done
    return 1
}
# wait_row NAME N TEXT: until row N holds TEXT.
wait_row() {
    local tries=200
    while [ "$tries" -gt 0 ]; do
        row "$1" "$2" | grep -qF -- "$3" && return 0
        sleep 0.05
        tries=$((tries - 1))
    done
    return 1
}
# wait_exit NAME: until the program of window NAME has ended.
wait_exit() {
    local tries=200
    while [ "$tries" -gt 0 ]; do
        [ -s "$WORK/$1.rc" ] && return 0
        sleep 0.05
        tries=$((tries - 1))
    done
    return 1
}
# cells NAME ROW WHAT: one letter per cell of window row ROW, from the colours tmux shows.
# WHAT "flags": X reverse and underline, R reverse, U underline, . neither; "colours": the
# foreground colour 0-7, - for the default. A full-width character gives two letters.
cells() {
    local line out="" fg=- reverse=0 underline=0 c code letter p
    local sgr='^'$'\e''\[([0-9;]*)m'
    # A capture of the one row starts from plain colours, so nothing carries over.
    line=$(tm capture-pane -p -e -N -S "$2" -E "$2" -t "e2e:$1")
    while [ -n "$line" ]; do
        if [[ $line =~ $sgr ]]; then
            IFS=';' read -ra params <<<"${BASH_REMATCH[1]:-0}"
            for p in "${params[@]:-0}"; do
                case $((10#${p:-0})) in
                    0) fg=- reverse=0 underline=0 ;;
                    4) underline=1 ;;
                    7) reverse=1 ;;
                    24) underline=0 ;;
                    27) reverse=0 ;;
                    3[0-7]) fg=${p:1} ;;
                    39) fg=- ;;
                esac
            done
            line=${line:${#BASH_REMATCH[0]}}
            continue
        fi
        c=${line:0:1}
        line=${line:1}
        if [ "$3" = flags ]; then
            letter=.
            [ $reverse = 1 ] && letter=R
            [ $underline = 1 ] && letter=U
            [ $reverse$underline = 11 ] && letter=X
        else
            letter=$fg
        fi
        out+=$letter
        # The wide ranges the fixtures use: CJK symbols, kana, kanji, full-width forms.
        printf -v code '%d' "'$c"
        if ((code >= 0x2E80 && code <= 0xA4CF)) || ((code >= 0xFF01 && code <= 0xFF60)); then
            out+=$letter
        fi
    done
    printf '%s\n' "$out"
}
# poll COMMAND...: until COMMAND succeeds, for at most 10 seconds.
poll() {
    local tries=200
    while [ "$tries" -gt 0 ]; do
        "$@" && return 0
        sleep 0.05
        tries=$((tries - 1))
    done
    return 1
}
cells_are() { [ "$(cells "$1" "$2" "$3")" = "$4" ]; }
format_is() { [ "$(format "$1" "$2")" = "$3" ]; }
# plain NAME ROW: no cell of the row is reverse or underlined.
plain() { ! cells "$1" "$2" flags | grep -q '[XRU]'; }
# wait_cells NAME ROW WHAT CELLS, wait_format NAME FORMAT VALUE, wait_plain NAME ROW.
wait_cells() { poll cells_are "$@"; }
wait_format() { poll format_is "$@"; }
wait_plain() { poll plain "$@"; }
# run_of N LETTER: LETTER N times.
run_of() { printf "%${1}s" "" | tr ' ' "$2"; }
status_of() { cat "$WORK/$1.rc" 2>/dev/null; }
program_pid() { pgrep -P "$(format "$1" '#{pane_pid}')" | head -1; }
# press NAME KEY: KEY, then until the program has read it and waits for the next key: for a
# key that may change nothing on the screen, as the program drops keys typed ahead of it.
press() {
    local pid before
    pid=$(program_pid "$1")
    before=$(sleeps_of "$pid")
    keys "$1" "$2"
    poll waits_after "$pid" "$before"
}
# The times the process has gone to sleep, and whether it has since and sleeps in poll now.
sleeps_of() { sed -n 's/^voluntary_ctxt_switches:[[:space:]]*//p' "/proc/$1/status" 2>/dev/null; }
waits_after() {
    [ "$(sleeps_of "$1")" -gt "$2" ] 2>/dev/null && [ "$(cat "/proc/$1/wchan" 2>/dev/null)" = do_sys_poll ]
}

# --- test bookkeeping --------------------------------------------------------------------
passed=0
failed=0
problems=""
# The pane as it was at a test's first failed step: later steps may have changed it.
failure_pane=""
expect() {
    local what=$1
    shift
    "$@" && return 0
    problems+="      $what"$'\n'
    if [ -z "$failure_pane" ] && [ -n "${last_window:-}" ]; then
        failure_pane="      window $last_window at: $what"$'\n'
        failure_pane+=$(screen "$last_window" 2>/dev/null | sed 's/^/      | /')$'\n'
    fi
    return 0
}
equals() { [ "$1" = "$2" ]; }
run_test() {
    problems=""
    failure_pane=""
    "$1"
    if [ -z "$problems" ]; then
        passed=$((passed + 1))
        echo "ok     $1"
    else
        failed=$((failed + 1))
        echo "FAILED $1"
        printf '%s' "$problems" "$failure_pane"
    fi
    last_window=""
    failure_pane=""
}

terminal_given_back() {
    local name=$1
    expect "the alternate screen is left" equals "$(format "$name" '#{alternate_on}')" 0
    expect "the cursor is shown" equals "$(format "$name" '#{cursor_flag}')" 1
    expect "the keypad is back in normal mode" equals "$(format "$name" '#{keypad_flag}')" 0
}

# --- the tests ---------------------------------------------------------------------------
help_and_version() {
    local out rc
    out=$("$NZK" --help </dev/null 2>&1)
    rc=$?
    expect "--help exits 0" equals "$rc" 0
    expect "--help prints the usage" grep -q "^Usage: nzk" <<<"$out"
    out=$("$NZK" --version </dev/null 2>&1)
    rc=$?
    expect "--version exits 0" equals "$rc" 0
    expect "--version prints the version" grep -qE "^nzk [0-9]+\.[0-9]+" <<<"$out"
}

not_a_terminal() {
    local rc
    # Standard output not a terminal: the file is copied through unchanged, as pagers do.
    "$NZK" "$WORK/sample.txt" </dev/null >"$WORK/out" 2>"$WORK/err"
    rc=$?
    expect "exit status 0 in a pipeline" equals "$rc" 0
    expect "the file on stdout as it is" cmp -s "$WORK/out" "$WORK/sample.txt"
    expect "nothing on stderr" equals "$(wc -c <"$WORK/err")" 0
    "$NZK" "$WORK/missing.txt" </dev/null >"$WORK/out" 2>"$WORK/err"
    expect "a file that cannot be read: status 1" equals "$?" 1
    expect "and a message" grep -q "missing.txt" "$WORK/err"
    # stdin a terminal, stdout a file.
    last_window=piped
    start piped "$(printf '%q' "$NZK") sample.txt >piped.out 2>piped.err"
    wait_exit piped
    expect "exit status 0 with stdout redirected" equals "$(status_of piped)" 0
    expect "the file in the redirected stdout" cmp -s "$WORK/piped.out" "$WORK/sample.txt"
    start piped_none "$(printf '%q' "$NZK") >piped_none.out 2>piped_none.err"
    wait_exit piped_none
    expect "no file and no input: status 2" equals "$(status_of piped_none)" 2
    expect "with a message" grep -q "not a terminal" "$WORK/piped_none.err"
}

title_and_first_page() {
    last_window=page
    launch page sample.txt
    expect "the title row appears" wait_for page "Simple NOZOK ver2.01"
    expect "the title names the file" row_contains page 0 'A:'
    expect "the title names the file" row_contains page 0 'SAMPLE.TXT'
    expect "the indicator starts at line 1" row_contains page 0 '[    1/'
    expect "kanji, half-width katakana and NEC row 13 on the first row" \
        row_contains page 1 '行01 日本語のテキスト ｶﾀｶﾅ'
    expect "NEC row 13 characters" row_contains page 1 '①'
    expect "NEC row 13 characters" row_contains page 1 '㈱'
    expect "the 23rd line on the last window row" row_contains page 23 '行23'
    expect "the function-key labels" row_contains page 24 'ﾌｧｲﾙ'
    expect "the function-key labels" row_contains page 24 '終了'
    expect "the title row is reverse video" grep -q $'\e\\[7m' <<<"$(colours page | head -1)"
    expect "the alternate screen is in use" equals "$(format page '#{alternate_on}')" 1
}

keys_reach_the_viewer() {
    last_window=keys
    launch keys sample.txt
    wait_for keys "Simple NOZOK ver2.01" || true
    keys keys NPage
    expect "page down shows line 24 at the top" wait_row keys 1 '行24'
    expect "page down moves the indicator" row_contains keys 0 '[   24/'
    keys keys PPage
    expect "page up goes back to line 1" wait_row keys 1 '行01'
    keys keys C-c
    expect "CTRL+C is the ROLL UP byte, not a signal" wait_row keys 1 '行24'
    keys keys PPage
    expect "page up again" wait_row keys 1 '行01'
    keys keys Down
    expect "down scrolls one line" wait_row keys 1 '行02'
    keys keys Up
    expect "up scrolls back" wait_row keys 1 '行01'
}

# The number of the line on window row 1.
top_line() { row "$1" 1 | grep -oE '^[0-9]{3}' | sed 's/^0*//'; }

shift_scrolls_fast_and_stops() {
    last_window=fast
    local held stopped
    launch fast long.txt
    wait_for fast "Simple NOZOK ver2.01" || true
    keys fast S-Down
    expect "one short SHIFT+down press takes one step" wait_row fast 1 '002行目'
    sleep 1.2
    for _ in $(seq 15); do
        keys fast S-Down
        sleep 0.033
    done
    sleep 0.4
    held=$(top_line fast)
    expect "holding SHIFT+down scrolls faster than the repeats come ($held)" \
        test "${held:-0}" -gt 20
    sleep 0.6
    stopped=$(top_line fast)
    expect "the scroll stops soon after the key is let go ($held, then $stopped)" \
        equals "$stopped" "$held"
}

quit_gives_the_terminal_back() {
    last_window=quit
    launch quit sample.txt
    wait_for quit "Simple NOZOK ver2.01" || true
    keys quit F10
    expect "F10 asks whether to quit" wait_for quit '終わりますよ'
    keys quit Enter
    expect "the program ends" wait_exit quit
    terminal_given_back quit
}

# A load that waits for its input (a pipe whose writer is slow) still ends on a signal.
signal_during_a_load() {
    last_window=load
    mkfifo "$WORK/slow.fifo"
    (printf 'first line\r\n'; exec sleep 30) >"$WORK/slow.fifo" &
    local writer=$!
    launch load slow.fifo
    expect "the loading box is shown while the file is read" wait_for load '読み込み中'
    kill -TERM "$(program_pid load)"
    expect "SIGTERM ends the program during the load" wait_exit load
    expect "it ends by the signal" equals "$(status_of load)" 143
    terminal_given_back load
    kill "$writer" 2>/dev/null
}

# A load that waits for its input stops on ESC: the lines read so far become the document.
esc_stops_a_waiting_load() {
    last_window=stopped
    mkfifo "$WORK/waiting.pip"
    # This shell is the writer: its line is in the pipe before the program opens it, and it
    # says nothing more until the end of the test.
    exec 3<>"$WORK/waiting.pip"
    printf 'first line\r\n' >&3
    launch stopped waiting.pip
    expect "the loading box is shown while the pipe is silent" wait_for stopped '読み込み中'
    keys stopped Escape
    expect "ESC shows the line read so far" wait_row stopped 1 'first line'
    expect "with the end-of-file mark after it" wait_row stopped 2 '[EOF]'
    expect "the title names the pipe" row_contains stopped 0 'WAITING.PIP'
    keys stopped F10
    expect "F10 asks whether to quit" wait_for stopped '終わりますよ'
    keys stopped Enter
    expect "the program ends" wait_exit stopped
    expect "with status 0" equals "$(status_of stopped)" 0
    terminal_given_back stopped
    exec 3>&-
}

# A file far too large to read in the test's time, all NUL bytes: CTRL+C stops the load.
ctrl_c_stops_a_long_load() {
    last_window=huge
    truncate -s 64G "$WORK/huge.bin"
    launch huge huge.bin
    expect "the loading box is shown" wait_for huge '読み込み中'
    keys huge C-c
    expect "CTRL+C shows what was read" wait_for huge '[EOF]'
    expect "the title names the file" row_contains huge 0 'HUGE.BIN'
    keys huge q
    expect "Q asks whether to quit" wait_for huge '終わりますよ'
    keys huge y
    expect "the program ends" wait_exit huge
    terminal_given_back huge
    rm -f "$WORK/huge.bin"
}

# Keys typed before the program starts are not a stop: a large file loads to its end.
keys_typed_before_a_load_do_not_stop_it() {
    last_window=ahead
    seq -f '%05g: a line of the large file' 1 20000 >"$WORK/large.txt"
    start ahead "sleep 1; $(printf '%q' "$NZK") large.txt"
    keys ahead Escape x Escape
    expect "the whole file is loaded" wait_row ahead 0 '[    1/19979]'
    keys ahead End
    expect "its last line is there" wait_row ahead 22 '20000: a line of the large file'
    expect "and the end-of-file mark after it" row_contains ahead 23 '[EOF]'
}

# Every signal whose default ends the process, whether it terminates or dumps core: the
# program ends as the signal would, with the terminal given back first.
signals_give_the_terminal_back() {
    local sig number
    local signals="TERM HUP INT QUIT SEGV USR1 USR2 ALRM VTALRM PROF RTMIN RTMAX XCPU SYS TRAP"
    for sig in $signals; do
        launch "sig$sig" sample.txt
    done
    for sig in $signals; do
        number=$(kill -l "$sig")
        last_window=sig$sig
        wait_for "sig$sig" "Simple NOZOK ver2.01" || true
        kill "-$sig" "$(program_pid "sig$sig")"
        expect "SIG$sig ends the program" wait_exit "sig$sig"
        expect "SIG$sig ends it by the signal" equals "$(status_of "sig$sig")" $((128 + number))
        terminal_given_back "sig$sig"
    done
}

escape_sequences_stay_in_the_file() {
    last_window=escapes
    local title
    launch escapes escapes.txt
    expect "the file is shown" wait_for escapes "Simple NOZOK ver2.01"
    title=$(format escapes '#{pane_title}')
    expect "ESC shows as its control picture" row_contains escapes 1 '␛[2J␛[?1049l'
    expect "BEL shows as its control picture" row_contains escapes 2 '␇'
    expect "the text after the sequences is still there" row_contains escapes 1 'after'
    expect "the title row is intact" row_contains escapes 0 'ESCAPES.TXT'
    expect "the alternate screen stays on" equals "$(format escapes '#{alternate_on}')" 1
    expect "the window title is not set by the file" equals "$title" "$(format idle '#{pane_title}')"
    kill -TERM "$(program_pid escapes)"
    wait_exit escapes
    terminal_given_back escapes
}

small_terminal_notice() {
    last_window=small
    launch small sample.txt
    wait_for small "Simple NOZOK ver2.01" || true
    tm resize-window -t e2e:small -x 60 -y 20
    expect "a notice replaces the screen" wait_for small "needs a terminal of 80 x 25"
    tm resize-window -t e2e:small -x 80 -y 25
    expect "the screen comes back at full size" wait_for small "Simple NOZOK ver2.01"
    expect "the text comes back" row_contains small 1 '行01'
}

view_mode_cursors() {
    last_window=modes
    launch modes sample.txt
    wait_for modes "Simple NOZOK ver2.01" || true
    keys modes v
    expect "view mode 1 numbers the cursor line" wait_row modes 0 '[    1/   61]'
    expect "the line cursor underlines the whole cursor row" \
        wait_cells modes 1 flags "$(run_of 80 U)"
    expect "the line cursor is ORed in: the text stays white" \
        equals "$(cells modes 1 colours | cut -c1-4)" 7777
    expect "the other rows stay plain" plain modes 2
    expect "view mode 1 shows no hardware cursor" equals "$(format modes '#{cursor_flag}')" 0
    keys modes v
    expect "view mode 2 marks the character under the cursor" \
        wait_cells modes 1 flags "XX$(run_of 78 U)"
    expect "the blinking cursor stands on it" \
        equals "$(format modes '#{cursor_flag} #{cursor_x},#{cursor_y}')" "1 0,1"
    keys modes Right
    expect "right moves past the full-width character" wait_cells modes 1 flags "UUX$(run_of 77 U)"
    expect "the cursor follows" equals "$(format modes '#{cursor_x},#{cursor_y}')" "2,1"
    keys modes Down
    expect "down keeps the column" wait_cells modes 2 flags "UUX$(run_of 77 U)"
    expect "the row left behind is plain again" plain modes 1
    expect "the indicator follows the cursor line" row_contains modes 0 '[    2/   61]'
    keys modes c
    expect "C hides the blinking cursor" wait_format modes '#{cursor_flag}' 0
    expect "the character cursor stays" equals "$(cells modes 2 flags)" "UUX$(run_of 77 U)"
    keys modes v
    expect "view mode 0 clears the cursor row" wait_plain modes 2
    expect "view mode 0 numbers the top line again" row_contains modes 0 '[    1/   39]'
}

character_cursor_crosses_wrapped_lines() {
    last_window=wrap
    launch wrap wrapped.txt
    wait_for wrap "Simple NOZOK ver2.01" || true
    keys wrap V
    expect "SHIFT+V goes from view mode 0 to 2" wait_cells wrap 1 flags "XX$(run_of 78 U)"
    keys wrap S-Right
    expect "SHIFT+right goes to the last character" wait_cells wrap 1 flags "$(run_of 78 U)XX"
    expect "the cursor stands on its left half" \
        equals "$(format wrap '#{cursor_x},#{cursor_y}')" "78,1"
    keys wrap Right
    expect "right goes on to the wrapped part" wait_cells wrap 2 flags "XX$(run_of 78 U)"
    expect "the first part is plain again" plain wrap 1
    expect "the cursor follows" equals "$(format wrap '#{cursor_x},#{cursor_y}')" "0,2"
    keys wrap Left
    expect "left goes back to the end of the first part" \
        wait_cells wrap 1 flags "$(run_of 78 U)XX"
    expect "the cursor follows back" equals "$(format wrap '#{cursor_x},#{cursor_y}')" "78,1"
}

marks_switch_on_and_off() {
    last_window=marks
    local c
    launch marks marks.txt
    wait_for marks "Simple NOZOK ver2.01" || true
    expect "the marks start off" row_contains marks 1 'a b     c　d'
    expect "the EOF mark starts on" row_contains marks 3 '[EOF]'
    expect "the EOF mark is cyan reverse" equals "$(cells marks 3 flags | cut -c1-5)" RRRRR
    expect "the EOF mark is cyan reverse" equals "$(cells marks 3 colours | cut -c1-5)" 66666
    expect "control characters start red" equals "$(cells marks 2 colours | cut -c1-2)" 17
    expect "a control byte shows as its picture" row_contains marks 2 '␁x'
    # One key at a time: the viewer drops keys typed ahead of it.
    keys marks S
    expect "S switches the space mark on" wait_row marks 1 'aﾛb     c　d'
    keys marks T
    expect "T switches the TAB mark on" wait_row marks 1 'aﾛb→    c　d'
    keys marks Z
    expect "Z switches the full-width space mark on" wait_row marks 1 'aﾛb→    c□ d'
    keys marks R
    expect "R switches the line-end mark on" wait_row marks 1 'aﾛb→    c□ d↓'
    c=$(cells marks 1 colours)
    expect "the marks are yellow, the text white ($c)" \
        equals "${c:0:4} ${c:8:4} ${c:12:1}" "7373 7337 3"
    expect "the line end of row 2 is marked" row_contains marks 2 '␁x↓'
    keys marks v
    expect "the line cursor underlines the marks" wait_cells marks 1 flags "$(run_of 80 U)"
    c=$(cells marks 1 colours)
    expect "and keeps their colours ($c)" equals "${c:0:4} ${c:8:4} ${c:12:1}" "7373 7337 3"
    keys marks v
    expect "view mode 2" wait_cells marks 1 flags "X$(run_of 79 U)"
    keys marks v
    expect "back to view mode 0" wait_plain marks 1
    keys marks E
    expect "E switches the EOF mark off" wait_plain marks 3
    expect "no EOF mark is left" equals "$(row marks 3)" ""
    keys marks X
    expect "X switches the control colour off" wait_cells marks 2 colours 773
    keys marks S
    expect "S switches the space mark off again" wait_row marks 1 'a b→    c□ d↓'
}

binary_file_stays_in_its_window() {
    last_window=binary
    local title
    launch binary binary.bin
    expect "a binary file loads" wait_for binary "BINARY.BIN"
    title=$(format binary '#{pane_title}')
    keys binary NPage
    expect "it pages" wait_row binary 0 '[   24/'
    keys binary End
    expect "its last page ends with the EOF mark" wait_for binary '[EOF]'
    keys binary V
    expect "view mode 2 on it" wait_format binary '#{cursor_flag}' 1
    for k in S-Right Right Up Left S-Left S T Z R X; do
        keys binary "$k"
        sleep 0.05
    done
    expect "the title row is intact" row_contains binary 0 ' A:'
    expect "the title row is intact" row_contains binary 0 'Simple NOZOK ver2.01 ['
    expect "the function-key row is intact" row_contains binary 24 'ﾌｧｲﾙ'
    expect "the function-key row is intact" row_contains binary 24 '終了'
    expect "the alternate screen stays on" equals "$(format binary '#{alternate_on}')" 1
    expect "the window title is not set by the file" \
        equals "$(format binary '#{pane_title}')" "$title"
    keys binary Escape
    expect "the quit box comes" wait_for binary '終わりますよ'
    keys binary y
    expect "the program ends" wait_exit binary
    expect "with status 0" equals "$(status_of binary)" 0
    terminal_given_back binary
}

unopenable_file_box_then_status_1() {
    last_window=missing
    local c
    launch missing missing.txt
    expect "a missing file opens the dialog" wait_row missing 0 '<ファイル名入力>'
    expect "on its name" wait_row missing 1 'MISSING.TXT'
    expect "its directory listed" wait_row missing 4 '..¥'
    poll grid_at missing 4 4
    keys missing Escape
    expect "ESC in the grid goes to the name field" in_field missing
    keys missing Enter
    expect "RETURN on it: the bad file name box" wait_row missing 12 'ファイル名が間違っています(^_^;)'
    c=$(cells missing 12 flags)
    expect "the box is reverse" equals "${c:21:38}" "$(run_of 38 R)"
    c=$(cells missing 12 colours)
    expect "the box is red with white text" equals "${c:21:1}${c:24:1}${c:58:1}" 171
    expect "the program waits for a key" equals "$(status_of missing)" ""
    keys missing x
    expect "then the dialog again" poll not_on_screen missing 'ファイル名が間違っています'
    expect "the dialog again" wait_row missing 0 '<ファイル名入力>'
    poll grid_at missing 4 4
    keys missing Escape
    in_field missing
    keys missing Escape
    expect "ESC in the name field ends the program" wait_exit missing
    expect "with status 1" equals "$(status_of missing)" 1
    terminal_given_back missing
}

# grid_at NAME ROW COLUMN: the grid's cursor cell starts at COLUMN of screen ROW.
grid_at() {
    local c
    c=$(cells "$1" "$2" flags)
    c=${c%%R*}
    [ "${#c}" = "$3" ]
}
# grid_key NAME KEY ROW COLUMN: KEY to the grid, then until its cursor is at ROW, COLUMN (the
# grid drops keys typed ahead of it).
grid_key() {
    keys "$1" "$2"
    poll grid_at "$1" "$3" "$4"
}
# in_field NAME: the name field has the keyboard.
in_field() { wait_format "$1" '#{cursor_flag} #{cursor_y}' '1 1'; }

dialog_at_start_up() {
    last_window=dialog
    start dialog "(cd dlg && exec $(printf '%q' "$NZK"))"
    expect "no file: the dialog" wait_row dialog 0 '<ファイル名入力>'
    expect "the banner on the first frame" row_contains dialog 2 'Simple NOZOK ver2.01  by MOFU-X'
    expect "on the working directory" row_contains dialog 1 'DLG¥*.*'
    expect "the grid's cursor on the first entry" poll grid_at dialog 4 4
    expect "the parent first, then the subdirectory and the files" \
        equals "$(row dialog 4 | tr -s ' ')" '│ ..¥ SUB¥ ONE.TXT TWO.TXT │'
    expect "the labels are blank" equals "$(row dialog 24 | tr -d ' ')" ""
    grid_key dialog Right 4 19
    grid_key dialog Right 4 34
    expect "right moves along the row" grid_key dialog Right 4 49
    keys dialog Enter
    expect "a picked file stands in the name field" wait_row dialog 1 'DLG¥TWO.TXT'
    in_field dialog
    keys dialog Enter
    expect "RETURN views it" wait_row dialog 1 '二番目のファイル'
    expect "the title names it" row_contains dialog 0 'DLG¥TWO.TXT'
    expect "the labels are back" row_contains dialog 24 'ﾌｧｲﾙ'
    keys dialog F1
    expect "F1 opens the dialog" wait_row dialog 0 '<ファイル名入力>'
    expect "on the directory of the file" row_contains dialog 1 'DLG¥*.*'
    poll grid_at dialog 4 4
    grid_key dialog Right 4 19
    keys dialog Enter
    expect "SUB picked" wait_row dialog 1 'DLG¥SUB¥*.*'
    in_field dialog
    keys dialog Down
    expect "down lists it" wait_row dialog 4 'THREE.TXT'
    poll grid_at dialog 4 4
    grid_key dialog Right 4 19
    keys dialog Enter
    wait_row dialog 1 'SUB¥THREE.TXT' || true
    in_field dialog
    keys dialog Enter
    expect "another file is viewed" wait_row dialog 1 '三番目'
    keys dialog F1
    wait_row dialog 0 '<ファイル名入力>' || true
    poll grid_at dialog 4 4
    keys dialog Escape
    in_field dialog
    keys dialog Escape
    expect "ESC in the dialog keeps the document" wait_row dialog 1 '三番目'
    keys dialog q
    wait_for dialog '終わりますよ' || true
    keys dialog y
    expect "the program ends" wait_exit dialog
    expect "with status 0" equals "$(status_of dialog)" 0
}

dialog_on_a_directory_and_a_pattern() {
    last_window=dirarg
    launch dirarg dlg
    expect "a directory opens the dialog on it" wait_row dirarg 1 'DLG¥*.*'
    expect "and lists it" wait_row dirarg 4 'ONE.TXT'
    last_window=patarg
    launch patarg 'dlg/t*.txt'
    expect "a pattern opens the dialog on it" wait_row patarg 1 'DLG¥T*.TXT'
    poll grid_at patarg 4 4
    expect "and lists the subdirectories and what matches" \
        equals "$(row patarg 4 | tr -s ' ')" '│ ..¥ SUB¥ TWO.TXT │'
    keys patarg Escape
    in_field patarg
    keys patarg Escape
    expect "ESC at start-up ends the program" wait_exit patarg
    expect "with status 1" equals "$(status_of patarg)" 1
    terminal_given_back patarg
}

row_contains() { row "$1" "$2" | grep -qF -- "$3"; }

# The column of TEXT in row N of window NAME, counting full-width characters as two.
column_of() {
    local line prefix
    line=$(row "$1" "$2")
    prefix=${line%%"$3"*}
    [ "$prefix" = "$line" ] && return 1
    printf '%s' "$prefix" | python3 -c 'import sys,unicodedata; print(sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in sys.stdin.read()))'
}

search_from_the_entry_box() {
    last_window=search
    local c col
    launch search search.txt
    wait_for search "Simple NOZOK ver2.01" || true
    keys search F5
    expect "the search box" wait_for search '検索文字列  ['
    # The editor drops what was typed before it took the keyboard: wait for its cursor.
    expect "the cursor stands in the field" wait_format search '#{cursor_flag} #{cursor_x},#{cursor_y}' '1 16,12'
    keys search -l '検索語'
    expect "the word typed in UTF-8 stands in the field" wait_for search '[検索語'
    keys search Enter
    expect "the first hit is on the top row" wait_row search 1 '05 ここに検索語がある'
    col=$(column_of search 1 '検索語')
    c=$(cells search 1 flags)
    expect "the hit's six cells are highlighted ($c)" equals "${c:$col:6}" RRRRRR
    expect "and nothing else" equals "$(tr -d . <<<"$c")" RRRRRR
    keys search F7
    expect "F7 finds the next hit" wait_row search 2 '20 ここに検索語がある'
    keys search F7
    expect "and the one after" wait_row search 17 '35 ここに検索語がある'
    expect "highlighted there" poll highlighted search 17
    keys search F7
    expect "after the last one: not found" wait_for search '文字列が見つかりませんでした'
    keys search x
    expect "a key closes the box" poll not_on_screen search '文字列が見つかりませんでした'
    keys search F6
    expect "F6 finds the previous hit" wait_row search 2 '20 ここに検索語がある'
    keys search Escape
    expect "the quit box" wait_for search '終わりますよ'
    keys search Escape
    expect "ESC there does not quit" poll not_on_screen search '終わりますよ'
}

jump_and_tab_width_boxes() {
    last_window=boxes
    launch boxes marks.txt
    wait_for boxes "Simple NOZOK ver2.01" || true
    keys boxes F4
    expect "the TAB width box" wait_for boxes 'ＴＡＢ幅  [8 ]'
    wait_format boxes '#{cursor_flag} #{cursor_x}' '1 44' || true
    keys boxes Delete
    keys boxes 4
    keys boxes Enter
    expect "the TAB now reaches column 4" wait_row boxes 1 'a b c　d'
    keys boxes F4
    wait_for boxes 'ＴＡＢ幅  [4 ]' || true
    wait_format boxes '#{cursor_flag} #{cursor_x}' '1 44' || true
    keys boxes 2
    keys boxes Escape
    expect "ESC leaves the TAB width" poll not_on_screen boxes 'ＴＡＢ幅'
    expect "as it was" row_contains boxes 1 'a b c　d'
    last_window=jump
    launch jump long.txt
    wait_for jump "Simple NOZOK ver2.01" || true
    keys jump F3
    expect "the jump box with 1 in its field" wait_for jump 'ジャンプ行数 [1    ]'
    wait_format jump '#{cursor_flag} #{cursor_x}' '1 44' || true
    keys jump Delete
    keys jump 3 0
    expect "typed digits stand in the field" wait_for jump 'ジャンプ行数 [30   ]'
    keys jump Enter
    expect "line 30 is on the top row" wait_row jump 1 '030行目'
    keys jump F3
    wait_for jump 'ジャンプ行数' || true
    wait_format jump '#{cursor_flag} #{cursor_x}' '1 44' || true
    keys jump a 9 Escape
    expect "ESC leaves the view" poll not_on_screen jump 'ジャンプ行数'
    expect "where it was" row_contains jump 1 '030行目'
}

# title_at_line NAME N: the title row is whole, with the indicator at line N. Past five digits
# the indicator grows to the left over the last cell of the version.
title_at_line() {
    row "$1" 0 | grep -qE "^ [A-Z]:.* Simple NOZOK ver2\.0(1 )?\[ *$2/ *[0-9]+\]\$"
}
not_format() { [ "$(format "$1" "$2")" != "$3" ]; }

# quit_now NAME: F10, then RETURN at the quit box; the program must end with status 0.
quit_now() {
    keys "$1" F10
    wait_for "$1" '終わりますよ' || return 1
    keys "$1" Enter
    wait_exit "$1" && [ "$(status_of "$1")" = 0 ]
}

odd_files_load_and_page() {
    local name file
    for file in "$NZK" oneline.txt many.txt nul.bin cr.txt; do
        name=odd$(basename "$file" | tr -cd 'a-z')
        last_window=$name
        launch "$name" "$file"
        expect "$file loads" wait_for "$name" 'Simple NOZOK ver2.01'
        if [ "$file" = cr.txt ]; then
            expect "CR-only ends stay in one line" row_contains "$name" 1 'first␍second␍third'
        fi
        # On a document of one page End and Home change nothing on the screen.
        expect "$file: End is read" press "$name" End
        expect "$file: End reaches the end" wait_for "$name" '[EOF]'
        if [ "$file" = many.txt ]; then
            expect "many.txt: all 100,001 display lines" row_contains "$name" 0 '[99979/99979]'
        fi
        expect "$file: Home is read" press "$name" Home
        expect "$file: Home goes back to line 1" poll title_at_line "$name" 1
        expect "$file: SHIFT+V is read" press "$name" V
        expect "$file: SHIFT+V shows the character cursor" \
            wait_format "$name" '#{cursor_flag} #{cursor_x},#{cursor_y}' '1 0,1'
        expect "$file: SHIFT+right is read" press "$name" S-Right
        if [ "$file" != nul.bin ]; then
            expect "$file: SHIFT+right goes to the end of the first line" \
                poll not_format "$name" '#{cursor_x},#{cursor_y}' '0,1'
        fi
        expect "$file: the title row is intact" poll title_at_line "$name" 1
        expect "$file: quit with status 0" quit_now "$name"
        terminal_given_back "$name"
    done
}

file_removed_while_viewed() {
    last_window=removed
    cp sample.txt "$WORK/gone.txt" 2>/dev/null || cp "$WORK/sample.txt" "$WORK/gone.txt"
    launch removed gone.txt
    wait_for removed 'Simple NOZOK ver2.01' || true
    rm -f "$WORK/gone.txt"
    keys removed NPage
    expect "the document stays in memory" wait_row removed 1 '行24'
    keys removed F1
    expect "the dialog lists the folder" wait_row removed 0 '<ファイル名入力>'
    poll grid_at removed 4 4
    expect "without the removed file" not_on_screen removed 'GONE.TXT'
    keys removed Escape
    in_field removed
    keys removed Escape
    expect "back to the document" wait_row removed 1 '行24'
    expect "quit" quit_now removed
}

dialog_on_a_thousand_files() {
    last_window=thousand
    launch thousand big
    expect "the dialog lists the folder" wait_row thousand 4 'F0000.TXT'
    poll grid_at thousand 4 4
    keys thousand End
    expect "SHIFT+HOME: the last page, all 1,000 files" wait_row thousand 22 'F0999.TXT'
    keys thousand Home
    expect "HOME: the first page" wait_row thousand 4 'F0000.TXT'
    keys thousand NPage
    expect "ROLL UP: the next page" wait_row thousand 4 'F0094.TXT'
    keys thousand Enter
    expect "a picked file stands in the field" wait_row thousand 1 'F0094.TXT'
    in_field thousand
    keys thousand Enter
    expect "an empty file is viewed" wait_for thousand '[EOF]'
    expect "quit" quit_now thousand
    terminal_given_back thousand
}

random_settings_file() {
    last_window=randcfg
    mkdir -p "$WORK/randbin"
    cp "$NZK" "$WORK/randbin/nzk"
    head -c 4096 /dev/urandom >"$WORK/randbin/NZK.CFG"
    start randcfg "$WORK/randbin/nzk sample.txt"
    expect "a settings file of random bytes: the viewer starts" wait_for randcfg 'Simple NOZOK ver2.01'
    expect "quit" quit_now randcfg
    terminal_given_back randcfg
}

odd_arguments() {
    last_window=longarg
    launch longarg "$(head -c 100000 /dev/zero | tr '\0' a)"
    expect "a 100 KB argument opens the dialog" wait_row longarg 0 '<ファイル名入力>'
    poll grid_at longarg 4 4
    keys longarg Escape
    in_field longarg
    keys longarg Escape
    expect "ESC ends it" wait_exit longarg
    expect "with status 1" equals "$(status_of longarg)" 1
    terminal_given_back longarg
    last_window=manyargs
    start manyargs "$(printf '%q ' "$NZK") \$(seq 1 10000) sample.txt"
    expect "10,000 arguments: the last file counts" wait_row manyargs 1 '行01'
    expect "quit" quit_now manyargs
}

resize_everywhere() {
    last_window=resize
    local what
    launch resize sample.txt
    wait_for resize 'Simple NOZOK ver2.01' || true
    for what in viewer F3 F11 F1; do
        if [ "$what" != viewer ]; then keys resize "$what"; sleep 0.3; fi
        tm resize-window -t e2e:resize -x 50 -y 15
        expect "$what: a notice in a small terminal" wait_for resize 'needs a terminal of 80 x 25'
        tm resize-window -t e2e:resize -x 80 -y 25
        expect "$what: the screen comes back" poll not_on_screen resize 'needs a terminal'
        case $what in
            viewer) expect "the document" wait_row resize 1 '行01' ;;
            F3) expect "the jump box" wait_for resize 'ジャンプ行数'
                keys resize Escape
                poll not_on_screen resize 'ジャンプ行数' ;;
            F11) expect "the help" wait_row resize 0 '<キー操作>'
                keys resize x
                poll not_on_screen resize '<キー操作>' ;;
            F1) expect "the dialog" wait_row resize 0 '<ファイル名入力>'
                poll grid_at resize 4 4; keys resize Escape; in_field resize; keys resize Escape ;;
        esac
        expect "$what: back to the document" wait_row resize 1 '行01'
    done
    expect "quit" quit_now resize
    terminal_given_back resize
}

piped_document() {
    last_window=piped_in
    start piped_in "cat twin-sjis.txt | $(printf '%q' "$NZK")"
    expect "a piped document is shown" wait_row piped_in 1 '01 その他の行　ｶﾀｶﾅ'
    expect "under its own name" row_contains piped_in 0 '<STDIN>'
    keys piped_in NPage
    expect "the keys come from the terminal" wait_row piped_in 1 '19 その他の行'
    keys piped_in F1
    expect "F1 opens the dialog" wait_row piped_in 1 '¥*.*'
    poll grid_at piped_in 4 4
    expect "on the working directory" wait_for piped_in 'DLG¥'
    keys piped_in Escape
    in_field piped_in
    keys piped_in Escape
    expect "ESC keeps the piped document" wait_row piped_in 1 '19 その他の行'
    expect "quit" quit_now piped_in
    terminal_given_back piped_in
    expect "nzk FILE | cat copies the file" cmp -s <("$NZK" "$WORK/twin-utf8.txt" | cat) \
        "$WORK/twin-utf8.txt"
    expect "cmd | nzk | cat copies the input" cmp -s <(cat "$WORK/twin-euc.txt" | "$NZK" | cat) \
        "$WORK/twin-euc.txt"
    # A new session has no controlling terminal: with the screen a terminal, nzk says so.
    last_window=no_tty
    start no_tty "setsid -w sh -c 'echo text | $(printf '%q' "$NZK") 2>no_tty.err'"
    expect "no terminal for the keys: it ends" wait_exit no_tty
    expect "with status 2" equals "$(status_of no_tty)" 2
    expect "and says why" grep -q '/dev/tty' "$WORK/no_tty.err"
    # A closed standard input brings no document: the dialog opens.
    last_window=closed_in
    start closed_in "$(printf '%q' "$NZK") <&-"
    expect "with the standard input closed the dialog opens" wait_row closed_in 0 '<ファイル名入力>'
    poll grid_at closed_in 4 4
    keys closed_in Escape
    in_field closed_in
    keys closed_in Escape
    expect "ESC ends it with status 1" wait_exit closed_in
    expect "status 1" equals "$(status_of closed_in)" 1
}

encodings_show_the_same_screen() {
    local name want
    launch twin_sjis twin-sjis.txt
    wait_for twin_sjis 'Simple NOZOK ver2.01' || true
    want=$(screen twin_sjis | tail -n +2)
    for name in utf8 euc; do
        last_window=twin_$name
        launch "twin_$name" "twin-$name.txt"
        expect "$name: the file is shown" wait_row "twin_$name" 1 '01 その他の行'
        expect "$name: the same screen as the Shift-JIS twin" equals "$(screen "twin_$name" | tail -n +2)" "$want"
    done
    last_window=twin_forced
    launch twin_forced --encoding=sjis twin-utf8.txt
    wait_for twin_forced 'Simple NOZOK ver2.01' || true
    expect "--encoding=sjis shows the UTF-8 bytes as they are" not_on_screen twin_forced 'その他の行'
    last_window=twin_env
    start twin_env "NZK_ENCODING=bogus $(printf '%q' "$NZK") twin-utf8.txt 2>twin_env.err"
    expect "an unknown encoding ends with status 2" wait_exit twin_env
    expect "with status 2" equals "$(status_of twin_env)" 2
    expect "and says why" grep -q 'unknown encoding' "$WORK/twin_env.err"
}

lines_switch_25_20() {
    last_window=lines
    launch lines long.txt
    wait_for lines "Simple NOZOK ver2.01" || true
    expect "25 lines: 401 display lines, 23 a page" row_contains lines 0 '[    1/  379]'
    keys lines F2
    expect "20 lines: the indicator counts 18-row pages" wait_row lines 0 '[    1/  384]'
    expect "the window ends on row 18" row_contains lines 18 '018行目'
    expect "the labels move to row 19" row_contains lines 19 'ﾌｧｲﾙ'
    expect "nothing below the 20 rows" equals "$(row lines 20)$(row lines 23)" ""
    keys lines NPage
    expect "a page is 18 rows" wait_row lines 1 '019行目'
    keys lines F2
    expect "back to 25 lines" wait_row lines 0 '[   19/  379]'
    expect "the window ends on row 23 again" row_contains lines 23 '041行目'
    expect "the labels on row 24" row_contains lines 24 'ﾌｧｲﾙ'
}

help_screen() {
    last_window=help
    launch help sample.txt
    wait_for help "Simple NOZOK ver2.01" || true
    keys help F11
    expect "F11 shows the help" wait_row help 0 '<キー操作>'
    expect "the first key row" row_contains help 1 '↑ /↓  : 上下スクロールまたは行カーソル上下移動'
    expect "the quit row" row_contains help 22 "f10,ESC,'Q' : 終了（ＭＳ－ＤＯＳへ）"
    expect "the labels are blank" equals "$(row help 24 | tr -d ' ')" ""
    keys help x
    expect "any key leaves it" wait_row help 1 '行01'
    expect "the labels are back" row_contains help 24 'ﾌｧｲﾙ'
    keys help F2
    wait_row help 19 'ﾌｧｲﾙ' || true
    keys help F11
    expect "the help takes 25 lines in the 20-line mode" wait_row help 23 '╰'
    keys help Escape
    expect "and gives the 20 lines back" wait_row help 19 'ﾌｧｲﾙ'
    expect "ESC at the help does not quit" row_contains help 0 'Simple NOZOK ver2.01'
}

box_gone() { ! screen "$1" | grep -qF 'ジャンプ行数'; }
highlighted() { cells "$1" "$2" flags | grep -q R; }
not_on_screen() { ! screen "$1" | grep -qF -- "$2"; }
bell_of() { format "$1" '#{window_bell_flag}'; }
clear_bell() { tm select-window -t "e2e:$1"; tm select-window -t e2e:idle; }

click_switch() {
    last_window=click
    launch click sample.txt
    wait_for click "Simple NOZOK ver2.01" || true
    clear_bell click
    keys click F3
    expect "the jump box" wait_for click 'ジャンプ行数 [1    ]'
    expect "its prompt beeps while the click is on" wait_format click '#{window_bell_flag}' 1
    keys click Escape
    expect "ESC leaves the box" poll box_gone click
    expect "P is read" press click p
    clear_bell click
    keys click F3
    expect "the jump box again" wait_for click 'ジャンプ行数 [1    ]'
    sleep 0.3
    expect "no beep once P has switched the click off" equals "$(bell_of click)" 0
    keys click Escape
    expect "the box is gone" poll box_gone click
}

settings_file_beside_the_binary() {
    last_window=cfg
    local c
    mkdir -p "$WORK/cfgbin"
    cp "$NZK" "$WORK/cfgbin/nzk"
    printf '%s\r\n' '; a window of 20 rows, a red title bar, the space mark on' \
        '#C01=2R' '#P04=20' '#I03=ON' '#I07 = ON' >"$WORK/cfgbin/NZK.CFG"
    start cfg "$WORK/cfgbin/nzk sample.txt"
    expect "the file is shown" wait_for cfg "Simple NOZOK ver2.01"
    c=$(cells cfg 0 colours)
    expect "the title bar is red ($c)" equals "${c:40:1}" 1
    expect "the space mark is on" row_contains cfg 1 '行01ﾛ日本語'
    expect "the window ends on row 20" row_contains cfg 20 '行20'
    expect "rows below it stay empty" equals "$(row cfg 21)" ""
    expect "the EOF mark is on as the file says" row_contains cfg 0 '[    1/   42]'
    keys cfg End
    expect "the EOF mark at the end" wait_for cfg '[EOF]'
}

DEEP=deep/aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/ffffffff

deep_folder_on_a_drive_of_its_own() {
    last_window=deep
    launch deep "$DEEP/notes.txt"
    expect "a file six folders down opens" wait_row deep 1 '深い所のメモ'
    expect "the title names it on drive B:" row_contains deep 0 ' B:¥NOTES.TXT '
    keys deep F1
    expect "F1 lists the root of B:" wait_row deep 1 'B:¥*.*'
    poll grid_at deep 4 4
    expect "the folder's files, and no parent" \
        equals "$(row deep 4 | tr -s ' ')" '│ NOTES.TXT OTHER.TXT │'
    grid_key deep Right 4 19
    keys deep Enter
    expect "a picked file stands in the field" wait_row deep 1 'B:¥OTHER.TXT'
    in_field deep
    keys deep Enter
    expect "and opens" wait_row deep 1 '隣のファイル'
    last_window=deepin
    start deepin "(cd $DEEP && exec $(printf '%q' "$NZK") notes.txt)"
    expect "from inside the folder too" wait_row deepin 1 '深い所のメモ'
    expect "as B:" row_contains deepin 0 ' B:¥NOTES.TXT '
}

settings_beside_a_deeply_installed_binary() {
    last_window=deepcfg
    local bin=$WORK/longbin c
    for _ in $(seq 60); do bin+=/installed; done
    mkdir -p "$bin"
    cp "$NZK" "$bin/nzk"
    printf '%s\r\n' '#C01=2R' '#I03=ON' >"$bin/NZK.CFG"
    start deepcfg "$(printf '%q' "$bin/nzk") sample.txt"
    expect "the file is shown" wait_for deepcfg "Simple NOZOK ver2.01"
    c=$(cells deepcfg 0 colours)
    expect "the title bar is red: NZK.CFG was read (${#bin} bytes of path)" equals "${c:40:1}" 1
    expect "the space mark is on" row_contains deepcfg 1 '行01ﾛ日本語'
}

# The build directory of the binary under test: the nearest folder above it that CMake
# configured.
build_dir_of() {
    local dir
    dir=$(dirname "$1")
    while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
    [ -f "$dir/CMakeCache.txt" ] && printf '%s\n' "$dir"
}

installed_binary_reads_its_settings() {
    last_window=inst
    local build prefix=$WORK/prefix c
    build=$(build_dir_of "$NZK")
    expect "$NZK lies in a CMake build directory" test -n "$build"
    [ -n "$build" ] || return
    expect "cmake --install into a prefix of its own" \
        cmake --install "$build" --prefix "$prefix" >"$WORK/install.log" 2>&1
    expect "the binary in bin/" test -x "$prefix/bin/nzk"
    expect "the manual page in share/man/man1/" test -s "$prefix/share/man/man1/nzk.1"
    expect "the example settings in share/doc/nzk/" \
        cmp -s "$prefix/share/doc/nzk/NZK.CFG" "$HERE/../../samples/NZK.CFG"
    printf '%s\r\n' '; a red title bar, the space mark on' '#C01=2R' '#I03=ON' \
        >"$prefix/bin/NZK.CFG"
    start inst "$(printf '%q' "$prefix/bin/nzk") sample.txt"
    expect "the installed binary shows the file" wait_for inst "Simple NOZOK ver2.01"
    c=$(cells inst 0 colours)
    expect "the title bar is red: the NZK.CFG beside it was read ($c)" equals "${c:40:1}" 1
    expect "the space mark is on" row_contains inst 1 '行01ﾛ日本語'
}

links_resolve_as_the_kernel_does() {
    last_window=link
    launch link lnk/../phys.txt
    expect "the phys.txt beside the link's target, as cat opens it" wait_row link 1 'リンク先の隣'
    expect "named by its real folder" row_contains link 0 'REAL¥PHYS.TXT'
}

removed_working_directory() {
    last_window=gone
    start gone "(mkdir gone && cd gone && rmdir ../gone && exec $(printf '%q' "$NZK") sample.txt) 2>gone.err"
    expect "the program ends" wait_exit gone
    expect "with status 2" equals "$(status_of gone)" 2
    expect "saying why" grep -q 'sample.txt: the working directory has been removed' "$WORK/gone.err"
    expect "the terminal was never taken" equals "$(format gone '#{alternate_on}')" 0
}

for t in help_and_version not_a_terminal title_and_first_page keys_reach_the_viewer \
    shift_scrolls_fast_and_stops quit_gives_the_terminal_back signals_give_the_terminal_back signal_during_a_load \
    esc_stops_a_waiting_load ctrl_c_stops_a_long_load keys_typed_before_a_load_do_not_stop_it \
    escape_sequences_stay_in_the_file small_terminal_notice view_mode_cursors \
    character_cursor_crosses_wrapped_lines marks_switch_on_and_off binary_file_stays_in_its_window \
    unopenable_file_box_then_status_1 lines_switch_25_20 help_screen click_switch \
    settings_file_beside_the_binary search_from_the_entry_box jump_and_tab_width_boxes \
    dialog_at_start_up dialog_on_a_directory_and_a_pattern odd_files_load_and_page \
    file_removed_while_viewed dialog_on_a_thousand_files random_settings_file odd_arguments \
    resize_everywhere deep_folder_on_a_drive_of_its_own \
    settings_beside_a_deeply_installed_binary installed_binary_reads_its_settings \
    links_resolve_as_the_kernel_does removed_working_directory piped_document \
    encodings_show_the_same_screen; do
    run_test "$t"
done

# Further tests live in files of their own, one a topic: each defines its test functions with
# the helpers above and names them in `tests`, in the order they run.
for topic in "$HERE"/cases/*.sh; do
    [ -e "$topic" ] || continue
    tests=()
    # shellcheck source=/dev/null
    . "$topic"
    for t in "${tests[@]}"; do
        run_test "$t"
    done
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

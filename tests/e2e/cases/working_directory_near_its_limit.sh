# A working directory whose own path is within PATH_MAX, but not with a name joined to it.

# A file there is either shown or refused with the clear message; never an empty dialog.
a_name_in_a_working_directory_just_short_of_path_max() {
    last_window=nearmax
    # The working directory takes 4090 of the 4096 bytes: "/g.txt" no longer fits after it.
    printf '%s\n' 'import os, shutil, sys' \
        'os.mkdir("nearmax"); os.chdir("nearmax")' \
        'while len(os.getcwd()) < 4090 - 201:' \
        '    os.mkdir("e" * 200); os.chdir("e" * 200)' \
        'last = "f" * (4090 - len(os.getcwd()) - 1)' \
        'os.mkdir(last); os.chdir(last)' \
        'assert len(os.getcwd()) == 4090' \
        'shutil.copy(sys.argv[2], "g.txt")' \
        'os.execv(sys.argv[1], [sys.argv[1], "g.txt"])' >"$WORK/nearmax.py"
    start nearmax "python3 nearmax.py $(printf '%q ' "$NZK" "$WORK/sample.txt") 2>nearmax.err"
    shown_or_refused() {
        row nearmax 1 | grep -qF '行01' ||
            { [ "$(status_of nearmax)" = 2 ] && grep -q 'g.txt: ' "$WORK/nearmax.err"; }
    }
    expect "g.txt is shown, or refused with a message" poll shown_or_refused
    expect "no file dialog instead" equals "$(screen nearmax | grep -c 'ファイル名入力')" 0
}

tests=(a_name_in_a_working_directory_just_short_of_path_max)

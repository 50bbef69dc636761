# Where the settings come from, and the Debian package.

# title_colour NAME: the foreground colour tmux shows in the title bar (reverse video).
title_colour() { local c; c=$(cells "$1" 0 colours); printf '%s\n' "${c:40:1}"; }
# text_colour NAME: the colour of the first character of the window's first row.
text_colour() { local c; c=$(cells "$1" 1 colours); printf '%s\n' "${c:0:1}"; }
# settings_file PATH COLOUR: a settings file that gives the title bar (reverse) and the text
# that colour.
settings_file() {
    mkdir -p "$(dirname "$1")"
    printf '%s\r\n' "#C01=${2}R" "#C04=${2}" '#I07=ON' >"$1"
}
# etc_overlay: a shell line that shows $WORK/etc over /etc in a mount namespace of its own,
# so the test may put /etc/nzk/NZK.CFG there without touching the machine's /etc.
etc_overlay() {
    printf 'mkdir -p %s/etc-upper %s/etc-work && mount -t overlay overlay -o lowerdir=/etc,upperdir=%s/etc-upper,workdir=%s/etc-work /etc' \
        "$WORK" "$WORK" "$WORK" "$WORK"
}

settings_come_from_the_first_place_that_has_them() {
    local bin=$WORK/settings-bin home=$WORK/settings-home xdg=$WORK/settings-xdg own=$WORK/own.cfg
    local nzk c run
    mkdir -p "$bin" "$home"
    cp "$NZK" "$bin/nzk"
    nzk=$(printf '%q' "$bin/nzk")
    settings_file "$own" 4                      # green: $NZK_CONFIG
    settings_file "$xdg/nzk/NZK.CFG" 2          # red: $XDG_CONFIG_HOME
    settings_file "$home/.config/nzk/NZK.CFG" 3 # magenta: ~/.config when the variable is unset
    settings_file "$bin/NZK.CFG" 1              # blue: beside the binary
    settings_file "$WORK/NZK.CFG" 6             # yellow: the working directory, never read
    # PC-98 colours in ANSI numbers: 1 blue is 4, 2 red is 1, 3 magenta is 5, 4 green is 2.
    for run in "NZK_CONFIG=$own XDG_CONFIG_HOME=$xdg HOME=$home:2" \
        "NZK_CONFIG=$WORK/missing.cfg XDG_CONFIG_HOME=$xdg HOME=$home:1" \
        "NZK_CONFIG=$WORK XDG_CONFIG_HOME= HOME=$home:5" \
        "XDG_CONFIG_HOME=$WORK/none HOME=$home:4"; do
        last_window=place
        start place "env ${run%:*} $nzk sample.txt"
        expect "${run%:*}: the document" wait_for place "Simple NOZOK ver2.01"
        c=$(title_colour place)
        expect "${run%:*}: the title bar in colour ${run##*:} ($c)" equals "$c" "${run##*:}"
        tm kill-window -t e2e:place
    done
    expect "--settings-path names the file" equals \
        "$(NZK_CONFIG= XDG_CONFIG_HOME="$xdg" "$bin/nzk" --settings-path)" "$xdg/nzk/NZK.CFG"

    # Last, /etc/nzk/NZK.CFG; before it, nothing from the working directory.
    rm "$bin/NZK.CFG"
    if ! unshare -m true 2>/dev/null; then
        echo "       (no mount namespace here: /etc/nzk is not tried)"
        return
    fi
    last_window=etc
    start etc "exec unshare -m sh -c '$(etc_overlay) && mkdir -p /etc/nzk && printf \"#C01=4R\\r\\n\" >/etc/nzk/NZK.CFG && exec env XDG_CONFIG_HOME=$WORK/none $nzk sample.txt'"
    expect "/etc/nzk: the document" wait_for etc "Simple NOZOK ver2.01"
    c=$(title_colour etc)
    expect "/etc/nzk/NZK.CFG is read last: a green title bar ($c)" equals "$c" 2
    tm kill-window -t e2e:etc
    last_window=cwd
    start cwd "exec unshare -m sh -c '$(etc_overlay) && rm -rf /etc/nzk && exec env XDG_CONFIG_HOME=$WORK/none $nzk sample.txt'"
    expect "no file anywhere: the document" wait_for cwd "Simple NOZOK ver2.01"
    c=$(title_colour cwd)
    expect "the NZK.CFG of the working directory is never read: the built-in cyan ($c)" equals "$c" 6
}

the_debian_package_installs_and_runs() {
    local build pkg=$WORK/pkg root=$WORK/root deb c
    build=$(build_dir_of "$NZK")
    [ -n "$build" ] || { expect "$NZK lies in a CMake build directory" false; return; }
    expect "cpack -G DEB makes the package" \
        cpack -G DEB -B "$pkg" --config "$build/CPackConfig.cmake" >"$WORK/cpack.log" 2>&1
    deb=$(ls "$pkg"/nzk_*_*.deb 2>/dev/null | head -1)
    expect "named nzk_<version>_<arch>.deb" test -f "$deb"
    [ -f "$deb" ] || return
    expect "lintian finds no error" lintian --fail-on error "$deb" >"$WORK/lintian.log" 2>&1
    dpkg -x "$deb" "$root"
    expect "the binary, stripped" sh -c "file '$root/usr/bin/nzk' | grep -q ', stripped'"
    expect "the manual page, compressed" test -s "$root/usr/share/man/man1/nzk.1.gz"
    expect "the copyright" grep -q 'License: Expat' "$root/usr/share/doc/nzk/copyright"
    expect "the settings of /etc/nzk: the built-in ones" \
        cmp -s "$root/etc/nzk/NZK.CFG" "$HERE/../../samples/NZK.CFG"
    expect "a conffile" sh -c "dpkg-deb -I '$deb' conffiles | grep -qx /etc/nzk/NZK.CFG"
    expect "its dependencies are computed" sh -c "dpkg-deb -f '$deb' Depends | grep -q libtinfo"
    settings_file "$WORK/pkg-xdg/nzk/NZK.CFG" 2
    last_window=deb
    start deb "env XDG_CONFIG_HOME=$WORK/pkg-xdg $(printf '%q' "$root/usr/bin/nzk") $(printf '%q' "$root/usr/share/doc/nzk/samples/tutorial.txt")"
    expect "the installed binary shows a sample" wait_for deb "TUTORIAL.TXT"
    c=$(text_colour deb)
    expect "with the colour of ~/.config/nzk/NZK.CFG ($c)" equals "$c" 1
}

tests=(settings_come_from_the_first_place_that_has_them the_debian_package_installs_and_runs)

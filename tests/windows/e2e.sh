#!/usr/bin/env bash
# The Windows program from the outside, under Wine: its texts and exit statuses through
# pipes, -K, an output replaced whole, the same-file refusal and a damaged program file;
# the progress screen, the pages and the keys, and Ctrl-C in an 80x25 tmux pane.
#   e2e.sh CASE
# Environment: TABULOSE_EXE, TABULOSE_WINE, WINEPREFIX and the contact lines,
# TABULOSE_AUTHOR_NAME, _STREET, _CITY and _PHONE.
set -uo pipefail
case=$1
work=$(mktemp -d)
socket=""
close_pane() {
    [ -z "$socket" ] || tmux -L "$socket" kill-server 2>/dev/null
    socket=""
    rm -f pane.status
}
cleanup() {
    close_pane
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
export WINEDEBUG=-all

fail() {
    echo "FAIL ($case): $*"
    exit 1
}
same() { # file expected-file what
    cmp -s "$1" "$2" || { echo "--- got"; cat -A "$1"; echo "--- expected"; cat -A "$2"; fail "$3"; }
}
tabulose() { "$TABULOSE_WINE" "$TABULOSE_EXE" "$@"; }

questions=$'Questions or suggestions regarding Tabulose should be directed\nto the author\n'
header() { printf '\nTabulose Version 5.0 - Space to Tab Converter\nPLEASE WAIT........\n\n'; }
contact() {
    printf '\n%s%s\n%s\n%s\n\n%s\n\n' "$questions" "$TABULOSE_AUTHOR_NAME" \
        "$TABULOSE_AUTHOR_STREET" "$TABULOSE_AUTHOR_CITY" "$TABULOSE_AUTHOR_PHONE"
}
error_exit() { header; printf '%s%s%s\n' "$1" "$questions" "$TABULOSE_AUTHOR_NAME"; contact; }

# Runs the program with standard output and standard error in files; the status in $status.
run() {
    tabulose "$@" </dev/null >out.log 2>err.log
    status=$?
}
expect() { # status, expected standard output (a function and its argument), standard error
    [ "$status" = "$1" ] || fail "status $status, expected $1"
    $2 "${3:-}" >expected.log
    same out.log expected.log "standard output"
    printf '%s' "${4:-}" >expected.err
    same err.log expected.err "standard error"
}

# A pane of 80x25 running the command; the status goes to pane.status.
pane() {
    socket=tabulose-windows-$$-$RANDOM
    printf 'set -g status off\nset -g default-size 80x25\n' >tmux.conf
    tmux -u -L "$socket" -f tmux.conf new-session -d -x 80 -y 25 -c "$work" \
        "export WINEDEBUG=-all WINEPREFIX='$WINEPREFIX'; $1; echo \$? >pane.status; exec cat >/dev/null"
}
screen() { tmux -u -L "$socket" capture-pane -p "$@"; }
wait_for() { # text
    for _ in $(seq 200); do
        screen | grep -qF "$1" && return 0
        sleep 0.1
    done
    screen
    fail "no \"$1\" on the screen"
}
wait_end() {
    for _ in $(seq 300); do
        [ -s pane.status ] && return 0
        sleep 0.1
    done
    fail "the program did not end"
}
cursor_visible() { [ "$(tmux -L "$socket" display-message -p '#{cursor_flag}')" = 1 ]; }
program="'$TABULOSE_WINE' '$TABULOSE_EXE'"

case $case in
converts)
    # Every byte value, runs of every length up to 9 spaces, as binary on both sides.
    for value in $(seq 0 255); do
        printf "%$((value % 10))s\\$(printf '%03o' "$value")" ""
    done >in.txt
    run -S -I in.txt -O out.txt
    sed 's/    /\t/g' in.txt >expected.txt
    same out.txt expected.txt "the converted file"
    tabs_in=$(tr -cd '\t' <in.txt | wc -c)
    tabs_out=$(tr -cd '\t' <out.txt | wc -c)
    stealth() {
        header
        printf '\nElapsed Time Tabulose         --->  0 Minute(s) and 0 Second(s)\n'
        printf 'Number of byte(s) change          %s\n' "$((3 * (tabs_out - tabs_in)))"
        contact
    }
    expect 0 stealth
    ;;
errors)
    printf 'x    y\n' >in.txt
    run -S
    expect 1 error_exit $'You Did not enter a input file name\n\n' $'tabulose: no input file name (-I)\n'
    run -S -I in.txt
    expect 1 error_exit $'You Did not enter a output file name\n\n' $'tabulose: no output file name (-O)\n'
    run -S -I nope.txt -O out.txt
    expect 1 error_exit $' Failed to open input file nope.txt.\n' \
        $'tabulose: nope.txt: No such file or directory\n'
    run -S -I in.txt -O in.txt
    expect 1 error_exit $' Output file in.txt is the input file.\n' \
        $'tabulose: in.txt: the output is the input file\n'
    run -S -I "$(printf 'n%.0s' $(seq 256))" -O out.txt
    expect 1 error_exit $' The name after -I is longer than 255 characters.\n' \
        $'tabulose: the name after -I is longer than 255 characters\n'
    [ "$(cat in.txt)" = "x    y" ] || fail "the input changed"
    [ ! -e out.txt ] || fail "an output was made"
    pages() {
        printf '\nTabulose Version 5.0 - Space to Tab Converter\nDATE LAST REVISED: Mar 22 1994 \n'
        printf 'Example usage: Tabulose [options ].\n'
        printf '  -I <input file name>   To tell the utility the input file name.\n'
        printf '  -O <output file name>  To tell the utility the output file name.\n'
        printf '  -K                     To delete input file on exit.\n'
        printf '  -T                     To beep on exit.\n'
        printf '  -S                     To turn Fast & Stealth Mode on.\n'
        printf '  -D <number of spaces>  To change the number of spaces to tab on.\n'
        printf 'Press any key to continue:\n\n\n'
        printf 'Introduction  \n'
        printf '        As time goes by, more and more Mainframe Systems are being down\n'
        printf "sized to run on PC's. One of the biggest setbacks are file with Tabs & Spaces.\n"
        printf 'You may want to change X amount of spaces to a tab to save space.\n'
        printf 'Tabulose will convert X amount of spaces to a tab and put\n'
        printf 'them on a new output file. files must be ASCII files.\n\n'
        printf 'Press any key to continue:\n\n\n'
        contact
    }
    run
    expect 0 pages
    ;;
keeps)
    printf 'x    y\n' >in.txt
    run -K -S -I in.txt -O out.txt
    [ "$status" = 0 ] || fail "status $status"
    [ ! -e in.txt ] || fail "-K kept the input after a complete copy"
    [ "$(cat out.txt)" = "$(printf 'x\ty')" ] || fail "the copy"
    # Names beyond the ANSI code page reach the system as they were typed.
    printf 'x    y\n' >'ünï日本.txt'
    run -K -S -I 'ünï日本.txt' -O 'out€.txt'
    [ "$status" = 0 ] || fail "status $status with a Unicode name"
    [ ! -e 'ünï日本.txt' ] || fail "-K kept the input with a Unicode name"
    [ "$(cat 'out€.txt')" = "$(printf 'x\ty')" ] || fail "the copy with a Unicode name"
    printf 'x    y\n' >in.txt
    run -K -S -I in.txt -O NUL
    [ "$status" = 1 ] || fail "status $status with NUL as the output"
    printf 'tabulose: in.txt: not deleted: the output is not a regular file\n' >expected.err
    same err.log expected.err "standard error"
    [ "$(cat in.txt)" = "x    y" ] || fail "the input is gone, with no copy"
    ;;
damaged)
    printf 'x    y\n' >in.txt
    cp "$TABULOSE_EXE" tabulose.exe
    size=$(stat -c %s tabulose.exe)
    printf '\x55' | dd of=tabulose.exe bs=1 seek=$((size / 2)) conv=notrunc 2>/dev/null
    "$TABULOSE_WINE" ./tabulose.exe -S -I in.txt -O out.txt </dev/null >out.log 2>err.log
    status=$?
    [ "$status" = 1 ] || fail "status $status"
    printf 'tabulose: program file is damaged or has been modified\n' >expected.err
    same err.log expected.err "standard error"
    [ ! -e out.txt ] || fail "a damaged program touched a file"
    ;;
screen)
    head -c 300000 "$TABULOSE_SAMPLE" >in.txt
    pane "$program -I in.txt -O out.txt"
    wait_end
    [ "$(cat pane.status)" = 0 ] || fail "status $(cat pane.status)"
    # The screen a finished run leaves, cell for cell: the box scrolled up by the
    # summary and the contact block below it.
    tabs_in=$(tr -cd '\t' <in.txt | wc -c)
    tabs_out=$(tr -cd '\t' <out.txt | wc -c)
    {
        printf '%13s╔═════%s╗\n' "" "$(printf '╤════%.0s' $(seq 9))"
        printf '%13s║%s║\n' "" "$(printf '█%.0s' $(seq 50))"
        printf '%13s╠═════%s╣\n' "" "$(printf '╧════%.0s' $(seq 9))"
        printf '%13s║%-50s║\n' "" "Elapsed Time     0 Min  0 Sec"
        printf '%13s╠%s╣\n' "" "$(printf '═%.0s' $(seq 50))"
        printf '%13s║%-50s║\n' "" "Estimated Time   0 Min  0 Sec"
        printf '%13s╠%s╣\n' "" "$(printf '═%.0s' $(seq 50))"
        for _ in 1 2 3; do printf '%13s║%50s║\n' "" ""; done
        printf '%13s╚%s╝\n' "" "$(printf '═%.0s' $(seq 50))"
        printf '\n\n\nNumber of byte(s) change          %s\n' "$((3 * (tabs_out - tabs_in)))"
        contact
        echo # the 25th row
    } >expected.txt
    screen >rows.txt
    same rows.txt expected.txt "the finished screen"
    # The bar, and only the bar, in yellow.
    yellow=$(screen -e | grep -o $'\e\\[93m[^\e]*' | sed $'s/\e\\[93m//' | tr -d '\n' | grep -o '█' | wc -l)
    [ "$yellow" = 50 ] || { screen -e | cat -v; fail "$yellow yellow cells"; }
    cursor_visible || fail "the cursor is hidden after the run"
    sed 's/    /\t/g' in.txt | cmp -s - out.txt || fail "the converted file"
    ;;
keys)
    # An arrow key (224 and a code) and a function key (0 and a code) each end both
    # waits; Ctrl-C is a key.
    for key in Down F1; do
        close_pane
        pane "$program"
        wait_for "Press any key to continue:"
        cursor_visible && fail "the cursor shows during the pages"
        tmux -L "$socket" send-keys $key
        wait_end
        [ "$(cat pane.status)" = 0 ] || fail "status $(cat pane.status) after $key"
        wait_for "them on a new output file. files must be ASCII files."
        wait_for "$TABULOSE_AUTHOR_PHONE"
        cursor_visible || fail "the cursor is hidden after the pages"
    done
    close_pane
    pane "$program"
    wait_for "Press any key to continue:"
    tmux -L "$socket" send-keys C-c
    wait_for "Introduction"
    sleep 0.3
    [ -s pane.status ] && fail "Ctrl-C ended the pages"
    tmux -L "$socket" send-keys x
    wait_end
    [ "$(cat pane.status)" = 0 ] || fail "status $(cat pane.status)"
    ;;
interrupted)
    # A run held open by reading the console, ended by Ctrl-C: the console as it was,
    # the copy aside gone, nothing under the output's name; an existing output as it was.
    for existing in no yes; do
        close_pane
        rm -f out.txt
        [ "$existing" = no ] || printf old >out.txt
        pane "$program -I 'CONIN\$' -O out.txt"
        wait_for "╚═══"
        ls -A | grep -q '^[.]tabulose-' || fail "no copy is written aside"
        [ "$existing" = yes ] || [ ! -e out.txt ] || fail "the output has its name before it is complete"
        cursor_visible && fail "the cursor shows during the run"
        tmux -L "$socket" send-keys C-c
        wait_end
        [ "$(cat pane.status)" != 0 ] || fail "status 0 after Ctrl-C"
        ! ls -A | grep -q '^[.]tabulose-' || fail "the copy aside is left"
        if [ "$existing" = yes ]; then
            [ "$(cat out.txt)" = old ] || fail "the existing output changed"
            wait_for "tabulose: out.txt: not written, left as it was"
        else
            [ ! -e out.txt ] || fail "the unfinished output is left"
            wait_for "tabulose: out.txt: not written"
        fi
        cursor_visible || fail "the cursor is hidden after Ctrl-C"
    done
    ;;
replaces)
    # An existing output is replaced whole, keeping its attributes (hidden, here); a new
    # one is not hidden like the copy it was; -K deletes the input only after.
    printf 'x    y\n' >in.txt
    printf old >out.txt
    "$TABULOSE_WINE" attrib +h out.txt
    run -K -S -I in.txt -O out.txt
    [ "$status" = 0 ] || fail "status $status"
    [ "$(cat out.txt)" = "$(printf 'x\ty')" ] || fail "the replaced output"
    [ ! -e in.txt ] || fail "-K kept the input"
    "$TABULOSE_WINE" attrib out.txt | grep -q '^A *H ' || fail "the output's attributes are lost"
    printf 'x    y\n' >in.txt
    run -S -I in.txt -O new.txt
    [ "$status" = 0 ] || fail "status $status"
    "$TABULOSE_WINE" attrib new.txt | grep -q '^A  *[A-Z]:' || fail "a new output is hidden"
    ! ls -A | grep -q '^[.]tabulose-' || fail "a copy aside is left"
    ;;
*)
    fail "no such case"
    ;;
esac
echo "ok ($case)"

#!/usr/bin/env bash
# The Windows program from the outside, under Wine: its texts and exit statuses through
# pipes, -K, an output replaced whole, the same-file refusal and a damaged program file;
# the progress screen, the pages and the keys, Ctrl-C, and the console given back as
# found, in an 80x25 tmux pane.
#   e2e.sh CASE
# Environment: TABULOSE_EXE, TABULOSE_WINE, CONSOLE_STATE_EXE, WINEPREFIX and the
# contact lines, TABULOSE_AUTHOR_NAME, _STREET, _CITY and _PHONE.
set -uo pipefail
. "$(dirname "$0")/helpers.sh"
case=$1
work=$(mktemp -d)
socket=""
close_pane() {
    [ -z "$socket" ] || tmux -L "$socket" kill-server 2>/dev/null
    socket=""
    rm -f pane.status collecting left.txt
}
cleanup() {
    close_pane
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
export WINEDEBUG=-all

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
    # Characters counted as Windows counts them, in UTF-16 units: 105 of them in 305
    # bytes, and 255 in 765, are names to take; 256 are too many.
    part=$(printf '日%.0s' $(seq 50))
    mkdir -p "$part/$part" && printf 'x    y\n' >"$part/$part/abc"
    run -S -I "$part\\$part\\abc" -O wide.txt
    [ "$status" = 0 ] && [ "$(cat wide.txt)" = "$(printf 'x\ty')" ] || fail "105 characters in 305 bytes: $(cat err.log)"
    part=$(printf '語%.0s' $(seq 80))
    run -S -I in.txt -O "$part\\$part\\$part\\$(printf '語%.0s' $(seq 12))"
    [ "$status" = 1 ] && grep -qF ': No such file or directory' err.log || fail "255 characters: $(cat err.log)"
    run -S -I "$(printf '日%.0s' $(seq 256))" -O out.txt
    expect 1 error_exit $' The name after -I is longer than 255 characters.\n' \
        $'tabulose: the name after -I is longer than 255 characters\n'
    # Without a console the pages do not wait, and standard input is never read.
    run
    expect 0 pages
    printf 'first.py\nsecond.py\n' | { tabulose >/dev/null 2>&1; cat; } >piped.txt
    printf 'first.py\nsecond.py\n' >expected.txt
    same piped.txt expected.txt "the pipe on standard input"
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
    # A read-only input is kept, as Windows keeps a read-only file from deletion; the
    # copy is whole.
    "$TABULOSE_WINE" attrib +r in.txt
    run -K -S -I in.txt -O ro.txt
    [ "$status" = 1 ] || fail "status $status with a read-only input"
    printf 'tabulose: in.txt: not deleted: Permission denied\n' >expected.err
    same err.log expected.err "standard error"
    [ "$(cat in.txt)" = "x    y" ] && [ "$(cat ro.txt)" = "$(printf 'x\ty')" ] ||
        fail "the read-only input or its copy"
    ;;
damaged)
    printf 'x    y\n' >in.txt
    cp "$TABULOSE_EXE" tabulose.exe
    # A byte of the introduction page's text: changed data, not code that could
    # crash the program before it checks itself.
    at=$(grep -abo 'As time goes by' tabulose.exe | head -n 1 | cut -d: -f1)
    [ -n "$at" ] || fail "no text to change in tabulose.exe"
    printf 'a' | dd of=tabulose.exe bs=1 seek="$at" conv=notrunc 2>/dev/null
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
        box "$(printf '█%.0s' $(seq 50))" "Estimated Time   0 Min  0 Sec"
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
        nothing_left
        wait_for "them on a new output file. files must be ASCII files."
        wait_for "$TABULOSE_AUTHOR_PHONE"
        cursor_visible || fail "the cursor is hidden after the pages"
    done
    close_pane
    pane "$program"
    wait_for "Press any key to continue:"
    tmux -L "$socket" send-keys C-c
    wait_for "Introduction"
    [ -e collecting ] && fail "Ctrl-C ended the pages"
    # The second page takes the next key: had Ctrl-C ended both waits, it would be left.
    tmux -L "$socket" send-keys x
    wait_end
    [ "$(cat pane.status)" = 0 ] || fail "status $(cat pane.status)"
    nothing_left
    ;;
console)
    # The numbered cases of the console, a row each: every end gives the code page and
    # the whole attribute back (9, 10); Ctrl-C does not write into what is being drawn
    # (11); names beyond ASCII reach the console as they were typed (12); Alt with a key
    # gives two codes (13). Each runs in a console set to code page 850 and a bright
    # white background; console_state reads the console back after the program.
    printf 'x    y\n' >in.txt
    yes '    word' | head -c 600000000 >'вход.txt' # long enough to be interrupted drawing
    found='codepage=850 attribute=00F0 cursor=25,1'
    completed() {
        header
        printf '\nElapsed Time Tabulose         --->  0 Minute(s) and 0 Second(s)\n'
        printf 'Number of byte(s) change          3\n'
        contact
    }
    # On the console the reason on standard error follows the fixed line.
    missing() {
        error_exit $'You Did not enter a input file name\n\ntabulose: no input file name (-I)\n'
    }
    unknown() { printf 'tabulose: нет.txt: No such file or directory\n'; }
    # Interrupted anywhere: the box whole, its bar as far as it got, the estimate or none
    # yet, and the line that says no output was written on its own row below, uncoloured.
    interrupted() {
        local got=$1
        {
            printf '\nTabulose Version 5.0 - Space to Tab Converter\nDATE LAST REVISED: Mar 22 1994'
            printf '\n\n\nPLEASE WAIT........\n             0%%%46s100%%\n' ""
            box '' ''
        } >expected.txt
        # Wine's terminal echoes the ^C where its cursor stands, in whatever row is
        # being drawn: that echo is the terminal's, not the program's, and it may take
        # the place of blanks before the box's right edge.
        sed 's/\^C//' "$got" >clean.txt
        sed -n '1,7p;8p;10,12p;14,18p' clean.txt | sed 's/ *║$/║/' >top.txt
        sed -n '1,7p;8p;10,12p;14,18p' expected.txt | sed 's/ *║$/║/' >wanted.txt
        same top.txt wanted.txt "the box"
        sed -n 9p clean.txt | grep -qE '^ {13}║█* *║$' ||
            fail "the bar's row: $(sed -n 9p "$got")"
        sed -n 13p clean.txt | grep -qE '^ {13}║(Estimated Time   0 Min  0 Sec)? *║$' ||
            fail "the estimate's row: $(sed -n 13p "$got")"
        [ "$(sed -n '19,20p;22,25p' "$got" | tr -d '\n')" = "" ] || fail "rows outside the box"
        [ "$(sed -n 21p "$got")" = "tabulose: выход.txt: not written" ] ||
            fail "row 21: $(sed -n 21p "$got")"
        [ "$(screen -e | grep -n $'\e\\[93m' | cut -d: -f1 | tr -d '\n')" = 9 ] ||
            { screen -e | cat -v; fail "colour outside the bar"; }
        [ ! -e 'выход.txt' ] || fail "the unfinished output is left"
    }
    # what it shows | arguments | keys, once it waits or draws | status | its screen
    rows=(
        "9, 10: a completed run|-S -I in.txt -O out.txt||0|completed"
        "9, 10: an error exit|-S||1|missing"
        "9, 10, 13: the pages, both ended by Alt+x||M-x|0|pages"
        "12: a name beyond ASCII on standard error|-S -I нет.txt -O out.txt >out.log||1|unknown"
        "11, 12: Ctrl-C while the bar is drawn|-I вход.txt -O выход.txt|C-c|58|interrupted"
        "11, 12: again|-I вход.txt -O выход.txt|C-c|58|interrupted"
        "11, 12: and again|-I вход.txt -O выход.txt|C-c|58|interrupted"
    )
    for row in "${rows[@]}"; do
        IFS='|' read -r what arguments keys status shows <<<"$row"
        close_pane
        rm -f report.txt
        pane "'$TABULOSE_WINE' '$CONSOLE_STATE_EXE' report.txt 850 F0 '$TABULOSE_EXE' $arguments"
        case $keys in
        M-x) wait_for "Press any key to continue:" ;;
        C-c) wait_for "█" ;;
        esac
        [ -z "$keys" ] || tmux -L "$socket" send-keys "$keys"
        wait_end
        [ "$(cat pane.status)" = "$status" ] || fail "$what: status $(cat pane.status)"
        [ "$(cat report.txt)" = "$found" ] || fail "$what: the console was left $(cat report.txt)"
        cursor_visible || fail "$what: the cursor is hidden"
        screen >rows.txt
        if [ "$shows" = interrupted ]; then
            interrupted rows.txt
        else
            $shows | visible >expected.txt
            same rows.txt expected.txt "$what: the screen"
        fi
    done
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

# What the cases of e2e.sh share: failing with a message, comparing files, running the
# program, the texts it prints, the screens it leaves, and the tmux pane it runs in.
# Sourced by e2e.sh, which sets case, work and socket first.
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

# The box's rows, 8 to 18, with the bar's cells and the estimate line as given.
box() { # bar estimate
    printf '%13s╔═════%s╗\n' "" "$(printf '╤════%.0s' $(seq 9))"
    printf '%13s║%-50s║\n' "" "$1"
    printf '%13s╠═════%s╣\n' "" "$(printf '╧════%.0s' $(seq 9))"
    printf '%13s║%-50s║\n' "" "Elapsed Time     0 Min  0 Sec"
    printf '%13s╠%s╣\n' "" "$(printf '═%.0s' $(seq 50))"
    printf '%13s║%-50s║\n' "" "$2"
    printf '%13s╠%s╣\n' "" "$(printf '═%.0s' $(seq 50))"
    for _ in 1 2 3; do printf '%13s║%50s║\n' "" ""; done
    printf '%13s╚%s╝\n' "" "$(printf '═%.0s' $(seq 50))"
}
# What a pane of 25 rows shows of text printed from its top: the last lines, the
# cursor's empty row below them, blanks cut at the end of each row.
visible() {
    sed 's/ *$//' | awk '{ line[NR] = $0 }
        END { first = NR >= 25 ? NR - 23 : 1
              for (i = first; i <= NR; i++) print line[i]
              for (i = NR - first + 2; i <= 25; i++) print "" }'
}

# A pane of 80x25 running the command; the status goes to pane.status once the shell
# has collected the keys left over for it, up to the line END that wait_end types.
pane() {
    socket=tabulose-windows-$$-$RANDOM
    printf 'set -g status off\nset -g default-size 80x25\n' >tmux.conf
    tmux -u -L "$socket" -f tmux.conf new-session -d -x 80 -y 25 -c "$work" \
        "export WINEDEBUG=-all WINEPREFIX='$WINEPREFIX'; $1; status=\$?;
         stty -icanon -isig -echo min 1 time 0; : >collecting; sed '/END\$/q' >left.txt;
         echo \$status >pane.status; exec cat >/dev/null"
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
# Until the command has ended and tmux has taken in all it sent: a title sent to the
# pane behind it has arrived.
wait_end() {
    for _ in $(seq 300); do
        [ -e collecting ] && break
        sleep 0.1
    done
    [ -e collecting ] || fail "the program did not end"
    tmux -L "$socket" send-keys -l END && tmux -L "$socket" send-keys Enter
    for _ in $(seq 300); do
        [ -s pane.status ] && break
        sleep 0.1
    done
    [ -s pane.status ] || fail "the shell did not end"
    mark="tabulose-mark-$RANDOM"
    printf '\033]2;%s\007' "$mark" >"$(tmux -L "$socket" display-message -p '#{pane_tty}')"
    for _ in $(seq 300); do
        [ "$(tmux -L "$socket" display-message -p '#{pane_title}')" = "$mark" ] && return 0
        sleep 0.1
    done
    fail "the pane did not take in what was sent"
}
nothing_left() { [ "$(cat left.txt)" = END ] || fail "left for the shell: $(cat -A left.txt)"; }
cursor_visible() { [ "$(tmux -L "$socket" display-message -p '#{cursor_flag}')" = 1 ]; }
program="'$TABULOSE_WINE' '$TABULOSE_EXE'"

#!/usr/bin/env bash
# The programs from cmd, as a Windows user types them, in a batch file run under Wine:
# the wildcards that tabulose-batch.exe expands itself (an argument in quotes is taken
# as it stands, one that matches nothing is a failure), and the README's examples for
# Windows, taken from the README and run as they are written there.
#   cmd.sh CASE
# Environment: BATCH_EXE, TABULOSE_EXE, TABULOSE_WINE, WINEPREFIX, TABULOSE_README.
. "$(dirname "$0")/case.sh" "$1"
windows() { printf 'Z:%s' "$1" | tr / '\\'; } # a path of this machine as Wine names it
# Runs the lines given in a batch file with both programs on the PATH; standard output
# and standard error in out.log and err.log, without carriage returns.
cmd() {
    { printf '@echo off\r\nset PATH=%s;%s;%%PATH%%\r\n' "$(windows "$(dirname "$BATCH_EXE")")" \
          "$(windows "$(dirname "$TABULOSE_EXE")")"
      sed 's/$/\r/'; } >run.bat
    "$TABULOSE_WINE" cmd /c run.bat </dev/null >out.raw 2>err.raw
    status=$?
    tr -d '\r' <out.raw >out.log
    tr -d '\r' <err.raw >err.log
}
converted() { [ "$(cat "$1")" = "$(printf '\t%s' "$2")" ] || fail "$1 is not converted: $(cat err.log)"; }
untouched() { [ "$(cat "$1")" = "    $2" ] || fail "$1 changed: $(cat err.log)"; }

for file in one.txt Two.TXT three.py notes.txt src/a.txt src/b.py src/sub/c.txt src/sub/d.c x/1.txt x/22.txt; do
    mkdir -p "$(dirname "$file")"
    printf '    %s' "$file" >"$file"
done

case $case in
wildcards)
    # cmd hands *.txt over as typed; so it is with --include, which is never expanded.
    cmd <<'BAT'
tabulose-batch *.TXT "*.py" x\?.txt none*.c s"rc"\*.c -r --include *.txt src
echo status %ERRORLEVEL%
BAT
    [ "$(tail -n 1 out.log)" = "status 1" ] || fail "the status: $(cat out.log)"
    for file in one.txt Two.TXT notes.txt x/1.txt src/a.txt src/sub/c.txt; do converted "$file" "$file"; done
    for file in three.py x/22.txt src/b.py src/sub/d.c; do untouched "$file" "$file"; done
    grep -qxF 'tabulose-batch: *.py: Invalid name' err.log || fail "the quoted pattern: $(cat err.log)"
    grep -qxF 'tabulose-batch: src\*.c: Invalid name' err.log || fail "the pattern partly quoted: $(cat err.log)"
    grep -qxF 'tabulose-batch: none*.c: no file or folder matches it' err.log ||
        fail "the pattern that matches nothing: $(cat err.log)"
    [ "$(tail -n 1 err.log)" = "tabulose-batch: 6 converted, 0 unchanged, 0 skipped, 3 failed, 18 bytes changed" ] ||
        fail "the summary: $(cat err.log)"
    # Quotes are told apart as the system splits the line: after words with an escaped
    # quote, backslashes before a quote and quotes within a word, "*.py" is still quoted.
    cmd <<'BAT'
tabulose-batch --exclude="a\\" --exclude=b\"c --exclude="f g"h "*.py"
BAT
    grep -qxF 'tabulose-batch: *.py: Invalid name' err.log || fail "the quotes after escapes: $(cat err.log)"
    untouched three.py three.py
    # In order, sorted without regard to case, each with the folder part as typed.
    cmd <<'BAT'
tabulose-batch -v -n -f *.txt x\*.txt
BAT
    [ "$(head -n 5 err.log | cut -d: -f2)" = "$(printf ' %s\n' notes.txt one.txt Two.TXT 'x\1.txt' 'x\22.txt')" ] ||
        fail "the order: $(cat err.log)"
    ;;
examples)
    # Every line of the README's examples for cmd, each said, then what they did.
    sed -n '/^```bat$/,/^```$/p' "$TABULOSE_README" | grep -v '^```' >examples.bat
    [ "$(wc -l <examples.bat)" -ge 4 ] || fail "the README has no examples for cmd"
    sed 's/$/\necho status %ERRORLEVEL%/' examples.bat | cmd
    [ "$(grep -c '^status 0$' out.log)" = "$(wc -l <examples.bat)" ] || fail "an example failed: $(cat out.log err.log)"
    grep -q '^Usage: tabulose-batch ' out.log || fail "no help: $(cat out.log)"
    for file in one.txt Two.TXT notes.txt src/a.txt src/sub/c.txt; do converted "$file" "$file"; done
    for file in three.py src/b.py src/sub/d.c x/1.txt; do untouched "$file" "$file"; done
    [ "$(cat notes.tab)" = "$(printf '\tnotes.txt')" ] || fail "tabulose's copy: $(cat err.log)"
    ;;
*)
    fail "no such case"
    ;;
esac
echo "ok ($case)"

#!/usr/bin/env bash
# tabulose-batch.exe from the outside, under Wine: a tree converted in place as sed
# would, the files it skips and leaves untouched, a dry run, the exit statuses.
#   batch.sh CASE
# Environment: BATCH_EXE, TABULOSE_WINE, WINEPREFIX, TABULOSE_VERSION.
set -uo pipefail
case=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export WINEDEBUG=-all

fail() {
    echo "FAIL ($case): $*"
    exit 1
}
run() {
    "$TABULOSE_WINE" "$BATCH_EXE" "$@" </dev/null >out.log 2>err.log
    status=$?
}
lines() { tr -d '\r' <err.log | sort; }

mkdir -p tree/sub
printf 'def f():\n        return 1\n' >tree/a.py
printf 'int x;\n    int y;\n' >tree/sub/b.c
printf 'no runs\n' >tree/sub/same.txt
printf 'bin\0    ary' >tree/data.bin
printf 'x    y\n' >'tree/sub/ünï日本.txt'
cp -r tree original
touch -d '2001-01-01' tree/sub/same.txt tree/data.bin

case $case in
tree)
    run -r -v tree
    [ "$status" = 0 ] || fail "status $status: $(cat err.log)"
    for file in a.py sub/b.c 'sub/ünï日本.txt'; do
        sed 's/    /\t/g' "original/$file" | cmp -s - "tree/$file" || fail "$file is not converted as sed converts it"
    done
    cmp -s original/data.bin tree/data.bin || fail "the binary file changed"
    [ "$(stat -c %Y tree/sub/same.txt tree/data.bin | sort -u)" = "$(date -d 2001-01-01 +%s)" ] ||
        fail "a file without a run was written"
    grep -qF 'tabulose-batch: tree\data.bin: skipped: binary file (a NUL byte in its first block)' err.log ||
        fail "no line for the binary file: $(cat err.log)"
    grep -qF 'tabulose-batch: tree\sub\same.txt: unchanged' err.log || fail "no line for the unchanged file"
    [ "$(tr -d '\r' <err.log | tail -n 1)" = \
      "tabulose-batch: 3 converted, 1 unchanged, 1 skipped (1 binary), 0 failed, 12 bytes changed" ] ||
        fail "the summary: $(tail -n 1 err.log)"
    ;;
dry)
    run -n -r -f tree
    [ "$status" = 0 ] || fail "status $status"
    diff -r original tree >/dev/null || fail "a dry run changed a file"
    [ "$(tr -d '\r' <err.log | tail -n 1)" = \
      "tabulose-batch: 4 would be converted, 1 unchanged, 0 skipped, 0 failed, 15 bytes would change" ] ||
        fail "the summary: $(tail -n 1 err.log)"
    ;;
errors)
    run tree/missing.txt tree/a.py
    [ "$status" = 1 ] || fail "status $status with a missing file"
    grep -qF 'tabulose-batch: tree/missing.txt: No such file or directory' err.log || fail "$(cat err.log)"
    sed 's/    /\t/g' original/a.py | cmp -s - tree/a.py || fail "the other file was not converted"
    run -j 0 tree
    [ "$status" = 2 ] || fail "status $status for -j 0"
    run
    [ "$status" = 2 ] || fail "status $status with no path"
    run --version
    [ "$status" = 0 ] && tr -d '\r' <out.log | grep -qx "tabulose-batch (Tabulose) $TABULOSE_VERSION" ||
        fail "--version: $(head -n 1 out.log)"
    ;;
*)
    fail "no such case"
    ;;
esac
echo "ok ($case)"

#!/usr/bin/env bash
# tabulose-batch.exe from the outside, under Wine: a tree converted in place as sed
# would, the files it skips and leaves untouched, a dry run, the exit statuses, the
# walk's rules as on Linux (version-control folders, copies left behind, links), and the
# check, the filter, a list of names and the .editorconfig this build has not.
#   batch.sh CASE
# Also both programs with the names and the messages of Windows, and /?.
# Environment: BATCH_EXE, TABULOSE_EXE, HOLD_EXE, TABULOSE_WINE, WINEPREFIX, TABULOSE_VERSION.
. "$(dirname "$0")/case.sh" "$1"
run() {
    "$TABULOSE_WINE" "$BATCH_EXE" "$@" </dev/null >out.log 2>err.log
    status=$?
}
lines() { tr -d '\r' <err.log | sort; }
tabulose() { "$TABULOSE_WINE" "$TABULOSE_EXE" -S "$@" </dev/null >/dev/null 2>err.log; }
windows() { printf 'Z:%s' "$1" | tr / '\\'; } # a path of this machine as Wine names it
converted() { sed 's/    /\t/g' "original/$1" | cmp -s - "$2"; }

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
    grep -qF 'tabulose-batch: tree\data.bin: skipped: binary file (it holds a NUL byte)' err.log ||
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
walk)
    mkdir -p tree/.git/hooks tree/sub/CVS real
    printf '    hook\n' >tree/.git/hooks/a.sample
    printf '    entry\n' >tree/sub/CVS/Entries
    printf '    left\n' >tree/sub/.tabulose-0123456789abcdef
    printf '    real\n' >real/r.c
    ln -s real link || fail "no symbolic link here"
    run -r --include='*.py' tree
    [ "$status" = 0 ] || fail "status $status: $(cat err.log)"
    [ "$(lines)" = "tabulose-batch: 1 converted, 0 unchanged, 1 skipped (1 left by an interrupted run), 0 failed, 6 bytes changed
tabulose-batch: tree\sub\.tabulose-0123456789abcdef: skipped: left by an interrupted run" ] ||
        fail "the leftover and the version-control folders: $(cat err.log)"
    [ "$(cat tree/.git/hooks/a.sample tree/sub/CVS/Entries tree/sub/.tabulose-0123456789abcdef)" = \
      "$(printf '    hook\n    entry\n    left')" ] || fail "a version-control folder or the leftover changed"
    run -r tree/.git --vcs-folders tree/sub
    [ "$status" = 0 ] || fail "status $status: $(cat err.log)"
    [ "$(printf '\thook\n\tentry\n    left\n')" = \
      "$(cat tree/.git/hooks/a.sample tree/sub/CVS/Entries tree/sub/.tabulose-0123456789abcdef)" ] ||
        fail "named or asked for, the version-control folders are walked: $(cat err.log)"
    # A link to a folder is said as a folder would be, whatever --include says.
    run -r --include='*.c' link
    [ "$(lines)" = "tabulose-batch: 0 converted, 0 unchanged, 1 skipped (1 symbolic link), 0 failed, 0 bytes changed
tabulose-batch: link: skipped: symbolic link" ] || fail "the link: $(cat err.log)"
    run -r --include='*.c' --follow-symlinks link
    [ "$(cat real/r.c)" = "$(printf '\treal')" ] || fail "the linked folder was not walked: $(cat err.log)"
    # Opened by its whole path, 1,115 bytes here, never by a part of it: the conversion
    # takes no path that long, and says so.
    deep=deep$(printf '/%0220d' 1 2 3 4 5)
    mkdir -p "$deep" && printf '    x\n' >"$deep/a.txt"
    run -q -r deep
    [ "$status" = 1 ] && [ "$(lines)" = "tabulose-batch: $(printf '%s' "$deep" | tr / '\\')\\a.txt: File name too long" ] ||
        fail "the deep file: $(cat err.log)"
    ;;
attributes)
    # A converted file keeps its attributes, alone and together; read-only too, which
    # does not keep it from being converted. (Wine keeps neither access lists beyond
    # the permission bits nor alternate data streams, which the conversion keeps too.)
    for set in h s r hs hr hsr; do
        printf 'x    y\n' >"$set.txt"
        for attribute in $(echo "$set" | grep -o .); do
            "$TABULOSE_WINE" attrib "+$attribute" "$set.txt"
        done
        "$TABULOSE_WINE" attrib "$set.txt" | cut -c1-12 >"$set.before"
    done
    run h.txt s.txt r.txt hs.txt hr.txt hsr.txt
    [ "$status" = 0 ] || fail "status $status: $(cat err.log)"
    for set in h s r hs hr hsr; do
        [ "$(cat "$set.txt")" = "$(printf 'x\ty')" ] || fail "$set.txt is not converted"
        "$TABULOSE_WINE" attrib "$set.txt" | cut -c1-12 | cmp -s - "$set.before" ||
            fail "$set.txt lost an attribute: $("$TABULOSE_WINE" attrib "$set.txt")"
    done
    ! ls -A | grep -q '^[.]tabulose-' || fail "a copy aside is left"
    ;;
names)
    # \\?\ names reach the system as they stand, for a file, a folder and a new output,
    # and through them and without them, paths longer than 260 characters (tabulose's
    # names are at most 255, and Wine starts no program in a deeper folder).
    long='\\?\'$(windows "$PWD")
    run -v "$long\tree\a.py" -r "$long\tree\sub"
    [ "$status" = 0 ] || fail "status $status: $(cat err.log)"
    for file in a.py sub/b.c 'sub/ünï日本.txt'; do
        converted "$file" "tree/$file" || fail "$file through a \\?\ name: $(cat err.log)"
    done
    tabulose -I "$long\original\a.py" -O "$long\a.out"
    [ "$?" = 0 ] && converted a.py a.out || fail "tabulose with \\?\ names: $(cat err.log)"
    deep=deep$(printf '/%0100d' 1 2 3 4)
    mkdir -p "$deep" && cp original/a.py "$deep/a.py" && cp original/a.py "$deep/b.py" || fail "no deep folder"
    run "$(windows "$deep/b.py" | cut -c3-)"
    [ "$status" = 0 ] && converted a.py "$deep/b.py" || fail "the deep file: $(cat err.log)"
    cp original/a.py "$deep/b.py"
    run -r "$long\\$(windows "$deep" | cut -c3-)"
    [ "$status" = 0 ] && converted a.py "$deep/a.py" && converted a.py "$deep/b.py" ||
        fail "the deep folder by a \\?\ name: $(cat err.log)"
    # A share is named to the system whole; Wine reaches none, and says so in its terms.
    run '\\?\UNC\nowhere\share\a.txt'
    [ "$status" = 1 ] && tr -d '\r' <err.log | head -n 1 |
        grep -qE '^tabulose-batch: \\\\\?\\UNC\\nowhere\\share\\a\.txt: Bad (network path|device type)$' ||
        fail "the share: $(cat err.log)"
    ;;
messages)
    # Each reason in the system's terms, apart from the others: a file that another
    # program holds open, a folder as input, a name Windows cannot have, a link loop.
    ln -s loop.b loop.a && ln -s loop.a loop.b || fail "no symbolic link here"
    coproc HOLD { "$TABULOSE_WINE" "$HOLD_EXE" tree/a.py; }
    read -r held <&"${HOLD[0]}"
    [ "${held%$'\r'}" = held ] || fail "the helper could not hold the file"
    while read -r name reason; do
        tabulose -I "$name" -O out.txt
        [ "$?" = 1 ] && [ "$(tr -d '\r' <err.log)" = "tabulose: $name: $reason" ] ||
            fail "tabulose -I $name: $(cat err.log)"
        [ "$name" = tree ] && continue # a folder is no file for tabulose-batch to fail
        run --follow-symlinks "$name"
        [ "$status" = 1 ] && [ "$(tr -d '\r' <err.log | head -n 1)" = "tabulose-batch: $name: $reason" ] ||
            fail "tabulose-batch $name: $(cat err.log)"
    done <<'EOF'
tree/a.py Sharing violation
tree It is a folder
a|b.txt Invalid name
loop.a The filename cannot be resolved
EOF
    exec {HOLD[1]}>&-
    wait
    cmp -s original/a.py tree/a.py || fail "the file held open changed"
    ;;
help)
    for words in '/?' '-?' '-v /? tree' 'tree -?'; do
        # shellcheck disable=SC2086 # one word each
        run $words
        [ "$status" = 0 ] && grep -q '^Usage: tabulose-batch ' out.log || fail "$words: status $status: $(cat err.log)"
        [ -s err.log ] && fail "$words: $(cat err.log)"
    done
    diff -r original tree >/dev/null || fail "a file changed"
    ;;
projects)
    run --check -r tree
    [ "$status" = 1 ] || fail "--check: status $status: $(cat err.log)"
    [ "$(tr -d '\r' <out.log | sort)" = "$(printf 'tree\\a.py\ntree\\sub\\b.c\ntree\\sub\\ünï日本.txt')" ] ||
        fail "--check listed: $(cat out.log)"
    diff -r original tree >/dev/null || fail "--check changed a file"
    printf '        x  = "    "\n' >input.txt
    "$TABULOSE_WINE" "$BATCH_EXE" -q --leading - <input.txt >out.log 2>err.log
    status=$?
    [ "$status" = 0 ] || fail "the filter: status $status: $(cat err.log)"
    [ "$(cat out.log)" = "$(printf '\t\tx  = "    "')" ] || fail "the filter gave: $(od -c out.log)"
    printf 'tree/a.py\0tree/sub/same.txt\0' >list
    run -q --files0-from=list
    [ "$status" = 0 ] || fail "--files0-from: status $status: $(cat err.log)"
    sed 's/    /\t/g' original/a.py | cmp -s - tree/a.py || fail "--files0-from did not convert a.py"
    cmp -s original/sub/b.c tree/sub/b.c || fail "--files0-from converted a file not listed"
    run --editorconfig tree
    [ "$status" = 2 ] || fail "--editorconfig: status $status"
    grep -qF "option '--editorconfig' is not in this build: the Windows build reads no .editorconfig files" err.log ||
        fail "--editorconfig: $(cat err.log)"
    ;;
*)
    fail "no such case"
    ;;
esac
echo "ok ($case)"

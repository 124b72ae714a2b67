#!/usr/bin/env bash
# The Windows program as users get it: its properties and manifest as Windows reads
# them, no debug information, and the zip with the program, README.md and LICENSE,
# whose program runs and passes its self-check.
#   package.sh CASE
# Environment: TABULOSE_EXE, TABULOSE_WINE, WINEPREFIX, TABULOSE_RESOURCES (the
# program that reads them), TABULOSE_BUILD_DIR, TABULOSE_SOURCE_DIR, CPACK_COMMAND and
# TABULOSE_AUTHOR_NAME.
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
# Converts a small file with the program given, which must pass its self-check, and
# refuses to run once a byte of it has changed: so the stamp is there and fits.
expect_checked_program() { # program
    printf 'x    y\n' >in.txt
    "$TABULOSE_WINE" "$1" -S -I in.txt -O out.txt </dev/null >out.log 2>err.log ||
        fail "status $? from $1: $(cat err.log)"
    [ "$(cat out.txt)" = "$(printf 'x\ty')" ] || fail "the copy"
    cp "$1" damaged.exe
    # A byte of the introduction page's text: changed data, not code that could
    # crash the program before it checks itself.
    at=$(grep -abo 'As time goes by' damaged.exe | head -n 1 | cut -d: -f1)
    [ -n "$at" ] || fail "no text to change in damaged.exe"
    printf 'a' | dd of=damaged.exe bs=1 seek="$at" conv=notrunc 2>/dev/null
    "$TABULOSE_WINE" ./damaged.exe -S -I in.txt -O out2.txt </dev/null >out.log 2>err.log
    [ $? = 1 ] || fail "a changed program file runs"
    grep -qF 'program file is damaged' err.log || fail "no self-check: $(cat err.log)"
}
expect_no_debug_information() { # program
    x86_64-w64-mingw32-objdump -h "$1" >sections.txt || fail "objdump"
    ! grep -q '\.debug' sections.txt || fail "debug information in $1"
}

case $case in
resources)
    "$TABULOSE_WINE" "$TABULOSE_RESOURCES" "$TABULOSE_EXE" | tr -d '\r' >resources.txt
    expect() { grep -qxF "$1" resources.txt || { cat resources.txt; fail "no \"$1\""; }; }
    expect "Version: 5.0.0.0"
    expect "ProductName: Tabulose"
    expect "ProductVersion: 5.0"
    expect "FileVersion: 5.0"
    expect "FileDescription: Tabulose - Space to Tab Converter"
    expect "LegalCopyright: Copyright (c) 2026 The Tabulose authors. MIT License."
    expect "CompanyName: $TABULOSE_AUTHOR_NAME"
    expect "OriginalFilename: tabulose.exe"
    expect '      <ws2:longPathAware>true</ws2:longPathAware>'
    expect '        <requestedExecutionLevel level="asInvoker" uiAccess="false"/>'
    grep -q 'dependentAssembly' resources.txt && fail "the manifest asks for common controls"
    expect_no_debug_information "$TABULOSE_EXE"
    ;;
zip)
    (cd "$TABULOSE_BUILD_DIR" && "$CPACK_COMMAND" -G ZIP -B "$work/package") >cpack.log 2>&1 ||
        { cat cpack.log; fail "cpack"; }
    zip=package/tabulose-5.0-win64.zip
    [ -f "$zip" ] || { cat cpack.log; fail "no $zip"; }
    unzip -Z1 "$zip" | grep -v '/$' | sort >listed.txt
    printf '%s\n' tabulose-5.0-win64/LICENSE tabulose-5.0-win64/README.md \
        tabulose-5.0-win64/tabulose-batch.exe tabulose-5.0-win64/tabulose.exe >expected.txt
    cmp -s listed.txt expected.txt || { cat listed.txt; fail "the zip holds other files"; }
    unzip -q "$zip" -d unpacked || fail "unzip"
    cmp -s unpacked/tabulose-5.0-win64/LICENSE "$TABULOSE_SOURCE_DIR/LICENSE" || fail "LICENSE"
    cmp -s unpacked/tabulose-5.0-win64/README.md "$TABULOSE_SOURCE_DIR/README.md" || fail "README"
    expect_no_debug_information unpacked/tabulose-5.0-win64/tabulose.exe
    expect_checked_program unpacked/tabulose-5.0-win64/tabulose.exe
    ;;
*)
    fail "no such case"
    ;;
esac
echo "ok ($case)"

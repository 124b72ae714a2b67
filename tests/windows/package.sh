#!/usr/bin/env bash
# The Windows programs as users get them: each one's properties and manifest as
# Windows reads them, no debug information, and the zip with both programs, README.md
# and LICENSE, whose programs keep their properties and whose tabulose.exe runs and
# passes its self-check.
#   package.sh CASE
# Environment: TABULOSE_EXE, BATCH_EXE, TABULOSE_WINE, WINEPREFIX, TABULOSE_RESOURCES
# (the program that reads them), TABULOSE_BUILD_DIR, TABULOSE_SOURCE_DIR, CPACK_COMMAND
# and TABULOSE_AUTHOR_NAME.
. "$(dirname "$0")/case.sh" "$1"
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

# What is each program's own among its properties, by its file name: the product and
# the description. The version, licence, company and manifest are the same for both.
declare -A product=(
    [tabulose.exe]="Tabulose"
    [tabulose-batch.exe]="tabulose-batch"
)
declare -A description=(
    [tabulose.exe]="Tabulose - Space to Tab Converter"
    [tabulose-batch.exe]="Converts runs of spaces to tabs in many files in place"
)
expect_resources() { # program
    local name
    name=$(basename "$1")
    "$TABULOSE_WINE" "$TABULOSE_RESOURCES" "$1" </dev/null | tr -d '\r' >resources.txt
    expect() { grep -qxF "$1" resources.txt || { cat resources.txt; fail "no \"$1\" in $name"; }; }
    expect "Version: 5.0.0.0"
    expect "ProductName: ${product[$name]}"
    expect "ProductVersion: 5.0"
    expect "FileVersion: 5.0"
    expect "FileDescription: ${description[$name]}"
    expect "LegalCopyright: Copyright (c) 2026 The Tabulose authors. MIT License."
    expect "CompanyName: $TABULOSE_AUTHOR_NAME"
    expect "InternalName: ${name%.exe}"
    expect "OriginalFilename: $name"
    expect '      <ws2:longPathAware>true</ws2:longPathAware>'
    expect '        <requestedExecutionLevel level="asInvoker" uiAccess="false"/>'
    grep -q 'dependentAssembly' resources.txt && fail "the manifest of $name asks for common controls"
    # The manifest as written, whole: the resource ends where the file does.
    sed -n '/^<?xml/,$p' resources.txt >manifest.txt
    cmp -s manifest.txt "$TABULOSE_SOURCE_DIR/cmake/windows/program.manifest" ||
        { cat resources.txt; fail "the manifest of $name is not the project's"; }
}

case $case in
resources)
    for program in "$TABULOSE_EXE" "$BATCH_EXE"; do
        expect_resources "$program"
        expect_no_debug_information "$program"
    done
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
    for program in unpacked/tabulose-5.0-win64/tabulose.exe \
        unpacked/tabulose-5.0-win64/tabulose-batch.exe; do
        expect_resources "$program"
        expect_no_debug_information "$program"
    done
    expect_checked_program unpacked/tabulose-5.0-win64/tabulose.exe
    ;;
*)
    fail "no such case"
    ;;
esac
echo "ok ($case)"

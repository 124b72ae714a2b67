#!/usr/bin/env bash
# The Windows programs as users get them: each one's properties and manifest as
# Windows reads them, no debug information, the zip with both programs, README.md
# and LICENSE, whose programs keep their properties and whose tabulose.exe runs and
# passes its self-check, and tabulose.exe signed, which runs and is still checked.
#   package.sh CASE
# Environment: TABULOSE_EXE, BATCH_EXE, TABULOSE_WINE, WINEPREFIX, TABULOSE_RESOURCES
# (the program that reads them), TABULOSE_BUILD_DIR, TABULOSE_SOURCE_DIR, CPACK_COMMAND
# TABULOSE_AUTHOR_NAME, and the version, TABULOSE_VERSION, with its four numbers
# TABULOSE_FILE_VERSION.
. "$(dirname "$0")/case.sh" "$1"
# Converts a small file with the program given, which must pass its self-check.
expect_converts() { # program
    printf 'x    y\n' >in.txt
    rm -f out.txt
    "$TABULOSE_WINE" "$1" -S -I in.txt -O out.txt </dev/null >out.log 2>err.log ||
        fail "status $? from $1: $(cat err.log)"
    [ "$(cat out.txt)" = "$(printf 'x\ty')" ] || fail "the copy"
}
# Refuses to run, touching no file, once a byte of what it runs has changed.
expect_refused() { # program what-changed
    rm -f out.txt
    "$TABULOSE_WINE" "$1" -S -I in.txt -O out.txt </dev/null >out.log 2>err.log
    [ $? = 1 ] || fail "a program with $2 changed runs"
    grep -qF 'program file is damaged' err.log || fail "no self-check with $2 changed: $(cat err.log)"
    [ ! -e out.txt ] || fail "a program with $2 changed touched a file"
}
# The byte at offset with its lowest bit changed.
flip() { # file offset
    local byte
    byte=$(od -An -tu1 -j "$2" -N1 "$1" | tr -d ' ')
    printf "\\$(printf '%03o' $((byte ^ 1)))" | dd of="$1" bs=1 seek="$2" conv=notrunc 2>/dev/null
}
# Where a section's contents have their middle in the file.
middle_of() { # program section
    local size offset
    read -r size offset < <(x86_64-w64-mingw32-objdump -h "$1" | awk -v s="$2" '$2 == s {print $3, $6}')
    [ -n "$offset" ] || fail "no section $2 in $1"
    echo $((0x$offset + 0x$size / 2))
}
# A copy of the program with one byte changed: in the code, the read-only data (the
# introduction page's text, which no code runs before the check) or the headers (the
# linker's version, which the system does not read).
expect_each_change_refused() { # program
    local pe
    pe=$(od -An -tu4 -j 60 -N4 "$1" | tr -d ' ')
    for damage in code data header; do
        cp "$1" damaged.exe
        case $damage in
        code) flip damaged.exe "$(middle_of damaged.exe .text)" ;;
        data) flip damaged.exe "$(grep -abo 'As time goes by' damaged.exe | head -n 1 | cut -d: -f1)" ;;
        header) flip damaged.exe $((pe + 4 + 20 + 2)) ;;
        esac
        cmp -s "$1" damaged.exe && fail "no byte changed for $damage"
        expect_refused ./damaged.exe "a byte of its $damage"
    done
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
    expect "Version: $TABULOSE_FILE_VERSION"
    expect "ProductName: ${product[$name]}"
    expect "ProductVersion: $TABULOSE_VERSION"
    expect "FileVersion: $TABULOSE_VERSION"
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
    top=tabulose-$TABULOSE_VERSION-win64
    zip=package/$top.zip
    [ -f "$zip" ] || { cat cpack.log; fail "no $zip"; }
    unzip -Z1 "$zip" | grep -v '/$' | sort >listed.txt
    printf '%s\n' "$top/LICENSE" "$top/README.md" "$top/tabulose-batch.exe" "$top/tabulose.exe" \
        >expected.txt
    cmp -s listed.txt expected.txt || { cat listed.txt; fail "the zip holds other files"; }
    unzip -q "$zip" -d unpacked || fail "unzip"
    cmp -s "unpacked/$top/LICENSE" "$TABULOSE_SOURCE_DIR/LICENSE" || fail "LICENSE"
    cmp -s "unpacked/$top/README.md" "$TABULOSE_SOURCE_DIR/README.md" || fail "README"
    for program in "unpacked/$top/tabulose.exe" "unpacked/$top/tabulose-batch.exe"; do
        expect_resources "$program"
        expect_no_debug_information "$program"
    done
    expect_converts "unpacked/$top/tabulose.exe"
    expect_each_change_refused "unpacked/$top/tabulose.exe"
    ;;
signed)
    # Signed as a distributor signs it, with a throwaway certificate: the signature's
    # certificate table is appended and the headers' checksum and entry for it set.
    openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 1 \
        -subj '/CN=Tabulose test signer' >openssl.log 2>&1 || { cat openssl.log; fail "openssl"; }
    osslsigncode sign -certs cert.pem -key key.pem -n Tabulose -in "$TABULOSE_EXE" \
        -out signed.exe >sign.log 2>&1 || { cat sign.log; fail "osslsigncode sign"; }
    osslsigncode verify -CAfile cert.pem signed.exe >verify.log 2>&1 ||
        { cat verify.log; fail "the signature does not verify"; }
    expect_converts ./signed.exe
    expect_each_change_refused ./signed.exe
    ;;
*)
    fail "no such case"
    ;;
esac
echo "ok ($case)"

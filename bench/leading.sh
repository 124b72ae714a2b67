#!/usr/bin/env bash
# Indentation only against the whole conversion, and the searches for a first change
# against memmem, in memory, on the corpora given (those of run.sh, in
# build/release/bench-data, or any other files). Prints two Markdown tables:
#   1. the conversions in GB/s: indentation only, and the whole conversion with the
#      kernel the program chooses here (conversion_speed);
#   2. the searches in GB/s over each corpus once converted with that -D, so that no
#      change is left and every search reads it to the end: memmem looking for N
#      spaces, findFirstChange and findFirstLeadingChange.
#
#   bench/leading.sh FILE... (SPACES="1 2 4 8" and ROUNDS=5 by default)
# Needs the release build (cmake --workflow --preset release, or --build --preset release).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/release
spaces=${SPACES:-1 2 4 8}
rounds=${ROUNDS:-5}
tabulose=$build/tabulose
leading=$build/bench/leading_speed
whole=$build/bench/conversion_speed
[ -x "$tabulose" ] && [ -x "$leading" ] && [ -x "$whole" ] || {
    echo "build first: cmake --preset release && cmake --build --preset release" >&2
    exit 1
}
[ $# -gt 0 ] || { echo "usage: bench/leading.sh FILE..." >&2; exit 2; }
converted=$(mktemp "${TMPDIR:-/tmp}/leading-bench.XXXXXX")
trap 'rm -f "$converted"' EXIT

figure() { # the figure of a line of leading_speed's output that starts with $1
    awk -F '\t' -v name="$1" '$1 == name {print $2}'
}

echo "| corpus | -D | indentation only GB/s | whole conversion GB/s | ratio |"
echo "|---|---:|---:|---:|---:|"
for file in "$@"; do
    for n in $spaces; do
        only=$("$leading" "$file" "$n" "$rounds" | figure "leading conversion")
        all=$("$whole" "$file" "$n" "$rounds" | awk -F '\t' '$2 == "chosen" {print $3}')
        awk -v c="$(basename "$file")" -v n="$n" -v a="$only" -v b="$all" \
            'BEGIN {printf "| %s | %s | %.2f | %.2f | %.2f |\n", c, n, a, b, a / b}'
    done
done
echo
echo "| corpus, converted with -D | memmem GB/s | first change GB/s | first leading change GB/s |"
echo "|---|---:|---:|---:|"
for file in "$@"; do
    for n in $spaces; do
        "$tabulose" -S -D "$n" -I "$file" -O "$converted" >/dev/null
        out=$("$leading" "$converted" "$n" "$rounds")
        printf '| %s, %s | %s | %s | %s |\n' "$(basename "$file")" "$n" \
            "$(figure memmem <<<"$out")" "$(figure "first change" <<<"$out")" \
            "$(figure "first leading change" <<<"$out")"
    done
done

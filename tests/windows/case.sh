# What each script of cases starts with, sourced with the case as its argument: the
# case in $case, run in a folder of its own that goes at the end, and fail, which
# says what failed.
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

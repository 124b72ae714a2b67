#!/usr/bin/env bash
# The benchmark: tabulose side by side with a plain copy (the limit) and the tools a
# user would take instead, on one generated corpus shaped like source code, in one run.
# Prints medians of several rounds and the ratios to the copy, as a Markdown table.
#
#   bench/run.sh [MEBIBYTES] [ROUNDS]      (defaults: 256 and 5)
# With tmux present it also runs tabulose in a tmux pane, with the progress screen and
# in stealth mode at 80x25, and with the screen at 80x24 and 60x20, and counts the
# bytes sent to the terminal.
# Needs the release build (cmake --workflow --preset release, or --build --preset release).
set -euo pipefail
cd "$(dirname "$0")/.."

size_mib=${1:-256}
rounds=${2:-5}
build=build/release
work=${BENCH_DIR:-$build/bench-data}
tabulose=$PWD/$build/tabulose
measure=$PWD/$build/bench/measure

[ -x "$tabulose" ] && [ -x "$measure" ] || {
    echo "build first: cmake --preset release && cmake --build --preset release" >&2
    exit 1
}
mkdir -p "$work"
corpus=$work/corpus-$size_mib.txt
if [ ! -f "$corpus" ] || [ "$(stat -c %s "$corpus")" != $((size_mib << 20)) ]; then
    "$build/bench/make_corpus" "$size_mib" >"$corpus"
fi

# The same bytes as a plain four-spaces-to-a-tab substitution.
"$tabulose" -S -D 4 -I "$corpus" -O "$work/check.tab" >/dev/null
sed 's/    /\t/g' "$corpus" >"$work/check.sed"
cmp -s "$work/check.tab" "$work/check.sed" || { echo "tabulose and sed differ" >&2; exit 1; }
rm -f "$work/check.tab" "$work/check.sed"

names=("copy (dd bs=128K)" "tabulose -S" "sed 's/    /\\t/g'" "unexpand -a")
run_one() { # index -> wall user sys peak status
    local out=$work/out
    rm -f "$out"
    sync # no tool pays for the write-back of another's output
    case $1 in
    0) "$measure" /dev/null /dev/null -- dd if="$corpus" of="$out" bs=128K status=none ;;
    1) "$measure" /dev/null /dev/null -- "$tabulose" -S -D 4 -I "$corpus" -O "$out" ;;
    2) "$measure" "$corpus" "$out" -- sed 's/    /\t/g' ;;
    3) "$measure" "$corpus" "$out" -- unexpand -a ;;
    esac
}

# Of a list of numbers separated by blanks.
median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
largest() { tr ' ' '\n' <<<"$1" | grep . | sort -g | tail -n 1; }
sum() { awk -v a="$1" -v b="$2" 'BEGIN {print a + b}'; }

cat "$corpus" >/dev/null # into the page cache, so every tool reads from memory
declare -A wall cpu peak
for round in $(seq "$rounds"); do
    for i in "${!names[@]}"; do
        read -r w u s m status < <(run_one "$i")
        [ "$status" = 0 ] || { echo "${names[$i]} failed with status $status" >&2; exit 1; }
        wall[$i]+="$w "
        cpu[$i]+="$(sum "$u" "$s") "
        peak[$i]+="$m "
    done
done
rm -f "$work/out"

echo "Corpus: $size_mib MiB shaped like source code; $rounds rounds, medians; $(nproc) CPUs."
echo
echo "| command | wall s | CPU s | wall / copy | CPU / copy | peak RSS |"
echo "|---|---:|---:|---:|---:|---:|"
copy_wall=$(median "${wall[0]}")
copy_cpu=$(median "${cpu[0]}")
for i in "${!names[@]}"; do
    w=$(median "${wall[$i]}")
    c=$(median "${cpu[$i]}")
    m=$(largest "${peak[$i]}")
    # The name through the environment: awk -v would turn its \t into a tab.
    name="${names[$i]}" awk -v w="$w" -v c="$c" -v cw="$copy_wall" -v cc="$copy_cpu" -v m="$m" \
        'BEGIN {printf "| %s | %.3f | %.3f | %.2f | %.2f | %.1f MiB |\n", ENVIRON["name"], w, c, w / cw, c / cc, m / 1024}'
done

read -r size unit per_check < <("$build/bench/selfcheck_cost" "$tabulose")
echo
echo "Self-check at start-up, over the program's own file ($size $unit): $per_check µs per check."

command -v tmux >/dev/null || { echo; echo "(no tmux: the display rows are left out)"; exit 0; }

# In a real terminal: a tmux pane, its output also piped into a file to count it;
# 80x25 with and without the screen, then the screen at 80x24 and at 60x20 (no box).
socket=tabulose-bench-$$
config=$work/tmux.conf
printf 'set -g status off\nset -g default-size 80x25\n' >"$config"
tmux -L "$socket" -f "$config" new-session -d -x 80 -y 25 "sleep 86400"
trap 'tmux -L "$socket" kill-server 2>/dev/null' EXIT
in_pane() { # size options -> "wall user sys peak status bytes_to_terminal"
    rm -f "$work/out" "$work/result" "$work/tty-bytes"
    sync
    tmux -L "$socket" resize-window -x "${1%x*}" -y "${1#*x}"
    tmux -L "$socket" respawn-pane -k "sleep 0.3; LC_ALL=C.UTF-8 $measure /dev/null /dev/tty -- \
        $tabulose $2 -D 4 -I $corpus -O $work/out >$work/result; tmux wait-for -S bench-done; \
        sleep 86400"
    tmux -L "$socket" pipe-pane "cat >$work/tty-bytes"
    tmux -L "$socket" wait-for bench-done
    tmux -L "$socket" pipe-pane
    sleep 0.1
    echo "$(cat "$work/result") $(stat -c %s "$work/tty-bytes")"
}
pane_runs=("80x25 -S" "80x25 display" "80x24 display" "60x20 display")
declare -A pwall pcpu pbytes
for round in $(seq "$rounds"); do
    for run in "${pane_runs[@]}"; do
        read -r size mode <<<"$run"
        read -r w u s m status b < <(in_pane "$size" "$([ "$mode" = -S ] && echo -S)")
        [ "$status" = 0 ] || { echo "tabulose ($run) failed with status $status" >&2; exit 1; }
        pwall[$run]+="$w "
        pcpu[$run]+="$(sum "$u" "$s") "
        pbytes[$run]+="$b "
    done
done
rm -f "$work/out"

echo
echo "In a tmux pane, same corpus:"
echo
echo "| command | pane | wall s | CPU s | wall / -S | CPU / -S | bytes to the terminal |"
echo "|---|---|---:|---:|---:|---:|---:|"
stealth_wall=$(median "${pwall[80x25 -S]}")
stealth_cpu=$(median "${pcpu[80x25 -S]}")
for run in "${pane_runs[@]}"; do
    read -r size mode <<<"$run"
    w=$(median "${pwall[$run]}")
    c=$(median "${pcpu[$run]}")
    b=$(largest "${pbytes[$run]}")
    name=$([ "$mode" = -S ] && echo "tabulose -S" || echo "tabulose, progress screen on")
    awk -v n="$name" -v p="$size" -v w="$w" -v c="$c" -v sw="$stealth_wall" -v sc="$stealth_cpu" \
        -v b="$b" 'BEGIN {printf "| %s | %s | %.3f | %.3f | %.2f | %.2f | %d |\n", n, p, w, c, w / sw, c / sc, b}'
done

#!/usr/bin/env bash
# The benchmark: tabulose side by side with a plain copy (the limit) and the tools a
# user would take instead, in one run, as ratios measured in the same rounds, the
# order of the commands rotated from round to round. Prints Markdown tables:
#   1. the generated corpus on the disk: copy, tabulose, sed, unexpand;
#   2. tabulose -S against dd bs=128K on a disk folder and on tmpfs, each with the
#      generated corpus, C headers (few runs) and Python (dense indentation);
#   3. one run on a 4 KiB file against true, cp, unexpand and sed, 400 times each,
#      with the cost of the self-check in a whole run;
#   4. with tmux: the progress screen in a pane, and the bytes it sends, at 80x25,
#      80x24 and 60x20.
#
#   bench/run.sh [MEBIBYTES] [ROUNDS]      (defaults: 256 and 5)
# Needs the release build (cmake --workflow --preset release, or --build --preset release).
set -euo pipefail
cd "$(dirname "$0")/.."

size_mib=${1:-256}
rounds=${2:-5}
build=build/release
disk=${BENCH_DIR:-$build/bench-data}
tabulose=$PWD/$build/tabulose
measure=$PWD/$build/bench/measure

[ -x "$tabulose" ] && [ -x "$measure" ] || {
    echo "build first: cmake --preset release && cmake --build --preset release" >&2
    exit 1
}
mkdir -p "$disk"
disk=$(realpath "$disk")
memory=""
if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ]; then
    memory=/dev/shm/tabulose-bench-$$
    mkdir -p "$memory"
fi
cleanup() {
    [ -z "$memory" ] || rm -rf "$memory"
    [ -z "${socket:-}" ] || tmux -L "$socket" kill-server 2>/dev/null || true
}
trap cleanup EXIT

# Of a list of numbers separated by blanks.
median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
smallest() { tr ' ' '\n' <<<"$1" | grep . | sort -g | head -n 1; }
largest() { tr ' ' '\n' <<<"$1" | grep . | sort -g | tail -n 1; }
sum() { awk -v a="$1" -v b="$2" 'BEGIN {print a + b}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }

# The corpora, size_mib each: generated, and real sources of two kinds repeated.
fill_from() { # file, then the files to repeat into it
    local file=$1
    shift
    : >"$file.tmp"
    while [ "$(stat -c %s "$file.tmp")" -lt $((size_mib << 20)) ]; do
        cat "$@" >>"$file.tmp"
    done
    truncate -s $((size_mib << 20)) "$file.tmp"
    mv "$file.tmp" "$file"
}
corpora=()
make_corpus() { # name, then how to make it
    local name=$1 file=$disk/$1-$size_mib.txt
    shift
    if [ ! -f "$file" ] || [ "$(stat -c %s "$file")" != $((size_mib << 20)) ]; then
        "$@" "$file" || { echo "(no $name corpus on this machine)"; return; }
    fi
    # The same bytes as a plain four-spaces-to-a-tab substitution.
    "$tabulose" -S -D 4 -I "$file" -O "$disk/check.tab" >/dev/null
    sed 's/    /\t/g' "$file" | cmp -s - "$disk/check.tab" ||
        { echo "tabulose and sed differ on $name" >&2; exit 1; }
    rm -f "$disk/check.tab"
    corpora+=("$name")
}
generated() { "$build/bench/make_corpus" "$size_mib" >"$1"; }
sources() { # file, folder, pattern
    local files
    mapfile -d '' files < <(find "$2" -name "$3" -type f -print0 2>/dev/null | sort -z)
    [ ${#files[@]} -gt 0 ] && fill_from "$1" "${files[@]}"
}
headers() { sources "$1" /usr/include '*.h'; }
python_sources() {
    local library
    library=$(ls -d /usr/lib/python3* 2>/dev/null | sort -V | tail -n 1)
    [ -n "$library" ] && sources "$1" "$library" '*.py'
}
make_corpus generated generated
make_corpus headers headers
make_corpus python python_sources
if [ -n "$memory" ]; then
    for name in "${corpora[@]}"; do cp "$disk/$name-$size_mib.txt" "$memory/"; done
fi
corpus=$disk/generated-$size_mib.txt

# 1. The generated corpus on the disk.
names=("copy (dd bs=128K)" "tabulose -S" "sed 's/    /\\t/g'" "unexpand -a")
run_one() { # index, input, folder -> wall user sys peak status
    local out=$3/out
    rm -f "$out"
    sync # no tool pays for the write-back of another's output
    case $1 in
    0) "$measure" /dev/null /dev/null -- dd if="$2" of="$out" bs=128K status=none ;;
    1) "$measure" /dev/null /dev/null -- "$tabulose" -S -D 4 -I "$2" -O "$out" ;;
    2) "$measure" "$2" "$out" -- sed 's/    /\t/g' ;;
    3) "$measure" "$2" "$out" -- unexpand -a ;;
    esac
}
cat "$corpus" >/dev/null # into the page cache, so every tool reads from memory
declare -A wall cpu peak
for round in $(seq "$rounds"); do
    for k in "${!names[@]}"; do
        i=$(((k + round) % ${#names[@]}))
        read -r w u s m status < <(run_one "$i" "$corpus" "$disk")
        [ "$status" = 0 ] || { echo "${names[$i]} failed with status $status" >&2; exit 1; }
        wall[$i]+="$w "
        cpu[$i]+="$(sum "$u" "$s") "
        peak[$i]+="$m "
    done
done
rm -f "$disk/out"

echo "Generated corpus of $size_mib MiB shaped like source code, on the disk; $rounds rounds,"
echo "medians; $(nproc) CPUs."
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

# 2. tabulose -S against dd in every folder and on every corpus, the ratio per round.
folders=("disk:$disk")
[ -z "$memory" ] || folders+=("tmpfs:$memory")
echo
echo "tabulose -S against dd bs=128K, CPU time (user and system), $rounds rounds:"
echo
echo "| folder | corpus | dd CPU s | tabulose CPU s | CPU / dd, median | lowest-highest | tabulose peak RSS |"
echo "|---|---|---:|---:|---:|---:|---:|"
for entry in "${folders[@]}"; do
    label=${entry%%:*}
    folder=${entry#*:}
    for name in "${corpora[@]}"; do
        input=$folder/$name-$size_mib.txt
        cat "$input" >/dev/null
        dd_cpu="" tab_cpu="" ratios="" tab_peak=""
        for round in $(seq "$rounds"); do
            order=(0 1)
            [ $((round % 2)) = 0 ] && order=(1 0)
            for i in "${order[@]}"; do
                read -r w u s m status < <(run_one "$i" "$input" "$folder")
                [ "$status" = 0 ] || { echo "${names[$i]} failed on $name" >&2; exit 1; }
                if [ "$i" = 0 ]; then d=$(sum "$u" "$s"); else t=$(sum "$u" "$s"); tab_peak+="$m "; fi
            done
            dd_cpu+="$d " tab_cpu+="$t " ratios+="$(ratio "$t" "$d") "
        done
        rm -f "$folder/out"
        awk -v f="$label" -v n="$name" -v d="$(median "$dd_cpu")" -v t="$(median "$tab_cpu")" \
            -v r="$(median "$ratios")" -v lo="$(smallest "$ratios")" -v hi="$(largest "$ratios")" \
            -v m="$(largest "$tab_peak")" \
            'BEGIN {printf "| %s | %s | %.3f | %.3f | %.2f | %.2f-%.2f | %.1f MiB |\n", f, n, d, t, r, lo, hi, m / 1024}'
    done
done

# 3. Small files: what one run costs, and the self-check's part of it.
head -c 4096 "$corpus" >"$disk/small.txt"
"$build/bench/selfcheck_cost" "$tabulose" "$disk/tabulose-unchecked" >"$disk/selfcheck"
read -r size unit per_check <"$disk/selfcheck"
echo
echo "One run on a 4 KiB file, 400 runs of each, interleaved and rotated:"
echo
"$build/bench/small_files" 400 "$disk/small.txt" "$disk/small.out" "$tabulose" \
    "$disk/tabulose-unchecked"
echo "The same check in a process that has done it before: $per_check µs over the program's"
echo "own file ($size $unit)."
rm -f "$disk/small.txt" "$disk/small.out" "$disk/tabulose-unchecked" "$disk/selfcheck"

command -v tmux >/dev/null || { echo; echo "(no tmux: the display rows are left out)"; exit 0; }

# 4. In a real terminal: a tmux pane, its output also piped into a file to count it;
# 80x25 with and without the screen, then the screen at 80x24 and at 60x20 (no box).
socket=tabulose-bench-$$
config=$disk/tmux.conf
printf 'set -g status off\nset -g default-size 80x25\n' >"$config"
tmux -L "$socket" -f "$config" new-session -d -x 80 -y 25 "sleep 86400"
in_pane() { # size options -> "wall user sys peak status bytes_to_terminal"
    rm -f "$disk/out" "$disk/result" "$disk/tty-bytes"
    sync
    tmux -L "$socket" resize-window -x "${1%x*}" -y "${1#*x}"
    tmux -L "$socket" respawn-pane -k "sleep 0.3; LC_ALL=C.UTF-8 $measure /dev/null /dev/tty -- \
        $tabulose $2 -D 4 -I $corpus -O $disk/out >$disk/result; tmux wait-for -S bench-done; \
        sleep 86400"
    tmux -L "$socket" pipe-pane "cat >$disk/tty-bytes"
    tmux -L "$socket" wait-for bench-done
    tmux -L "$socket" pipe-pane
    sleep 0.1
    echo "$(cat "$disk/result") $(stat -c %s "$disk/tty-bytes")"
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
rm -f "$disk/out" "$disk/result" "$disk/tty-bytes" "$config"

echo
echo "In a tmux pane, the generated corpus:"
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

#!/usr/bin/env bash
# The benchmark: tabulose side by side with a plain copy (the limit) and the tools a
# user would take instead, in one run, as ratios measured in the same rounds, the
# order of the commands rotated from round to round. Prints Markdown tables:
#   1. the generated corpus on the disk: copy, tabulose, sed, unexpand;
#   2. tabulose -S against dd bs=128K on a disk folder and on tmpfs, for -D 1, 2, 3,
#      4, 8 and 0, each with the generated corpus, C headers (few runs), Python
#      (four-space indentation), dense indentation, text without spaces and all spaces:
#      the median ratio of CPU times and its lowest and highest across the rounds;
#   3. the conversion alone, in memory, kernel by kernel, and the user time of the
#      whole program on Python with four spaces;
#   4. one run on a 4 KiB file against true, cat, cp, unexpand and sed, 400 times
#      each, with the cost of the self-check in a whole run and warm, by each way;
#   5. with tmux: the progress screen in a pane, and the bytes it sends, at 80x25,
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

source bench/common.sh # median, smallest, largest, sum, ratio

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
dense() { "$build/bench/make_corpus" "$size_mib" dense >"$1"; }
no_spaces() { "$build/bench/make_corpus" "$size_mib" | tr ' ' '_' >"$1"; }
all_spaces() { head -c $((size_mib << 20)) /dev/zero | tr '\0' ' ' >"$1"; }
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
make_corpus dense dense
make_corpus nospaces no_spaces
make_corpus spaces all_spaces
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
run_rounds "$rounds" "$corpus" "$disk"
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

# 2. tabulose -S against dd in every folder, on every corpus, with every -D: each round
# runs dd and tabulose with each -D once, in an order rotated from round to round; a
# cell is the median of the rounds' ratios to that round's dd, with their range.
spaces_per_tab=(1 2 3 4 8 0)
run_tabulose() { # spaces per tab, input, folder -> wall user sys peak status
    local out=$3/out
    rm -f "$out"
    sync
    "$measure" /dev/null /dev/null -- "$tabulose" -S -D "$1" -I "$2" -O "$out"
}
folders=("disk:$disk")
[ -z "$memory" ] || folders+=("tmpfs:$memory")
declare -A cells dd_medians peaks python_user
for entry in "${folders[@]}"; do
    label=${entry%%:*}
    folder=${entry#*:}
    for name in "${corpora[@]}"; do
        input=$folder/$name-$size_mib.txt
        cat "$input" >/dev/null
        declare -A ratios=() users=()
        dd_cpu="" tab_peak=""
        runs=(dd "${spaces_per_tab[@]}")
        for round in $(seq "$rounds"); do
            declare -A round_cpu=()
            for k in "${!runs[@]}"; do
                run=${runs[$(((k + round) % ${#runs[@]}))]}
                if [ "$run" = dd ]; then
                    read -r w u s m status < <(run_one 0 "$input" "$folder")
                else
                    read -r w u s m status < <(run_tabulose "$run" "$input" "$folder")
                    tab_peak+="$m "
                    users[$run]+="$u "
                fi
                [ "$status" = 0 ] || { echo "$run failed on $name in $label" >&2; exit 1; }
                round_cpu[$run]=$(sum "$u" "$s")
            done
            dd_cpu+="${round_cpu[dd]} "
            for d in "${spaces_per_tab[@]}"; do
                ratios[$d]+="$(ratio "${round_cpu[$d]}" "${round_cpu[dd]}") "
            done
        done
        rm -f "$folder/out"
        for d in "${spaces_per_tab[@]}"; do
            cells[$label,$name,$d]=$(awk -v r="$(median "${ratios[$d]}")" \
                -v lo="$(smallest "${ratios[$d]}")" -v hi="$(largest "${ratios[$d]}")" \
                'BEGIN {printf "%.2f (%.2f-%.2f)", r, lo, hi}')
        done
        dd_medians[$label,$name]=$(median "$dd_cpu")
        peaks[$label,$name]=$(largest "$tab_peak")
        python_user[$label,$name]=$(median "${users[4]}")
    done
done

echo
echo "tabulose -S against dd bs=128K, CPU time (user and system): the median of $rounds rounds'"
echo "ratios, and in brackets the lowest and the highest:"
echo
echo "| folder | corpus | dd CPU s | -D 1 | -D 2 | -D 3 | -D 4 | -D 8 | -D 0 | tabulose peak RSS |"
echo "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|"
for entry in "${folders[@]}"; do
    label=${entry%%:*}
    for name in "${corpora[@]}"; do
        row="| $label | $name | $(awk -v d="${dd_medians[$label,$name]}" 'BEGIN {printf "%.3f", d}') |"
        for d in "${spaces_per_tab[@]}"; do row+=" ${cells[$label,$name,$d]} |"; done
        row+=" $(awk -v m="${peaks[$label,$name]}" 'BEGIN {printf "%.1f MiB", m / 1024}') |"
        echo "$row"
    done
done

# 3. The conversion alone: in memory, block by block as the program reads them, each
# kernel this processor runs; and the user time of the whole program.
echo
echo "The conversion alone, in GB/s: blocks of 512 KiB as the program reads them, the"
echo "best of 5 passes, the kernel the program chooses on this processor:"
echo
echo "| corpus | -D 1 | -D 2 | -D 3 | -D 4 | -D 8 | -D 0 | kernels |"
echo "|---|---:|---:|---:|---:|---:|---:|---|"
speed="$build/bench/conversion_speed"
for name in "${corpora[@]}"; do
    row="| $name |"
    chosen=""
    for d in "${spaces_per_tab[@]}"; do
        line=$("$speed" "$disk/$name-$size_mib.txt" "$d" | awk -F '\t' '$2 == "chosen"')
        kernel=${line%%$'\t'*}
        row+=" ${line##*$'\t'} |"
        case ", $chosen, " in *", $kernel, "*) ;; *) chosen+="${chosen:+, }$kernel" ;; esac
    done
    echo "$row $chosen |"
done
echo
echo "Every kernel this processor runs, -D 4, GB/s:"
echo
echo "| kernel | $(printf '%s | ' "${corpora[@]}")"
echo "|---|$(printf -- '---:|%.0s' "${corpora[@]}")"
declare -A by_kernel=()
kernel_order=()
for name in "${corpora[@]}"; do
    while IFS=$'\t' read -r kernel _ gbs; do
        [ -n "${by_kernel[$kernel]+set}" ] || kernel_order+=("$kernel")
        by_kernel[$kernel]+=" $gbs |"
    done < <("$speed" "$disk/$name-$size_mib.txt" 4)
done
for kernel in "${kernel_order[@]}"; do echo "| $kernel |${by_kernel[$kernel]}"; done
if [ -n "${python_user[disk,python]:-}" ]; then
    echo
    for entry in "${folders[@]}"; do
        label=${entry%%:*}
        awk -v l="$label" -v u="${python_user[$label,python]}" -v b=$((size_mib << 20)) \
            'BEGIN {printf "The whole program, -D 4 on python in the %s folder: %.3f s of user time", l, u
                    if (u > 0) printf ", %.1f GB/s", b / u / 1e9
                    print "."}'
    done
fi

# 4. Small files: what one run costs, and the self-check's part of it.
head -c 4096 "$corpus" >"$disk/small.txt"
"$build/bench/selfcheck_cost" "$tabulose" "$disk/tabulose-unchecked" >"$disk/selfcheck"
echo
echo "One run on a 4 KiB file, 400 runs of each, interleaved and rotated:"
echo
"$build/bench/small_files" 400 "$disk/small.txt" "$disk/small.out" "$tabulose" \
    "$disk/tabulose-unchecked"
echo
echo "The same check warm, in a process that has done it before, over the program's"
echo "$(head -n 1 "$disk/selfcheck") KiB of loaded parts, by each way this processor runs:"
echo
echo "| way | µs per check |"
echo "|---|---:|"
tail -n +2 "$disk/selfcheck" | while read -r way per_check; do echo "| $way | $per_check |"; done
rm -f "$disk/small.txt" "$disk/small.out" "$disk/tabulose-unchecked" "$disk/selfcheck"

command -v tmux >/dev/null || { echo; echo "(no tmux: the display rows are left out)"; exit 0; }

# 5. In a real terminal: a tmux pane, its output also piped into a file to count it;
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

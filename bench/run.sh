#!/usr/bin/env bash
# Side-by-side benchmark of deqov against GNU tar, cp and a 2048-byte copy loop.
#
#   bench/run.sh             build, make the data, print the table of medians
#   bench/run.sh syscalls    build, make the data, print strace -c summaries per member
#
# Settings (environment):
#   BUILD_DIR   build folder of the Release build       (default: <repo>/build/bench)
#   STATIC      link deqov statically, as the Release preset does: ON or OFF (default ON)
#   BIG_MB      size of the big member in MiB           (default 1024)
#   RUNS        runs per small row, at least 5          (default 20)
#   BIG_RUNS    runs per big row, at least 5            (default 5)
#   BIG_SYNC    1: sync before each big run, so that no write-back of an earlier run
#               competes with it (default 1)
#   HYPERFINE   0: do not use hyperfine even where it is installed (default 1)
#   WORK        folder for the data (default: a new folder from mktemp -d; removed at the end
#               unless KEEP=1)
#   KEEP        1: keep the data folder
#
# It is a benchmark, not a test: it asserts nothing and always ends with 0 unless a tool fails.
set -euo pipefail
export LC_ALL=C

BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO=$(cd "$BENCH_DIR/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$REPO/build/bench}
STATIC=${STATIC:-ON}
BIG_MB=${BIG_MB:-1024}
RUNS=${RUNS:-20}
BIG_RUNS=${BIG_RUNS:-5}
BIG_SYNC=${BIG_SYNC:-1}
HYPERFINE=${HYPERFINE:-1}
KEEP=${KEEP:-0}
MODE=${1:-table}
SMALL_COUNT=150

((RUNS < 5)) && RUNS=5
((BIG_RUNS < 5)) && BIG_RUNS=5
if [[ $HYPERFINE == 1 ]] && ! command -v hyperfine >/dev/null; then HYPERFINE=0; fi
[[ -x /usr/bin/time ]] || { echo "run.sh: /usr/bin/time is missing (Debian package 'time')" >&2; exit 1; }

log() { echo "# $*" >&2; }

# ---------------------------------------------------------------- build
log "building deqov in $BUILD_DIR (Release, static $STATIC)"
cmake -S "$REPO" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDEQOV_TESTS=OFF \
  -DDEQOV_STATIC="$STATIC" >/dev/null
cmake --build "$BUILD_DIR" >/dev/null
DEQOV=$BUILD_DIR/deqov
[[ -x $DEQOV ]] || { echo "run.sh: no program at $DEQOV" >&2; exit 1; }
COPY2048=$BUILD_DIR/copy2048
EMPTY=$BUILD_DIR/empty-static
cc -O2 -o "$COPY2048" "$BENCH_DIR/copy2048.c"
cc -O2 -static -o "$EMPTY" "$BENCH_DIR/empty.c"

# ---------------------------------------------------------------- data
if [[ -n ${WORK:-} ]]; then
  mkdir -p "$WORK"
else
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/deqov-bench.XXXXXX")
fi
WORK=$(cd "$WORK" && pwd)
cleanup() { [[ $KEEP == 1 ]] || rm -rf "$WORK"; }
trap cleanup EXIT
SMALL=$WORK/small
BIG=$WORK/big
mkdir -p "$SMALL" "$BIG"

log "data in $WORK: $SMALL_COUNT small files, one of $BIG_MB MiB"
RANDOM=7
NAMES=()
for ((i = 1; i <= SMALL_COUNT; i++)); do
  name=$(printf 'F%03d.DAT' "$i")
  NAMES+=("$name")
  [[ -f $SMALL/$name ]] || head -c $((1024 + RANDOM % 7169)) /dev/urandom >"$SMALL/$name"
done
if [[ ! -f $BIG/BIG.DAT ]] || (($(stat -c %s "$BIG/BIG.DAT") != BIG_MB * 1048576)); then
  head -c $((BIG_MB * 1048576)) /dev/urandom >"$BIG/BIG.DAT"
fi
cat "$BIG/BIG.DAT" >/dev/null  # into the page cache

# One run each per small file, into a fresh archive.
cat >"$WORK/add-each.sh" <<EOF
cd "$SMALL" || exit 1
for f in ${NAMES[*]}; do "\$@" "\$f" || exit 1; done
EOF

# The reference archives that the extract and list rows read.
rm -f "$SMALL/BENCH.QOV" "$SMALL/BENCH.TAR"
sh "$WORK/add-each.sh" "$DEQOV" -a BENCH.QOV
sh "$WORK/add-each.sh" tar -rf BENCH.TAR
rm -f "$BIG/BIG.QOV"
(cd "$BIG" && "$DEQOV" -a BIG.QOV BIG.DAT)
cat "$BIG/BIG.QOV" >/dev/null

# ---------------------------------------------------------------- timing
# median_of: the median of the numbers on standard input.
median_of() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) exit 1
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# measure RUNS DIR OUTPUT PREPARE PROGRAM ARGS...: prints the median wall time in seconds of
# running PROGRAM ARGS in the folder DIR with standard output to the file OUTPUT. PREPARE is shell
# text run before each run and not timed. No shell starts the program under hyperfine; in the
# shell's own loop the cost of forking the subshell is measured apart and taken off.
measure() {
  local runs=$1 dir=$2 output=$3 prepare=$4
  shift 4
  if [[ $HYPERFINE == 1 ]]; then
    local csv=$WORK/hyperfine.csv command
    command=$(printf '%q ' "$@")
    (cd "$dir" && hyperfine --style none --shell none --warmup 1 --runs "$runs" \
      --prepare "sh -c $(printf '%q' "$prepare")" --output "$output" \
      --export-csv "$csv" --command-name run "$command" >/dev/null)
    awk -F, 'NR == 2 { print $4 }' "$csv"
  else
    local i t0 t1 times=() base=()
    for ((i = 0; i <= runs; i++)); do  # run 0 is the warm-up
      eval "$prepare"
      t0=$EPOCHREALTIME
      (cd "$dir" && exec "$@" >"$output")
      t1=$EPOCHREALTIME
      ((i > 0)) && times+=("$t0 $t1")
      t0=$EPOCHREALTIME
      (cd "$dir" && : >"$output")
      t1=$EPOCHREALTIME
      base+=("$t0 $t1")
    done
    local fork_cost
    fork_cost=$(printf '%s\n' "${base[@]}" | awk '{ print $2 - $1 }' | median_of)
    printf '%s\n' "${times[@]}" | awk -v s="$fork_cost" '{ print $2 - $1 - s }' | median_of
  fi
}

# peak_rss RUNS PREPARE COMMAND...: the median of GNU time's maximum resident set, in KiB.
peak_rss() {
  local runs=$1 prepare=$2 i
  shift 2
  for ((i = 0; i < runs; i++)); do
    eval "$prepare"
    /usr/bin/time -f %M -o "$WORK/rss" "$@" >/dev/null
    cat "$WORK/rss"
  done | median_of
}

SYNC=:
[[ $BIG_SYNC == 1 ]] && SYNC=sync

if [[ $MODE == syscalls ]]; then
  # ------------------------------------------------------------ strace -c per member
  command -v strace >/dev/null || { echo "run.sh: strace is missing" >&2; exit 1; }
  # sum_strace FILES...: adds up strace -c tables; prints calls, errors and seconds per name.
  sum_strace() {
    awk '$NF ~ /^[a-z_0-9]+$/ && $1 ~ /^[0-9.]+$/ && $NF != "total" {
      calls = $4; errs = (NF == 6) ? $5 : 0
      c[$NF] += calls; e[$NF] += errs; s[$NF] += $2 }
      END { for (n in c) printf "%-16s %8d %6d %10.6f\n", n, c[n], e[n], s[n] }' "$@" |
      sort -k2,2nr
  }
  report() {
    local title=$1 per=$2
    shift 2
    echo
    echo "## $title (calls per member = calls / $per)"
    echo '```'
    printf '%-16s %8s %6s %10s %10s\n' syscall calls errors seconds per-member
    sum_strace "$@" | awk -v p="$per" '{ printf "%-16s %8d %6d %10.6f %10.2f\n", $1, $2, $3, $4, $2 / p
      t += $2; ts += $4 } END { printf "%-16s %8d %6s %10.6f %10.2f\n", "total", t, "", ts, t / p }'
    echo '```'
  }
  S=$WORK/strace
  rm -rf "$S" && mkdir -p "$S"
  trace_each() {  # trace_each PREFIX COMMAND...: one strace -c table per small file added
    local prefix=$1 f
    shift
    for f in "${NAMES[@]}"; do (cd "$SMALL" && strace -c -o "$S/$prefix.$f" "$@" "$f" >/dev/null); done
  }
  rm -f "$SMALL/ADD.QOV" "$SMALL/ADD.TAR"
  trace_each add-deqov "$DEQOV" -a ADD.QOV
  trace_each add-tar tar -rf ADD.TAR
  report "row 1, deqov -a, $SMALL_COUNT runs" $SMALL_COUNT "$S"/add-deqov.*
  report "row 1, tar -rf, $SMALL_COUNT runs" $SMALL_COUNT "$S"/add-tar.*
  rm -rf "$SMALL/X" && mkdir "$SMALL/X"
  (cd "$SMALL/X" && strace -c -o "$S/ext-deqov" "$DEQOV" -e ../BENCH.QOV '*.*')
  rm -rf "$SMALL/X" && mkdir "$SMALL/X"
  (cd "$SMALL/X" && strace -c -o "$S/ext-tar" tar -xf ../BENCH.TAR)
  report "row 2, deqov -e '*.*', one run" $SMALL_COUNT "$S/ext-deqov"
  report "row 2, tar -xf, one run" $SMALL_COUNT "$S/ext-tar"
  (cd "$SMALL" && strace -c -o "$S/list-deqov" "$DEQOV" -l BENCH.QOV LIST.TXT)
  (cd "$SMALL" && strace -c -o "$S/list-tar" tar -tf BENCH.TAR >LIST.TXT)
  report "row 3, deqov -l, one run" $SMALL_COUNT "$S/list-deqov"
  report "row 3, tar -tf, one run" $SMALL_COUNT "$S/list-tar"
  (strace -c -o "$S/empty" "$EMPTY")
  report "floor: a static program that does nothing" 1 "$S/empty"
  exit 0
fi

# ---------------------------------------------------------------- the table
log "row 1: $SMALL_COUNT adds, one run each; the whole loop timed"
ADD_RUNS=$(((RUNS + 1) / 2)); ((ADD_RUNS < 5)) && ADD_RUNS=5
N=/dev/null
t_add_deqov=$(measure $ADD_RUNS "$SMALL" $N "rm -f '$SMALL/ADD.QOV'" sh "$WORK/add-each.sh" "$DEQOV" -a ADD.QOV)
t_add_tar=$(measure $ADD_RUNS "$SMALL" $N "rm -f '$SMALL/ADD.TAR'" sh "$WORK/add-each.sh" tar -rf ADD.TAR)
# The same loop running a program that does nothing: the share of the shell and of exec.
t_add_empty=$(measure $ADD_RUNS "$SMALL" $N ":" sh "$WORK/add-each.sh" "$EMPTY")

log "row 2: extract all"
X=$SMALL/X
mkdir -p "$X"
CLEAR_X="find '$X' -mindepth 1 -delete"
t_ext_deqov=$(measure $RUNS "$X" $N "$CLEAR_X" "$DEQOV" -e ../BENCH.QOV '*.*')
t_ext_tar=$(measure $RUNS "$X" $N "$CLEAR_X" tar -xf ../BENCH.TAR)

log "row 3: list"
L=$SMALL/LIST.TXT
t_list_deqov=$(measure $RUNS "$SMALL" $N "rm -f '$L'" "$DEQOV" -l BENCH.QOV LIST.TXT)
t_list_tar=$(measure $RUNS "$SMALL" "$L" "rm -f '$L'" tar -tf BENCH.TAR)
t_empty=$(measure $RUNS "$SMALL" $N ":" "$EMPTY")

log "row 4: one member of $BIG_MB MiB, $BIG_RUNS runs each"
BX=$BIG/X
mkdir -p "$BX"
t_big_add=$(measure $BIG_RUNS "$BIG" $N "rm -f '$BIG/ADD.QOV'; $SYNC" "$DEQOV" -a ADD.QOV BIG.DAT)
t_big_ext=$(measure $BIG_RUNS "$BX" $N "rm -f '$BX/BIG.DAT'; $SYNC" "$DEQOV" -e ../BIG.QOV BIG.DAT)
t_big_cp=$(measure $BIG_RUNS "$BIG" $N "rm -f '$BIG/COPY.DAT'; $SYNC" cp BIG.DAT COPY.DAT)
t_big_c2k=$(measure $BIG_RUNS "$BIG" $N "rm -f '$BIG/COPY.DAT'; $SYNC" "$COPY2048" BIG.DAT COPY.DAT)
rm -f "$BIG/ADD.QOV" "$BIG/COPY.DAT" "$BX/BIG.DAT"

log "row 5: peak resident set"
R=5
rss_add_small=$(cd "$SMALL" && peak_rss $R "rm -f ONE.QOV" "$DEQOV" -a ONE.QOV F075.DAT)
rss_tar_add_small=$(cd "$SMALL" && peak_rss $R "rm -f ONE.TAR" tar -rf ONE.TAR F075.DAT)
rm -f "$SMALL/ONE.QOV" "$SMALL/ONE.TAR"
rss_ext_small=$(cd "$X" && peak_rss $R ":" "$DEQOV" -e ../BENCH.QOV F075.DAT)
rss_tar_ext_small=$(cd "$X" && peak_rss $R ":" tar -xf ../BENCH.TAR F075.DAT)
rss_list=$(cd "$SMALL" && peak_rss $R ":" "$DEQOV" -l BENCH.QOV LIST.TXT)
rss_tar_list=$(cd "$SMALL" && peak_rss $R ":" tar -tf BENCH.TAR)
rss_add_big=$(cd "$BIG" && peak_rss $R "rm -f ADD.QOV" "$DEQOV" -a ADD.QOV BIG.DAT)
rss_ext_big=$(cd "$BX" && peak_rss $R "rm -f BIG.DAT" "$DEQOV" -e ../BIG.QOV BIG.DAT)
rss_cp_big=$(cd "$BIG" && peak_rss $R "rm -f COPY.DAT" cp BIG.DAT COPY.DAT)
rss_c2k_big=$(cd "$BIG" && peak_rss $R "rm -f COPY.DAT" "$COPY2048" BIG.DAT COPY.DAT)
rm -f "$BIG/ADD.QOV" "$BIG/COPY.DAT" "$BX/BIG.DAT"

# ---------------------------------------------------------------- print
ms() { awk -v t="$1" -v d="${2:-1}" 'BEGIN { printf "%.3f", t * 1000 / d }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { [[ $2 == - ]] && { echo reference; return; }
  awk -v r="$1" -v lim="$2" 'BEGIN { print (r <= lim) ? "yes" : "no" }'; }
row() {  # row LABEL DEQOV_SECONDS PEER PEER_SECONDS DIVISOR LIMIT
  local r
  r=$(ratio "$2" "$4")
  printf '| %s | %s | %s | %s | %s | <= %s | %s |\n' "$1" "$(ms "$2" "$5")" "$3" "$(ms "$4" "$5")" \
    "$r" "$6" "$(verdict "$r" "$6")"
}
rss_row() {  # rss_row LABEL DEQOV_KIB PEER PEER_KIB
  printf '| %s | %s | %s | %s | %s | <= 2048 KiB | %s |\n' "$1" "$2" "$3" "$4" "$(ratio "$2" "$4")" \
    "$(verdict "$2" 2048)"
}

echo
echo "Medians; times in ms per deqov run (row 1: per file added, over $ADD_RUNS loops of" \
  "$SMALL_COUNT runs; rows 2, 3: $RUNS runs; row 4: $BIG_RUNS runs of $BIG_MB MiB)." \
  "Timer: $([[ $HYPERFINE == 1 ]] && hyperfine --version || echo "the shell's own loop")."
echo
echo "| row | deqov | peer | peer | deqov / peer | target | met |"
echo "|---|---:|---|---:|---:|---|---|"
row "1. add one small file (-a)" "$t_add_deqov" "tar -rf" "$t_add_tar" $SMALL_COUNT 0.5
row "2. extract 150 (-e '*.*')" "$t_ext_deqov" "tar -xf" "$t_ext_tar" 1 0.5
row "3. list 150 (-l)" "$t_list_deqov" "tar -tf > file" "$t_list_tar" 1 0.5
row "4. add $BIG_MB MiB (-a)" "$t_big_add" "cp" "$t_big_cp" 1 "-"
row "4. add $BIG_MB MiB (-a)" "$t_big_add" "copy2048" "$t_big_c2k" 1 1.05
row "4. extract $BIG_MB MiB (-e)" "$t_big_ext" "cp" "$t_big_cp" 1 "-"
row "4. extract $BIG_MB MiB (-e)" "$t_big_ext" "copy2048" "$t_big_c2k" 1 1.05
echo
echo "| row 5: peak resident set | deqov KiB | peer | peer KiB | deqov / peer | target | met |"
echo "|---|---:|---|---:|---:|---|---|"
rss_row "add one small file" "$rss_add_small" "tar -rf" "$rss_tar_add_small"
rss_row "extract one small member" "$rss_ext_small" "tar -xf" "$rss_tar_ext_small"
rss_row "list 150" "$rss_list" "tar -tf" "$rss_tar_list"
rss_row "add $BIG_MB MiB" "$rss_add_big" "cp" "$rss_cp_big"
rss_row "extract $BIG_MB MiB" "$rss_ext_big" "copy2048" "$rss_c2k_big"
echo
echo "Floors: a static program that does nothing takes $(ms "$t_empty") ms per run;" \
  "the row-1 loop running it instead of deqov takes $(ms "$t_add_empty" $SMALL_COUNT) ms per file."

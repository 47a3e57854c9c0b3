#!/usr/bin/env bash
# Side-by-side benchmark of deqov and qov against C floors, GNU tar and cp.
#
#   bench/run.sh             build, make the data, print the table
#   bench/run.sh syscalls    the same data; strace -c of every row, per member
#   bench/run.sh scaling     the rows again for 1, 10, 50 and 150 members and for one member of
#                            1 KiB to BIG_MB MiB
#   bench/run.sh start       what starting a program costs: deqov on musl and on glibc, C programs
#                            that do nothing, linked in several ways
#
# Every row is a pair, deqov (or qov) and its peer, measured in the same hyperfine run: ROUNDS
# runs of hyperfine with both commands, the order swapped from one round to the next. A row
# gives the median over the rounds of each command's median, the median of the rounds' ratios
# and their spread (least and greatest ratio of a round).
#
# Settings (environment):
#   QUICK       1: tiny data and one run of everything, to see that the script works (CI)
#   BUILD_DIR   build folder of the Release build        (default: <repo>/build/bench)
#   ROUNDS      hyperfine runs per row                   (default 5)
#   RUNS        runs of each command per round, small rows (default 20)
#   BIG_MB      size of the big member in MiB            (default 1024)
#   BIG_RUNS    runs of each command per round, big rows (default 1)
#   BIG_SYNC    1: sync before each big run, so that no write-back of an earlier run competes
#               with it (default 1)
#   WORK        folder for the data (default: a new one from mktemp -d, removed at the end
#               unless KEEP=1)
#
# Missing tools (hyperfine, GNU time; strace for `syscalls`) are installed with apt-get. The table
# ends with the rows of bench/export_mount.sh (qov export and qov mount) and of bench/peers.sh (qov
# against tar, bsdtar, zip, 7z, cp, cat and archivemount), run with the same settings. It is a benchmark, not a test: it asserts nothing about times and ends with 0 unless
# a command fails.
set -euo pipefail
export LC_ALL=C

BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO=$(cd "$BENCH_DIR/.." && pwd)
MODE=${1:-table}
QUICK=${QUICK:-0}
BUILD_DIR=$(realpath -m "${BUILD_DIR:-$REPO/build/bench}")
if [[ $QUICK == 1 ]]; then
  ROUNDS=1 RUNS=1 BIG_RUNS=1 BIG_MB=${BIG_MB:-1} BIG_SYNC=0 WARMUP=0
else
  ROUNDS=${ROUNDS:-5} RUNS=${RUNS:-20} BIG_RUNS=${BIG_RUNS:-1} BIG_MB=${BIG_MB:-1024}
  BIG_SYNC=${BIG_SYNC:-1} WARMUP=2
fi
KEEP=${KEEP:-0}
COUNT=150

log() { echo "# $*" >&2; }

# A shell that starts this in the background without job control hands SIGINT on ignored, and a
# deqov started so keeps it ignored and installs no handler: two system calls fewer than a run
# from a terminal makes.
if [[ $(trap -p INT) == *"''"* ]]; then
  log "SIGINT is ignored here: deqov will skip its handler; run from a terminal for a user's times"
fi

# shellcheck source=bench/pairs.sh
source "$BENCH_DIR/pairs.sh"
need hyperfine hyperfine
need /usr/bin/time time
need tar tar
# By their paths, so that the loops search no PATH for them.
TAR=$(command -v tar) CP=$(command -v cp)
[[ $MODE == syscalls ]] && need strace strace

# ---------------------------------------------------------------- build
log "building deqov and qov in $BUILD_DIR (Release, static deqov)"
# shellcheck source=bench/build_programs.sh
source "$BENCH_DIR/build_programs.sh"
build_programs -DDEQOV_STATIC=ON
for program in "$DEQOV" "$QOV"; do
  [[ -x $program ]] || { echo "run.sh: no program at $program" >&2; exit 1; }
done
# The floors start as cheaply as a C program can: linked statically, against musl where
# Debian's musl-tools are installed.
FLOORS=$BUILD_DIR/floors
mkdir -p "$FLOORS"
FLOOR_CC=(cc -static)
command -v musl-gcc >/dev/null && FLOOR_CC=(musl-gcc -static)
for floor in copy2048 floor_extract floor_list floor_add each; do
  "${FLOOR_CC[@]}" -O2 -Wall -o "$FLOORS/$floor" "$BENCH_DIR/$floor.c"
done
cc -O2 -static -nostdlib -o "$FLOORS/exit_only" "$BENCH_DIR/exit_only.c"
COPY2048=$FLOORS/copy2048 EACH=$FLOORS/each EXIT_ONLY=$FLOORS/exit_only

# ---------------------------------------------------------------- data
if [[ -n ${WORK:-} ]]; then
  mkdir -p "$WORK"
else
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/deqov-bench.XXXXXX")
fi
WORK=$(cd "$WORK" && pwd)
cleanup() { [[ $KEEP == 1 ]] || rm -rf "$WORK"; }
trap cleanup EXIT
SMALL=$WORK/small BIG=$WORK/big X=$WORK/small/X BX=$WORK/big/X
mkdir -p "$SMALL" "$BIG" "$X" "$BX"

# make_small DIR N: N files of 1 to 8 KiB, F001.DAT on, the same bytes every time.
make_small() {
  local dir=$1 n=$2 i name
  RANDOM=7
  for ((i = 1; i <= n; i++)); do
    name=$(printf 'F%03d.DAT' "$i")
    local size=$((1024 + RANDOM % 7169))
    [[ -f $dir/$name ]] && (($(stat -c %s "$dir/$name") == size)) && continue
    head -c "$size" /dev/urandom >"$dir/$name"
  done
}
names() { local i; for ((i = 1; i <= $1; i++)); do printf 'F%03d.DAT ' "$i"; done; }
# make_big FILE KIB: a file of that many KiB of random bytes, in the page cache.
make_big() {
  if [[ ! -f $1 ]] || (($(stat -c %s "$1") != $2 * 1024)); then
    head -c $(($2 * 1024)) /dev/urandom >"$1"
  fi
  cat "$1" >/dev/null
}

log "data in $WORK: $COUNT small files, one of $BIG_MB MiB"
make_small "$SMALL" $COUNT
make_big "$BIG/BIG.DAT" $((BIG_MB * 1024))
# The archives the rows read: all 150 files, the first 149, and the big one.
(
  cd "$SMALL"
  rm -f BENCH.QOV BENCH.TAR A149.QOV
  # shellcheck disable=SC2046
  "$EACH" "$DEQOV" -a BENCH.QOV ::: $(names $COUNT)
  # shellcheck disable=SC2046
  "$EACH" "$TAR" -rf BENCH.TAR ::: $(names $COUNT)
  # shellcheck disable=SC2046
  "$EACH" "$DEQOV" -a A149.QOV ::: $(names $((COUNT - 1)))
)
(cd "$BIG" && rm -f BIG.QOV && "$DEQOV" -a BIG.QOV BIG.DAT && cat BIG.QOV >/dev/null)

SYNC=:
[[ $BIG_SYNC == 1 ]] && SYNC=sync
CLEAR_X="find '$X' -mindepth 1 -delete"
CLEAR_BX="find '$BX' -mindepth 1 -delete; $SYNC"

# ---------------------------------------------------------------- pairs
NAMES=$(names $COUNT)
E=/dev/null

if [[ $MODE == table ]]; then
  log "add: $COUNT files, one run each, into a new archive"
  pair "$SMALL" $E $(((RUNS + 1) / 2)) "rm -f ADD.QOV" "$(q "$EACH") $(q "$DEQOV") -a ADD.QOV ::: $NAMES" \
    "rm -f ADD.TAR" "$(q "$EACH") $(q "$TAR") -rf ADD.TAR ::: $NAMES"
  row "add $COUNT files, one run each" "deqov -a" "tar -rf" $COUNT 0.25
  pair "$SMALL" $E $(((RUNS + 1) / 2)) "rm -f ADD.QOV" "$(q "$EACH") $(q "$DEQOV") -a ADD.QOV ::: $NAMES" \
    "rm -f ADD.FLR" "$(q "$EACH") $(q "$FLOORS/floor_add") ADD.FLR ::: $NAMES"
  row "add $COUNT files, one run each" "deqov -a" "add floor" $COUNT -
  pair "$SMALL" $E $(((RUNS + 1) / 2)) ":" "$(q "$EACH") $(q "$EXIT_ONLY") ::: $NAMES" \
    "rm -f ADD.TAR" "$(q "$EACH") $(q "$TAR") -rf ADD.TAR ::: $NAMES"
  row "the loop alone: $COUNT runs" "exit only" "tar -rf" $COUNT -
  pair "$SMALL" $E "$RUNS" "cp A149.QOV ADD.QOV" "$(q "$DEQOV") -a ADD.QOV F150.DAT" \
    "rm -f ADD.QOV" "$(q "$DEQOV") -a ADD.QOV F150.DAT"
  row "one add into an archive of 149 members, against the first add" "deqov -a" "deqov -a" 1 1.1

  log "list"
  pair "$SMALL" "$SMALL/LIST.OUT" "$RUNS" "rm -f LIST.TXT" "$(q "$DEQOV") -l BENCH.QOV LIST.TXT" \
    "rm -f LIST.OUT" "$(q "$TAR") -tf BENCH.TAR"
  row "list $COUNT members" "deqov -l" "tar -tf" 1 0.25
  pair "$SMALL" $E "$RUNS" "rm -f LIST.TXT" "$(q "$DEQOV") -l BENCH.QOV LIST.TXT" \
    "rm -f LIST.FLR" "$(q "$FLOORS/floor_list") BENCH.QOV LIST.FLR"
  row "list $COUNT members" "deqov -l" "list floor" 1 -
  pair "$SMALL" "$SMALL/LIST.OUT" "$RUNS" "rm -f LIST.FLR" "$(q "$FLOORS/floor_list") -s BENCH.QOV LIST.FLR" \
    "rm -f LIST.OUT" "$(q "$TAR") -tf BENCH.TAR"
  row "list $COUNT members, the floor reading the folder" "list floor -s" "tar -tf" 1 -
  pair "$SMALL" $E "$RUNS" "rm -f LIST.TXT" "$(q "$DEQOV") -l BENCH.QOV LIST.TXT" \
    "rm -f LIST.FLR" "$(q "$FLOORS/floor_list") -s BENCH.QOV LIST.FLR"
  row "list $COUNT members" "deqov -l" "list floor -s" 1 -
  pair "$SMALL" "$SMALL/LIST.OUT" "$RUNS" "rm -f LIST.OUT" "$(q "$QOV") list --long BENCH.QOV" \
    "rm -f LIST.OUT" "$(q "$TAR") -tvf BENCH.TAR"
  row "list $COUNT members, long" "qov list --long" "tar -tvf" 1 0.5

  log "extract"
  # Creating and removing 150 files a run makes these the noisiest of the small rows: three times
  # the runs, and the floor against itself for the noise that remains.
  XRUNS=$((RUNS * 3))
  pair "$X" $E "$XRUNS" "$CLEAR_X" "$(q "$DEQOV") -e ../BENCH.QOV *.*" \
    "$CLEAR_X" "$(q "$FLOORS/floor_extract") ../BENCH.QOV"
  row "extract $COUNT members" "deqov -e" "extract floor" 1 1.05
  pair "$X" $E "$XRUNS" "$CLEAR_X" "$(q "$FLOORS/floor_extract") ../BENCH.QOV" \
    "$CLEAR_X" "$(q "$FLOORS/floor_extract") ../BENCH.QOV"
  row "control: extract $COUNT members, the floor against itself" "extract floor" "extract floor" 1 -
  pair "$X" $E "$RUNS" "$CLEAR_X" "$(q "$DEQOV") -e ../BENCH.QOV *.*" "$CLEAR_X" "$(q "$TAR") -xf ../BENCH.TAR"
  row "extract $COUNT members" "deqov -e" "tar -xf" 1 -

  log "a run that does nothing"
  pair "$SMALL" $E $((RUNS * 5)) ":" "$(q "$DEQOV") -x A B" ":" "$(q "$EXIT_ONLY")"
  row "a run that does nothing" "deqov -x A B" "exit only" 1 1.15

  log "one member of $BIG_MB MiB"
  pair "$BIG" $E "$BIG_RUNS" "rm -f ADD.QOV; $SYNC" "$(q "$DEQOV") -a ADD.QOV BIG.DAT" \
    "rm -f COPY.DAT; $SYNC" "$(q "$COPY2048") BIG.DAT COPY.DAT 0 3300"
  row "add $BIG_MB MiB" "deqov -a" "copy2048 to 3300" 1 1.03
  # The same program on both sides: how far from 1 the noise of this machine alone moves a ratio.
  pair "$BIG" $E "$BIG_RUNS" "rm -f ADD.QOV; $SYNC" "$(q "$COPY2048") BIG.DAT ADD.QOV 0 3300" \
    "rm -f COPY.DAT; $SYNC" "$(q "$COPY2048") BIG.DAT COPY.DAT 0 3300"
  row "control: $BIG_MB MiB, the floor against itself" "copy2048 to 3300" "copy2048 to 3300" 1 -
  pair "$BX" $E "$BIG_RUNS" "$CLEAR_BX" "$(q "$DEQOV") -e ../BIG.QOV BIG.DAT" \
    "$CLEAR_BX" "$(q "$COPY2048") ../BIG.QOV COPY.DAT 3300 0"
  row "extract $BIG_MB MiB" "deqov -e" "copy2048 from 3300" 1 1.03
  pair "$BIG" $E "$BIG_RUNS" "$CLEAR_BX" "$(q "$QOV") extract -C X BIG.QOV" \
    "$CLEAR_BX" "$(q "$CP") BIG.DAT X/COPY.DAT"
  row "extract $BIG_MB MiB" "qov extract" "cp" 1 1.1
  rm -f "$BIG/ADD.QOV" "$BIG/COPY.DAT"
  find "$BX" -mindepth 1 -delete

  log "peak resident set"
  # rss PREPARE COMMAND...: the median of GNU time's maximum resident set, in KiB.
  rss() {
    local prepare=$1 i
    shift
    for ((i = 0; i < 5; i++)); do
      eval "$prepare"
      /usr/bin/time -f %M -o "$WORK/rss" "$@" >/dev/null
      cat "$WORK/rss"
    done | median
  }
  RSS=()
  # rss_row LABEL KIB PEER PEER_KIB
  rss_row() {
    local met
    met=$(awk -v k="$2" 'BEGIN { print (k <= 1024) ? "yes" : "no" }')
    RSS+=("| $1 | $2 | $3 | $4 | <= 1024 | $met |")
  }
  cd "$SMALL"
  rss_row "add a small file" "$(rss "rm -f ONE.QOV" "$DEQOV" -a ONE.QOV F075.DAT)" \
    "tar -rf" "$(rss "rm -f ONE.TAR" tar -rf ONE.TAR F075.DAT)"
  rss_row "list $COUNT" "$(rss ":" "$DEQOV" -l BENCH.QOV LIST.TXT)" "tar -tf" "$(rss ":" tar -tf BENCH.TAR)"
  cd "$X"
  rss_row "extract $COUNT" "$(rss "$CLEAR_X" "$DEQOV" -e ../BENCH.QOV '*.*')" \
    "tar -xf" "$(rss "$CLEAR_X" tar -xf ../BENCH.TAR)"
  cd "$BIG"
  rss_row "add $BIG_MB MiB" "$(rss "rm -f ADD.QOV" "$DEQOV" -a ADD.QOV BIG.DAT)" \
    "cp" "$(rss "rm -f COPY.DAT" cp BIG.DAT COPY.DAT)"
  cd "$BX"
  rss_row "extract $BIG_MB MiB" "$(rss "rm -f BIG.DAT" "$DEQOV" -e ../BIG.QOV BIG.DAT)" \
    "copy2048" "$(rss "rm -f COPY.DAT" "$COPY2048" ../BIG.QOV COPY.DAT 3300 0)"
  cd "$REPO"

  echo
  echo "Times in ms per run (the add loops: per file); each row one pair, $ROUNDS rounds of" \
    "$RUNS runs of each command ($BIG_RUNS for the $BIG_MB MiB rows, $(((RUNS + 1) / 2)) for the" \
    "loops, $((RUNS * 3)) for the extractions of $COUNT members, $((RUNS * 5)) for the run that does" \
    "nothing); $(hyperfine --version); deqov" \
    "$([[ $(file -b "$DEQOV") == *"statically linked"* ]] && echo static)" \
    "$(grep -qa 'musl' "$DEQOV" && echo 'on musl' || echo 'on glibc')."
  echo
  echo "| row | command | ms | peer | ms | ratio | spread | target | met |"
  echo "|---|---|---:|---|---:|---:|---|---|---|"
  printf '%s\n' "${TABLE[@]}"
  echo
  echo "| peak resident set | deqov KiB | peer | peer KiB | target KiB | met |"
  echo "|---|---:|---|---:|---|---|"
  printf '%s\n' "${RSS[@]}"
  # The rows of qov export and qov mount, from their own script, on their own data.
  if [[ -x $BENCH_DIR/export_mount.sh ]]; then
    log "qov export and qov mount (bench/export_mount.sh)"
    echo
    BUILD_DIR=$BUILD_DIR WORK=$WORK/export-mount KEEP=1 BIG_MB=$BIG_MB RUNS=$RUNS \
      BIG_RUNS=$((BIG_RUNS * ROUNDS)) MOUNT_RUNS=$(((ROUNDS + 1) / 2 * 3)) \
      "$BENCH_DIR/export_mount.sh"
  fi
  # qov against the tools a user would take for the same jobs, on their own data.
  log "qov against its peers (bench/peers.sh)"
  echo
  BUILD_DIR=$BUILD_DIR WORK=$WORK/peers KEEP=1 QUICK=$QUICK BIG_MB=$BIG_MB ROUNDS=$ROUNDS \
    RUNS=$RUNS BIG_RUNS=$BIG_RUNS "$BENCH_DIR/peers.sh"
  exit 0
fi

if [[ $MODE == syscalls ]]; then
  S=$WORK/strace
  rm -rf "$S" && mkdir -p "$S"
  # trace NAME DIR COMMAND...: strace -c of the command and of the children it starts.
  trace() {
    local name=$1 dir=$2
    shift 2
    (cd "$dir" && strace -f -c -o "$S/$name" "$@" >/dev/null)
  }
  # report TITLE PER NAME: the calls of the trace NAME, in all and divided by PER.
  report() {
    echo
    echo "### $1 (per member: calls / $2)"
    echo '```'
    printf '%-16s %8s %7s %10s\n' syscall calls errors per-member
    awk -v p="$2" '$NF ~ /^[a-z_0-9]+$/ && $1 ~ /^[0-9.]+$/ && $NF != "total" {
        calls = $4; errors = (NF == 6) ? $5 : 0
        printf "%-16s %8d %7d %10.2f\n", $NF, calls, errors, calls / p }' "$S/$3" | sort -k2,2nr
    awk -v p="$2" '$NF == "total" { printf "%-16s %8d %7s %10.2f\n", "total", $4, "", $4 / p }' \
      "$S/$3"
    echo '```'
  }
  rm -f "$SMALL/ADD.QOV" "$SMALL/ADD.TAR" "$SMALL/ADD.FLR"
  # shellcheck disable=SC2086
  trace add "$SMALL" "$EACH" "$DEQOV" -a ADD.QOV ::: $NAMES
  # shellcheck disable=SC2086
  trace add-tar "$SMALL" "$EACH" "$TAR" -rf ADD.TAR ::: $NAMES
  # shellcheck disable=SC2086
  trace add-floor "$SMALL" "$EACH" "$FLOORS/floor_add" ADD.FLR ::: $NAMES
  trace loop "$SMALL" "$EACH" "$EXIT_ONLY" ::: $NAMES
  report "deqov -a, $COUNT runs into a new archive (with the loop's own calls)" $COUNT add
  report "tar -rf, $COUNT runs" $COUNT add-tar
  report "add floor, $COUNT runs" $COUNT add-floor
  report "the loop alone, running the exit-only program" $COUNT loop
  cp "$SMALL/A149.QOV" "$SMALL/ADD.QOV"
  trace add150 "$SMALL" "$DEQOV" -a ADD.QOV F150.DAT
  rm -f "$SMALL/ADD.QOV"
  trace add1 "$SMALL" "$DEQOV" -a ADD.QOV F150.DAT
  report "deqov -a, the 150th add" 1 add150
  report "deqov -a, the first add" 1 add1
  trace list "$SMALL" "$DEQOV" -l BENCH.QOV LIST.TXT
  trace list-tar "$SMALL" tar -tf BENCH.TAR
  trace list-floor "$SMALL" "$FLOORS/floor_list" BENCH.QOV LIST.FLR
  trace list-floor-scan "$SMALL" "$FLOORS/floor_list" -s BENCH.QOV LIST.FLR
  trace list-qov "$SMALL" "$QOV" list --long BENCH.QOV
  trace list-tar-long "$SMALL" tar -tvf BENCH.TAR
  report "deqov -l" $COUNT list
  report "tar -tf" $COUNT list-tar
  report "list floor" $COUNT list-floor
  report "list floor -s, reading the folder" $COUNT list-floor-scan
  report "qov list --long" $COUNT list-qov
  report "tar -tvf" $COUNT list-tar-long
  for who in deqov floor tar; do
    find "$X" -mindepth 1 -delete
    case $who in
      deqov) trace extract "$X" "$DEQOV" -e ../BENCH.QOV '*.*' ;;
      floor) trace extract-floor "$X" "$FLOORS/floor_extract" ../BENCH.QOV ;;
      tar) trace extract-tar "$X" tar -xf ../BENCH.TAR ;;
    esac
  done
  report "deqov -e '*.*'" $COUNT extract
  report "extract floor" $COUNT extract-floor
  report "tar -xf" $COUNT extract-tar
  trace nothing "$SMALL" "$DEQOV" -x A B
  trace exit-only "$SMALL" "$EXIT_ONLY"
  report "deqov -x A B" 1 nothing
  report "the exit-only program" 1 exit-only
  find "$BX" -mindepth 1 -delete
  trace big-add "$BIG" "$DEQOV" -a ADD.QOV BIG.DAT
  trace big-extract "$BX" "$DEQOV" -e ../BIG.QOV BIG.DAT
  trace big-qov "$BIG" "$QOV" extract -C X2 BIG.QOV
  trace big-cp "$BIG" cp BIG.DAT COPY.DAT
  report "deqov -a of $BIG_MB MiB" 1 big-add
  report "deqov -e of $BIG_MB MiB" 1 big-extract
  report "qov extract of $BIG_MB MiB" 1 big-qov
  report "cp of $BIG_MB MiB" 1 big-cp
  exit 0
fi

if [[ $MODE == scaling ]]; then
  # The same pairs for fewer members and for one member of each size; one line each.
  echo
  echo "| row | members or size | deqov ms | peer | peer ms | ratio | spread |"
  echo "|---|---|---:|---|---:|---:|---|"
  line() { awk -v l="$1" -v n="$2" -v p="$3" -v a="$P_A" -v b="$P_B" -v r="$P_RATIO" \
    -v lo="$P_LOW" -v hi="$P_HIGH" 'BEGIN { printf "| %s | %s | %.3f | %s | %.3f | %.2f | %.2f-%.2f |\n",
      l, n, a * 1000, p, b * 1000, r, lo, hi }'; }
  for n in 1 10 50 $COUNT; do
    some=$(names "$n")
    rm -f "$SMALL/SCALE.QOV" "$SMALL/SCALE.TAR"
    # shellcheck disable=SC2086
    (cd "$SMALL" && "$EACH" "$DEQOV" -a SCALE.QOV ::: $some && "$EACH" "$TAR" -rf SCALE.TAR ::: $some)
    pair "$SMALL" $E "$RUNS" "rm -f ADD.QOV" "$(q "$EACH") $(q "$DEQOV") -a ADD.QOV ::: $some" \
      "rm -f ADD.TAR" "$(q "$EACH") $(q "$TAR") -rf ADD.TAR ::: $some"
    line "add, one run a file (the whole loop)" "$n" "tar -rf"
    pair "$SMALL" "$SMALL/LIST.OUT" "$RUNS" "rm -f LIST.TXT" "$(q "$DEQOV") -l SCALE.QOV LIST.TXT" \
      "rm -f LIST.OUT" "$(q "$TAR") -tf SCALE.TAR"
    line "list" "$n" "tar -tf"
    pair "$X" $E "$RUNS" "$CLEAR_X" "$(q "$DEQOV") -e ../SCALE.QOV *.*" \
      "$CLEAR_X" "$(q "$FLOORS/floor_extract") ../SCALE.QOV"
    line "extract" "$n" "extract floor"
    pair "$SMALL" "$SMALL/LIST.OUT" "$RUNS" "rm -f LIST.OUT" "$(q "$QOV") list --long SCALE.QOV" \
      "rm -f LIST.OUT" "$(q "$TAR") -tvf SCALE.TAR"
    line "qov list --long" "$n" "tar -tvf"
  done
  kib=1
  while ((kib <= BIG_MB * 1024)); do
    make_big "$BIG/SIZE.DAT" $kib
    (cd "$BIG" && rm -f SIZE.QOV && "$DEQOV" -a SIZE.QOV SIZE.DAT)
    runs=$RUNS
    ((kib > 65536)) && runs=$BIG_RUNS
    sync=:
    ((kib > 65536)) && sync=$SYNC
    label=$( ((kib >= 1024)) && echo "$((kib / 1024)) MiB" || echo "$kib KiB")
    pair "$BIG" $E "$runs" "rm -f ADD.QOV; $sync" "$(q "$DEQOV") -a ADD.QOV SIZE.DAT" \
      "rm -f COPY.DAT; $sync" "$(q "$COPY2048") SIZE.DAT COPY.DAT 0 3300"
    line "add one member" "$label" "copy2048 to 3300"
    pair "$BX" $E "$runs" "find . -mindepth 1 -delete; $sync" "$(q "$DEQOV") -e ../SIZE.QOV SIZE.DAT" \
      "find . -mindepth 1 -delete; $sync" "$(q "$COPY2048") ../SIZE.QOV COPY.DAT 3300 0"
    line "extract one member" "$label" "copy2048 from 3300"
    pair "$BIG" $E "$runs" "find X -mindepth 1 -delete; $sync" "$(q "$QOV") extract -C X SIZE.QOV" \
      "find X -mindepth 1 -delete; $sync" "$(q "$CP") SIZE.DAT X/COPY.DAT"
    line "qov extract" "$label" "cp"
    kib=$((kib * 32))
  done
  exit 0
fi

if [[ $MODE == start ]]; then
  # What a start costs with each C library and way of linking: a C program that does nothing,
  # and deqov itself with nothing to do, built once more on static glibc.
  GLIBC_BUILD=$BUILD_DIR-glibc
  log "building deqov on static glibc in $GLIBC_BUILD"
  cmake -S "$REPO" -B "$GLIBC_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDEQOV_TESTS=OFF \
    -DDEQOV_STATIC=ON -DDEQOV_LIBC=glibc >/dev/null
  cmake --build "$GLIBC_BUILD" --target deqov >/dev/null
  echo 'int main(void) { return 0; }' >"$WORK/nothing.c"
  cc -O2 -static -o "$WORK/glibc-static" "$WORK/nothing.c"
  cc -O2 -static -Wl,-z,norelro -o "$WORK/glibc-static-norelro" "$WORK/nothing.c"
  cc -O2 -static-pie -o "$WORK/glibc-static-pie" "$WORK/nothing.c"
  cc -O2 -o "$WORK/glibc-dynamic" "$WORK/nothing.c"
  if command -v musl-gcc >/dev/null; then musl-gcc -O2 -static -o "$WORK/musl-static" "$WORK/nothing.c"; fi
  echo
  echo "| program | ms | exit only | ms | ratio | spread | page faults | system calls |"
  echo "|---|---:|---|---:|---:|---|---:|---:|"
  # start_row LABEL COMMAND...: the command against the exit-only program, with its page faults
  # (perf, where it is installed) and its system calls, execve included.
  start_row() {
    local label=$1 faults=- calls
    shift
    pair "$SMALL" $E $((RUNS * 5)) ":" "$(printf '%q ' "$@")" ":" "$(q "$EXIT_ONLY")"
    if command -v perf >/dev/null; then
      faults=$(perf stat -x, -e page-faults -r 20 "$@" 2>&1 >/dev/null | awk -F, '{ print $1 }')
    fi
    strace -f -c -o "$WORK/start.trace" "$@" >/dev/null 2>&1
    calls=$(awk '$NF == "total" { print $4 }' "$WORK/start.trace")
    awk -v l="$label" -v a="$P_A" -v b="$P_B" -v r="$P_RATIO" -v lo="$P_LOW" -v hi="$P_HIGH" \
      -v f="$faults" -v c="$calls" 'BEGIN { printf "| %s | %.3f | exit only | %.3f | %.2f | %.2f-%.2f | %s | %s |\n",
        l, a * 1000, b * 1000, r, lo, hi, f, c }'
  }
  need strace strace
  start_row "deqov -x A B, static on $(grep -qa musl "$DEQOV" && echo musl || echo glibc)" "$DEQOV" -x A B
  start_row "deqov -x A B, static on glibc" "$GLIBC_BUILD/deqov" -x A B
  [[ -x $WORK/musl-static ]] && start_row "C, nothing, static on musl" "$WORK/musl-static"
  start_row "C, nothing, static on glibc" "$WORK/glibc-static"
  start_row "C, nothing, static on glibc, -z norelro" "$WORK/glibc-static-norelro"
  start_row "C, nothing, static-pie on glibc" "$WORK/glibc-static-pie"
  start_row "C, nothing, dynamic on glibc" "$WORK/glibc-dynamic"
  start_row "qov --version" "$QOV" --version
  exit 0
fi

echo "run.sh: unknown mode '$MODE' (table, syscalls, scaling or start)" >&2
exit 2

#!/usr/bin/env bash
# Side-by-side benchmark of qov export against GNU tar -cf of the same files, and of reading a
# big member through qov mount against cat of the same bytes from a file in the page cache.
#
#   bench/export_mount.sh
#
# Settings (environment):
#   BUILD_DIR   build folder of the Release build       (default: <repo>/build/bench)
#   BIG_MB      size of the big member in MiB           (default 1024)
#   RUNS        runs of the 150-member rows, at least 5 (default 20)
#   BIG_RUNS    runs of the big rows, at least 5        (default 5)
#   MOUNT_RUNS  mounts for the mount rows, at least 3   (default 7)
#   WORK        folder for the data (default: a new folder from mktemp -d; removed at the end
#               unless KEEP=1)
#
# The mount rows need /dev/fuse and fusermount3; they are left out where those are missing. As
# root, the rows are repeated with the kernel's default read-ahead of 128 KiB put back on the
# mount, to show what the larger read-ahead that qov mount asks for gives.
#
# It is a benchmark, not a test: it asserts nothing and always ends with 0 unless a tool fails.
set -euo pipefail
export LC_ALL=C

BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO=$(cd "$BENCH_DIR/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$REPO/build/bench}
BIG_MB=${BIG_MB:-1024}
RUNS=${RUNS:-20}
BIG_RUNS=${BIG_RUNS:-5}
MOUNT_RUNS=${MOUNT_RUNS:-7}
KEEP=${KEEP:-0}
SMALL_COUNT=150

((RUNS < 5)) && RUNS=5
((BIG_RUNS < 5)) && BIG_RUNS=5
((MOUNT_RUNS < 3)) && MOUNT_RUNS=3
command -v hyperfine >/dev/null || { echo "export_mount.sh: hyperfine is missing" >&2; exit 1; }

log() { echo "# $*" >&2; }

log "building in $BUILD_DIR (Release)"
# shellcheck source=bench/build_programs.sh
source "$BENCH_DIR/build_programs.sh"
build_programs
PASSTHROUGH=$BUILD_DIR/fuse_passthrough
cc -O2 -o "$PASSTHROUGH" "$BENCH_DIR/fuse_passthrough.c" $(pkg-config --cflags --libs fuse3)

if [[ -n ${WORK:-} ]]; then
  mkdir -p "$WORK"
else
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/qov-bench.XXXXXX")
fi
WORK=$(cd "$WORK" && pwd)
MNT=$WORK/mnt
cleanup() {
  mountpoint -q "$MNT" 2>/dev/null && fusermount3 -u "$MNT"
  [[ $KEEP == 1 ]] || rm -rf "$WORK"
}
trap cleanup EXIT
SMALL=$WORK/small
BIG=$WORK/big
mkdir -p "$SMALL" "$BIG" "$MNT"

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
rm -f "$SMALL/SMALL.QOV" "$BIG/BIG.QOV"
(cd "$SMALL" && for f in "${NAMES[@]}"; do "$DEQOV" -a SMALL.QOV "$f"; done)
(cd "$BIG" && "$DEQOV" -a BIG.QOV BIG.DAT)
cat "$SMALL"/* "$BIG/BIG.DAT" "$BIG/BIG.QOV" >/dev/null  # into the page cache

# measure RUNS DIR PREPARE COMMAND...: the median wall time in seconds under hyperfine.
measure() {
  local runs=$1 dir=$2 prepare=$3 csv=$WORK/hyperfine.csv
  shift 3
  (cd "$dir" && hyperfine --style none --shell none --warmup 1 --runs "$runs" \
    --prepare "sh -c $(printf '%q' "$prepare")" --export-csv "$csv" --command-name run \
    "$(printf '%q ' "$@")" >/dev/null)
  awk -F, 'NR == 2 { print $4 }' "$csv"
}

log "export of $SMALL_COUNT members"
t_exp_small=$(measure "$RUNS" "$SMALL" "rm -f $SMALL/OUT.PAX" "$QOV" export -o OUT.PAX SMALL.QOV)
t_tar_small=$(measure "$RUNS" "$SMALL" "rm -f $SMALL/OUT.TAR" tar -cf OUT.TAR "${NAMES[@]}")
rm -f "$SMALL/OUT.PAX" "$SMALL/OUT.TAR"

# The floor that starting each program sets; qov export adds the load of its module to it.
t_qov_start=$(measure "$RUNS" "$SMALL" ":" "$QOV" --version)
t_tar_start=$(measure "$RUNS" "$SMALL" ":" tar --version)

log "export of one member of $BIG_MB MiB"
# sync first, so that no write-back of an earlier run competes with the one timed.
t_exp_big=$(measure "$BIG_RUNS" "$BIG" "rm -f $BIG/OUT.PAX; sync" "$QOV" export -o OUT.PAX BIG.QOV)
t_tar_big=$(measure "$BIG_RUNS" "$BIG" "rm -f $BIG/OUT.TAR; sync" tar -cf OUT.TAR BIG.DAT)
rm -f "$BIG/OUT.PAX" "$BIG/OUT.TAR"

# seconds COMMAND...: the wall time of one run, standard output to /dev/null.
seconds() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.6f\n", b - a }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The ways of mounting that are compared: each mounts at $MNT and names the file that holds the
# big member's bytes there.
qov_mount() { "$QOV" mount "$BIG/BIG.QOV" "$MNT"; echo "$MNT/BIG.DAT"; }
qov_mount_128() {  # with the kernel's default read-ahead put back
  qov_mount
  echo 128 >"/sys/class/bdi/$(mountpoint -d "$MNT")/read_ahead_kb"
}
plain_mount() { "$PASSTHROUGH" "$BIG/BIG.DAT" "$MNT"; echo "$MNT/FILE"; }
plain_mount_keep() { "$PASSTHROUGH" "$BIG/BIG.DAT" "$MNT" keep; echo "$MNT/FILE"; }

# mount_rows MOUNTER: MOUNT_RUNS fresh mounts, each read three times with cat, beside cat of
# BIG.DAT from the page cache. Prints the medians of cat, first, second and third read.
mount_rows() {
  local mounter=$1 i rows=() file c f1 f2 f3
  for ((i = 0; i < MOUNT_RUNS; i++)); do
    file=$("$mounter" | tail -n 1)
    cat "$BIG/BIG.DAT" >/dev/null
    c=$( (seconds cat "$BIG/BIG.DAT"; seconds cat "$BIG/BIG.DAT"; seconds cat "$BIG/BIG.DAT") | median)
    f1=$(seconds cat "$file")
    f2=$(seconds cat "$file")
    f3=$(seconds cat "$file")
    rows+=("$c $f1 $f2 $f3")
    fusermount3 -u "$MNT"
  done
  local column out=""
  for column in 1 2 3 4; do
    out+="$(printf '%s\n' "${rows[@]}" | awk -v c=$column '{ print $c }' | median) "
  done
  echo "$out"
}

HAVE_MOUNT=0
[[ -c /dev/fuse ]] && command -v fusermount3 >/dev/null && HAVE_MOUNT=1
if ((HAVE_MOUNT)); then
  log "reading $BIG_MB MiB through qov mount, $MOUNT_RUNS mounts"
  read -r m_cat m_first m_second m_third <<<"$(mount_rows qov_mount)"
  log "the same through a plain pass-through file system, default settings and cache kept"
  read -r p_cat p_first p_second p_third <<<"$(mount_rows plain_mount)"
  read -r k_cat k_first k_second k_third <<<"$(mount_rows plain_mount_keep)"
  if [[ $(id -u) == 0 ]]; then
    log "qov mount with the kernel's default read-ahead"
    read -r d_cat d_first d_second d_third <<<"$(mount_rows qov_mount_128)"
  fi
fi

ms() { awk -v t="$1" 'BEGIN { printf "%.3f", t * 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { [[ $2 == - ]] && { echo reference; return; }
  awk -v r="$1" -v lim="$2" 'BEGIN { print (r <= lim) ? "yes" : "no" }'; }
row() {  # row LABEL QOV_SECONDS PEER PEER_SECONDS LIMIT
  local r
  r=$(ratio "$2" "$4")
  printf '| %s | %s | %s | %s | %s | <= %s | %s |\n' "$1" "$(ms "$2")" "$3" "$(ms "$4")" "$r" "$5" \
    "$(verdict "$r" "$5")"
}

echo
echo "Medians in ms: export rows over $RUNS runs ($SMALL_COUNT members) and $BIG_RUNS runs" \
  "($BIG_MB MiB), $(hyperfine --version); mount rows over $MOUNT_RUNS fresh mounts."
echo
echo "| row | qov | peer | peer | qov / peer | target | met |"
echo "|---|---:|---|---:|---:|---|---|"
row "export $SMALL_COUNT members (pax, -o FILE)" "$t_exp_small" "tar -cf of the files" "$t_tar_small" 1.2
row "export $BIG_MB MiB member (pax, -o FILE)" "$t_exp_big" "tar -cf of the file" "$t_tar_big" 1.2
row "floor: start and end (--version)" "$t_qov_start" "tar --version" "$t_tar_start" "-"
if ((HAVE_MOUNT)); then
  row "qov mount: first read of $BIG_MB MiB (cat)" "$m_first" "cat, page cache" "$m_cat" 1.8
  row "qov mount: second read" "$m_second" "cat, page cache" "$m_cat" 1.15
  row "qov mount: third read" "$m_third" "cat, page cache" "$m_cat" 1.15
  if [[ -n ${d_cat:-} ]]; then
    row "qov mount, read-ahead 128 KiB: first read" "$d_first" "cat, page cache" "$d_cat" 1.8
    row "qov mount, read-ahead 128 KiB: second read" "$d_second" "cat, page cache" "$d_cat" 1.15
  fi
  row "pass-through, defaults: first read" "$p_first" "cat, page cache" "$p_cat" 1.8
  row "pass-through, defaults: second read" "$p_second" "cat, page cache" "$p_cat" 1.15
  row "pass-through, cache kept: first read" "$k_first" "cat, page cache" "$k_cat" 1.8
  row "pass-through, cache kept: second read" "$k_second" "cat, page cache" "$k_cat" 1.15
  row "pass-through, cache kept: third read" "$k_third" "cat, page cache" "$k_cat" 1.15
else
  echo
  echo "(no /dev/fuse or no fusermount3: the mount rows are left out)"
fi

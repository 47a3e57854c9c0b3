#!/usr/bin/env bash
# qov against the tools a user would take for the same job: GNU tar, bsdtar, zip, 7z, cp, cat
# and archivemount. Every row is a pair measured in the same hyperfine runs, the order swapped
# from round to round (bench/pairs.sh); a control row runs one command against itself where a
# row is noisy.
#
#   bench/peers.sh
#
# Settings (environment), as for run.sh:
#   QUICK       1: tiny data and one run of everything, to see that the script works (CI)
#   BUILD_DIR   build folder of the Release build        (default: <repo>/build/bench)
#   ROUNDS      hyperfine runs per row                   (default 5)
#   RUNS        runs of each command per round, small rows (default 20)
#   BIG_MB      size of the big member in MiB            (default 1024)
#   BIG_RUNS    runs of each command per round, big rows (default 3)
#   WORK        folder for the data (default: a new one from mktemp -d, removed at the end
#               unless KEEP=1)
#
# The peers are installed with apt-get when missing (hyperfine, GNU time, bsdtar, zip, unzip, 7z,
# and archivemount where /dev/fuse is there). A cold read drops the file's pages from the page
# cache with posix_fadvise (dd iflag=nocache), the file's alone. It asserts nothing about times
# and ends with 0 unless a command fails.
set -euo pipefail
export LC_ALL=C

BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO=$(cd "$BENCH_DIR/.." && pwd)
QUICK=${QUICK:-0}
BUILD_DIR=$(realpath -m "${BUILD_DIR:-$REPO/build/bench}")
if [[ $QUICK == 1 ]]; then
  ROUNDS=1 RUNS=1 BIG_RUNS=1 BIG_MB=1 MID_KIB=16 LOOP=2 WARMUP=0 SYNC=:
else
  ROUNDS=${ROUNDS:-5} RUNS=${RUNS:-20} BIG_RUNS=${BIG_RUNS:-3} BIG_MB=${BIG_MB:-1024}
  MID_KIB=1024 LOOP=50 WARMUP=2 SYNC=sync
fi
KEEP=${KEEP:-0}
COUNT=150 MID_COUNT=64
E=/dev/null

log() { echo "# $*" >&2; }
# shellcheck source=bench/pairs.sh
source "$BENCH_DIR/pairs.sh"

need hyperfine hyperfine
need /usr/bin/time time
need tar tar
need bsdtar libarchive-tools
need zip zip
need unzip unzip
need 7z p7zip-full
HAVE_MOUNT=0
if [[ -c /dev/fuse ]] && command -v fusermount3 >/dev/null; then
  HAVE_MOUNT=1
  need archivemount archivemount
fi
TAR=$(command -v tar) BSDTAR=$(command -v bsdtar) ZIP=$(command -v zip) SEVENZ=$(command -v 7z)
CP=$(command -v cp) CAT=$(command -v cat)

log "building in $BUILD_DIR (Release)"
# shellcheck source=bench/build_programs.sh
source "$BENCH_DIR/build_programs.sh"
build_programs

if [[ -n ${WORK:-} ]]; then
  mkdir -p "$WORK"
else
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/qov-peers.XXXXXX")
fi
WORK=$(cd "$WORK" && pwd)
MNT=$WORK/mnt PEER_MNT=$WORK/peer-mnt
unmount() {
  local point
  for point in "$MNT" "$PEER_MNT"; do
    if mountpoint -q "$point" 2>/dev/null; then fusermount3 -u "$point"; fi
  done
  return 0
}
cleanup() {
  unmount
  [[ $KEEP == 1 ]] || rm -rf "$WORK"
}
trap cleanup EXIT
SMALL=$WORK/small MID=$WORK/mid BIG=$WORK/big X=$WORK/x
mkdir -p "$SMALL" "$MID" "$BIG" "$X" "$MNT" "$PEER_MNT"

# ---------------------------------------------------------------- data
log "data in $WORK: $COUNT files of 1 to 8 KiB, $MID_COUNT of $MID_KIB KiB, one of $BIG_MB MiB"
RANDOM=7
NAMES=()
for ((i = 1; i <= COUNT; i++)); do
  NAMES+=("$(printf 'F%03d.DAT' "$i")")
  head -c $((1024 + RANDOM % 7169)) /dev/urandom >"$SMALL/${NAMES[-1]}"
done
MID_NAMES=()
for ((i = 1; i <= MID_COUNT; i++)); do
  MID_NAMES+=("$(printf 'M%02d.DAT' "$i")")
  head -c $((MID_KIB * 1024)) /dev/urandom >"$MID/${MID_NAMES[-1]}"
done
head -c $((BIG_MB * 1048576)) /dev/urandom >"$BIG/BIG.DAT"
(cd "$SMALL" && "$QOV" add ../SMALL.QOV "${NAMES[@]}" && "$TAR" -cf ../SMALL.TAR "${NAMES[@]}")
(cd "$MID" && "$QOV" add ../MID.QOV "${MID_NAMES[@]}" && "$TAR" -cf ../MID.TAR "${MID_NAMES[@]}")
(cd "$BIG" && "$QOV" add ../BIG.QOV BIG.DAT)
sync
cat "$SMALL"/* "$MID"/* "$WORK"/*.QOV "$WORK"/*.TAR >/dev/null  # into the page cache

NAME_LIST=${NAMES[*]}
CLEAR_X="find '$X' -mindepth 1 -delete"
# cold FILE: shell text that drops FILE's pages from the page cache.
cold() { echo "dd if='$1' iflag=nocache count=0 status=none"; }
XRUNS=$((RUNS * 3))

# ---------------------------------------------------------------- add
log "add"
pair "$SMALL" $E "$RUNS" "rm -f ../ADD.QOV" "$(q "$QOV") add ../ADD.QOV $NAME_LIST" \
  "rm -f ../ADD.TAR" "$(q "$TAR") -cf ../ADD.TAR $NAME_LIST"
row "add $COUNT files in one command" "qov add" "tar -cf" 1 0.8
pair "$BIG" $E "$BIG_RUNS" "rm -f ../ADD.QOV; $SYNC" "$(q "$QOV") add ../ADD.QOV BIG.DAT" \
  "rm -f ../COPY.DAT; $SYNC" "$(q "$CP") BIG.DAT ../COPY.DAT"
row "add one file of $BIG_MB MiB" "qov add" "cp" 1 1.05
pair "$BIG" $E "$BIG_RUNS" "rm -f ../COPY2.DAT; $SYNC" "$(q "$CP") BIG.DAT ../COPY2.DAT" \
  "rm -f ../COPY.DAT; $SYNC" "$(q "$CP") BIG.DAT ../COPY.DAT"
row "control: cp of $BIG_MB MiB against itself" "cp" "cp" 1 -
rm -f "$WORK/ADD.QOV" "$WORK/ADD.TAR" "$WORK/COPY.DAT" "$WORK/COPY2.DAT"

# ---------------------------------------------------------------- extract
log "extract"
pair "$X" $E "$RUNS" "$CLEAR_X; $SYNC" "$(q "$QOV") extract ../MID.QOV" \
  "$CLEAR_X; $SYNC" "$(q "$TAR") -xf ../MID.TAR"
row "extract $MID_COUNT members of $MID_KIB KiB" "qov extract" "tar -xf" 1 0.9
pair "$X" $E "$XRUNS" "$CLEAR_X" "$(q "$QOV") extract ../SMALL.QOV" \
  "$CLEAR_X" "$(q "$TAR") -xf ../SMALL.TAR"
row "extract $COUNT members" "qov extract" "tar -xf" 1 0.8
pair "$X" $E "$XRUNS" "$CLEAR_X" "$(q "$TAR") -xf ../SMALL.TAR" \
  "$CLEAR_X" "$(q "$TAR") -xf ../SMALL.TAR"
row "control: tar -xf of $COUNT members against itself" "tar -xf" "tar -xf" 1 -
# Over the files of an earlier extraction: each side replaces what the other left.
(cd "$X" && "$TAR" -xf ../SMALL.TAR)
pair "$X" $E "$XRUNS" ":" "$(q "$QOV") extract ../SMALL.QOV" ":" "$(q "$TAR") -xf ../SMALL.TAR"
row "extract $COUNT members over an earlier extraction" "qov extract" "tar -xf" 1 1.0
find "$X" -mindepth 1 -delete

# ---------------------------------------------------------------- list
log "list"
pair "$WORK" $E "$RUNS" ":" "$(q "$QOV") list SMALL.QOV" ":" "$(q "$TAR") -tf SMALL.TAR"
row "list $COUNT members" "qov list" "tar -tf" 1 0.4
loop() { echo "sh -c $(q "i=0; while [ \$i -lt $LOOP ]; do $1 >/dev/null; i=\$((i + 1)); done")"; }
pair "$WORK" $E "$(((RUNS + 1) / 2))" ":" "$(loop "$(q "$QOV") list SMALL.QOV")" \
  ":" "$(loop "$(q "$TAR") -tf SMALL.TAR")"
row "list $COUNT members, $LOOP runs in a shell loop (per run)" "qov list" "tar -tf" "$LOOP" 0.4
# The floor of any program linked as qov is, dynamically against glibc: a main that returns.
printf 'int main(void) { return 0; }\n' >"$WORK/nothing.c"
cc -O2 -o "$WORK/dynamic-main" "$WORK/nothing.c"
pair "$WORK" $E "$RUNS" ":" "$(q "$WORK/dynamic-main")" ":" "$(q "$TAR") -tf SMALL.TAR"
row "floor: a dynamically linked main that returns" "main" "tar -tf" 1 -
pair "$WORK" $E "$RUNS" ":" "$(q "$QOV") list SMALL.QOV" ":" "$(q "$WORK/dynamic-main")"
row "list $COUNT members, against that floor" "qov list" "main" 1 -

# ---------------------------------------------------------------- export
log "export"
pair "$SMALL" $E "$RUNS" "rm -f ../OUT.ZIP" "$(q "$QOV") export --store -o ../OUT.ZIP ../SMALL.QOV" \
  "rm -f ../PEER.ZIP" "$(q "$ZIP") -0 -q ../PEER.ZIP $NAME_LIST"
row "export $COUNT members to zip, stored" "qov export --store" "zip -0 -q" 1 1.0
pair "$SMALL" $E "$RUNS" "rm -f ../OUT.7Z" "$(q "$QOV") export --store -o ../OUT.7Z ../SMALL.QOV" \
  "rm -f ../PEER.7Z" "$(q "$SEVENZ") a -mx=0 -bd -bso0 ../PEER.7Z $NAME_LIST"
row "export $COUNT members to 7z, stored" "qov export --store" "7z a -mx=0" 1 1.0
pair "$SMALL" $E "$RUNS" "rm -f ../OUT.PAX" "$(q "$QOV") export -o ../OUT.PAX ../SMALL.QOV" \
  "rm -f ../PEER.TAR" "$(q "$BSDTAR") -cf ../PEER.TAR $NAME_LIST"
row "export $COUNT members to pax" "qov export" "bsdtar -cf" 1 1.0
rm -f "$WORK"/OUT.* "$WORK"/PEER.*

# ---------------------------------------------------------------- mount
if ((HAVE_MOUNT)); then
  log "mount"
  "$QOV" mount "$WORK/SMALL.QOV" "$MNT"
  cat "$MNT"/* >/dev/null  # the first read, into the kernel's cache
  pair "$WORK" $E "$RUNS" ":" "sh -c $(q "cat mnt/* >/dev/null")" \
    ":" "sh -c $(q "cat small/* >/dev/null")"
  row "second read of $COUNT members through the mount" "qov mount, cat" "cat of the files" 1 1.1
  pair "$WORK" $E "$RUNS" ":" "sh -c $(q "cat small/* >/dev/null")" \
    ":" "sh -c $(q "cat small/* >/dev/null")"
  row "control: cat of $COUNT files against itself" "cat" "cat" 1 -
  unmount
  # A fresh mount for every run: the first read after mounting, the archive in the page cache.
  pair "$WORK" $E "$RUNS" "fusermount3 -u mnt 2>/dev/null; $(q "$QOV") mount SMALL.QOV mnt" \
    "sh -c $(q "cat mnt/* >/dev/null")" \
    "fusermount3 -u peer-mnt 2>/dev/null; archivemount -o readonly SMALL.TAR peer-mnt" \
    "sh -c $(q "cat peer-mnt/* >/dev/null")"
  row "first read of $COUNT members after mounting" "qov mount, cat" "archivemount, cat" 1 -
  unmount
  pair "$WORK" $E "$BIG_RUNS" \
    "fusermount3 -u mnt 2>/dev/null; $(cold "$WORK/BIG.QOV"); $(q "$QOV") mount BIG.QOV mnt" \
    "$(q "$CAT") mnt/BIG.DAT" "$(cold "$BIG/BIG.DAT")" "$(q "$CAT") big/BIG.DAT"
  row "cold read of a member of $BIG_MB MiB through a new mount" "qov mount, cat" "cold cat" 1 1.25
  pair "$WORK" $E "$BIG_RUNS" "$(cold "$BIG/BIG.DAT")" "$(q "$CAT") big/BIG.DAT" \
    "$(cold "$BIG/BIG.DAT")" "$(q "$CAT") big/BIG.DAT"
  row "control: cold cat of $BIG_MB MiB against itself" "cold cat" "cold cat" 1 -
  unmount
fi

# ---------------------------------------------------------------- peak resident set
log "peak resident set"
RSS=()
# rss LIMIT_KIB LABEL PREPARE COMMAND...: GNU time's maximum resident set of the command, in KiB,
# the median of three runs.
rss() {
  local limit=$1 label=$2 prepare=$3 i kib met
  shift 3
  kib=$(for ((i = 0; i < 3; i++)); do
    eval "$prepare"
    /usr/bin/time -f %M -o "$WORK/rss" "$@" >/dev/null
    cat "$WORK/rss"
  done | median)
  met=$(awk -v k="$kib" -v l="$limit" 'BEGIN { print (k <= l) ? "yes" : "no" }')
  RSS+=("| $label | $kib | <= $limit | $met |")
}
cd "$WORK"
rss 4096 "qov list $COUNT" ":" "$QOV" list SMALL.QOV
rss 4096 "qov list --long $COUNT" ":" "$QOV" list --long SMALL.QOV
rss 4096 "qov test $COUNT" ":" "$QOV" test SMALL.QOV
rss 4096 "qov extract $COUNT" "$CLEAR_X" "$QOV" extract -C x SMALL.QOV
rss 4096 "qov extract $MID_COUNT of $MID_KIB KiB" "$CLEAR_X" "$QOV" extract -C x MID.QOV
rss 4096 "qov extract $BIG_MB MiB" "$CLEAR_X" "$QOV" extract -C x BIG.QOV
find "$X" -mindepth 1 -delete
cd "$SMALL"
rss 4096 "qov add $COUNT" "rm -f ../ADD.QOV" "$QOV" add ../ADD.QOV "${NAMES[@]}"
cd "$BIG"
rss 4096 "qov add $BIG_MB MiB" "rm -f ../ADD.QOV" "$QOV" add ../ADD.QOV BIG.DAT
cd "$WORK"
rss 4096 "qov export $COUNT to zip" "rm -f OUT.ZIP" "$QOV" export --store -o OUT.ZIP SMALL.QOV
rm -f ADD.QOV OUT.ZIP
if ((HAVE_MOUNT)); then
  # The daemon in the foreground, under GNU time, while cat reads the whole member.
  /usr/bin/time -f %M -o "$WORK/rss" "$QOV" mount -f BIG.QOV mnt &
  daemon=$!
  for ((i = 0; i < 100; i++)); do
    mountpoint -q mnt && break
    sleep 0.05
  done
  cat mnt/BIG.DAT >/dev/null
  fusermount3 -u mnt
  wait "$daemon"
  kib=$(cat "$WORK/rss")
  met=$(awk -v k="$kib" 'BEGIN { print (k <= 16384) ? "yes" : "no" }')
  RSS+=("| the mount's daemon reading $BIG_MB MiB | $kib | <= 16384 | $met |")
fi
cd "$REPO"

echo
echo "Times in ms per run; each row one pair, $ROUNDS rounds of $RUNS runs of each command" \
  "($BIG_RUNS for the $BIG_MB MiB rows, $XRUNS for the extractions of $COUNT members," \
  "$(((RUNS + 1) / 2)) for the loops); $(hyperfine --version)."
echo
echo "| row | command | ms | peer | ms | ratio | spread | target | met |"
echo "|---|---|---:|---|---:|---:|---|---|---|"
printf '%s\n' "${TABLE[@]}"
echo
echo "| peak resident set | KiB | target KiB | met |"
echo "|---|---:|---|---|"
printf '%s\n' "${RSS[@]}"

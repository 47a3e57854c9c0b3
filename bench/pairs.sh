# shellcheck shell=bash
# Sourced by run.sh and peers.sh: installing what a row needs, and the pairs that every row is.
# The caller sets WORK (a folder for scratch files), ROUNDS and WARMUP, and defines log().

# need COMMAND PACKAGE: installs the Debian package when the command is missing.
need() {
  command -v "$1" >/dev/null && return
  local sudo=
  if [[ $(id -u) != 0 ]]; then
    sudo=$(command -v sudo) || { echo "bench: $1 is missing (Debian package $2)" >&2; exit 1; }
  fi
  log "installing $2"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get install -y -q "$2" >/dev/null 2>&1 ||
    { $sudo apt-get update -q >/dev/null && $sudo apt-get install -y -q "$2" >/dev/null; }
}

median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) exit 1
    print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# pair DIR OUTPUT RUNS PREPARE_A COMMAND_A PREPARE_B COMMAND_B: the two commands (strings, split
# as hyperfine -N splits them) in ROUNDS hyperfine runs in the folder DIR, standard output to
# OUTPUT; PREPARE_* is shell text run before each run, not timed. Sets P_A and P_B (seconds),
# P_RATIO, P_LOW and P_HIGH.
pair() {
  local dir=$1 output=$2 runs=$3 csv=$WORK/pair.csv round a b
  local prepare_a="sh -c $(printf %q "$4")" command_a=$5
  local prepare_b="sh -c $(printf %q "$6")" command_b=$7
  local as=() bs=() ratios=()
  for ((round = 0; round < ROUNDS; round++)); do
    local order=(-p "$prepare_a" -p "$prepare_b" -n A -n B "$command_a" "$command_b")
    ((round % 2)) && order=(-p "$prepare_b" -p "$prepare_a" -n B -n A "$command_b" "$command_a")
    (cd "$dir" && hyperfine -N --style none --warmup "$WARMUP" --runs "$runs" --output "$output" \
      --export-csv "$csv" "${order[@]}" >/dev/null 2>>"$WORK/hyperfine.log")
    a=$(awk -F, '$1 == "A" { print $4 }' "$csv")
    b=$(awk -F, '$1 == "B" { print $4 }' "$csv")
    as+=("$a") bs+=("$b")
    ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { print a / b }')")
  done
  P_A=$(printf '%s\n' "${as[@]}" | median)
  P_B=$(printf '%s\n' "${bs[@]}" | median)
  P_RATIO=$(printf '%s\n' "${ratios[@]}" | median)
  P_LOW=$(printf '%s\n' "${ratios[@]}" | sort -g | head -1)
  P_HIGH=$(printf '%s\n' "${ratios[@]}" | sort -g | tail -1)
}

TABLE=()
# row LABEL WHAT PEER DIVISOR TARGET: a line of the table from the last pair; times in ms,
# divided by DIVISOR (per file for the loops). TARGET is the greatest ratio allowed, or -.
row() {
  local label=$1 what=$2 peer=$3 divisor=$4 target=$5 met=-
  [[ $target != - ]] && met=$(awk -v r="$P_RATIO" -v t="$target" 'BEGIN { print (r <= t) ? "yes" : "no" }')
  TABLE+=("$(awk -v l="$label" -v w="$what" -v p="$peer" -v a="$P_A" -v b="$P_B" -v d="$divisor" \
    -v r="$P_RATIO" -v lo="$P_LOW" -v hi="$P_HIGH" -v t="$target" -v m="$met" 'BEGIN {
      printf "| %s | %s | %.3f | %s | %.3f | %.2f | %.2f-%.2f | %s | %s |", l, w, a * 1000 / d, p,
        b * 1000 / d, r, lo, hi, (t == "-") ? "-" : "<= " t, m }')")
}

# q TEXT: TEXT quoted for a command line of hyperfine.
q() { printf '%q' "$1"; }

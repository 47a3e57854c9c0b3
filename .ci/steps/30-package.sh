#!/usr/bin/env bash
# The installable program: the manual page is clean, the Debian package builds, and the program
# installed from it archives, lists and extracts a file.
set -euo pipefail
cd "$(dirname "$0")/../.."
root_dir=$PWD

cmake --preset release && cmake --build --preset release

# From docs/, so that mandoc finds the pages that refer to each other there.
for page in deqov.1 qov.1; do
  echo "-- mandoc -Tlint docs/$page"
  lint=$(cd docs && mandoc -Tlint "$page" 2>&1) || true
  if [ -n "$lint" ]; then
    printf '%s\n' "$lint"
    echo "docs/$page: mandoc -Tlint is not clean" >&2
    exit 1
  fi
done

for page in deqov.1 qov.1; do
  echo "-- man -l docs/$page"
  rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "docs/$page" 2>"$root_dir/build/release/man-warnings.txt")
  if [ -s build/release/man-warnings.txt ]; then
    cat build/release/man-warnings.txt
    echo "docs/$page: man -l warns" >&2
    exit 1
  fi
  grep -q '^EXIT STATUS' <<<"$rendered" || { echo "docs/$page: rendered page has no EXIT STATUS" >&2; exit 1; }
done

echo "-- cpack -G DEB"
rm -f build/release/deqov_*.deb
(cd build/release && cpack -G DEB)
debs=(build/release/deqov_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "expected one deqov .deb, found: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
for field in Package:deqov Section:utils; do
  value=$(dpkg-deb --field "$deb" "${field%%:*}")
  [ "$value" = "${field#*:}" ] || { echo "$deb: ${field%%:*} is '$value'" >&2; exit 1; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg -x "$deb" "$scratch/root"
for path in usr/bin/deqov usr/share/man/man1/deqov.1 usr/share/bash-completion/completions/deqov; do
  [ -f "$scratch/root/$path" ] || { echo "$deb: $path is missing" >&2; exit 1; }
done
deqov=$scratch/root/usr/bin/deqov
[ -x "$deqov" ] || { echo "$deb: usr/bin/deqov is not executable" >&2; exit 1; }

echo "-- smoke test of the installed program"
work=$scratch/work
mkdir -p "$work/out"
cd "$work"
printf 'first line\r\nsecond line\r\n' > notes.txt
head -c 5000 /dev/urandom > data.bin

# Each command succeeds silently.
run_quiet() {
  "$deqov" "$@" >"$scratch/stdout" 2>"$scratch/stderr" || {
    echo "deqov $*: exit code $?" >&2
    cat "$scratch/stdout" "$scratch/stderr" >&2
    exit 1
  }
  if [ -s "$scratch/stdout" ] || [ -s "$scratch/stderr" ]; then
    echo "deqov $*: printed something on success" >&2
    cat "$scratch/stdout" "$scratch/stderr" >&2
    exit 1
  fi
}
run_quiet -a demo.qov notes.txt
run_quiet -a demo.qov data.bin
[ "$(stat -c %s DEMO.QOV)" -eq $((3300 + 25 + 5000)) ] || { echo "DEMO.QOV has the wrong length" >&2; exit 1; }

run_quiet -l demo.qov list.txt
printf 'NOTES.TXT\0\0\0\r\nDATA.BIN\0\0\0\0\r\n' > expected-list
cmp LIST.TXT expected-list

cd out
run_quiet -e ../demo.qov '*.*'
cmp NOTES.TXT ../notes.txt
cmp DATA.BIN ../data.bin
rm NOTES.TXT
run_quiet -e ../demo.qov no
cmp NOTES.TXT ../notes.txt

# A member that is not there: the message on standard error, nothing on standard output, exit 2.
status=0
"$deqov" -e ../demo.qov nothing >"$scratch/stdout" 2>"$scratch/stderr" || status=$?
[ "$status" -eq 2 ] || { echo "not found: exit code $status" >&2; exit 1; }
[ ! -s "$scratch/stdout" ] || { echo "not found: printed on standard output" >&2; exit 1; }
printf '\aHет такого файла!\r\n' | cmp - "$scratch/stderr"

# The completion loads and offers the three options for the first word.
bash -c 'source "$1"; COMP_WORDS=(deqov ""); COMP_CWORD=1; _deqov; printf "%s\n" "${COMPREPLY[@]}"' \
  _ "$scratch/root/usr/share/bash-completion/completions/deqov" > "$scratch/options"
printf -- '-a\n-e\n-l\n' | cmp - "$scratch/options"

echo "-- smoke test of the installed qov"
for path in usr/bin/qov usr/share/man/man1/qov.1 usr/share/bash-completion/completions/qov \
            usr/share/locale/ru/LC_MESSAGES/qov.mo; do
  [ -f "$scratch/root/$path" ] || { echo "$deb: $path is missing" >&2; exit 1; }
done
qov() { LD_LIBRARY_PATH=$scratch/root/usr/lib "$scratch/root/usr/bin/qov" "$@"; }
cd "$work"
qov add q.qov notes.txt data.bin
[ "$(qov list q.qov)" = "$(printf 'NOTES.TXT\nDATA.BIN')" ] || { echo "qov list: wrong names" >&2; exit 1; }
qov test q.qov >/dev/null
qov extract -C qout q.qov
cmp qout/NOTES.TXT notes.txt
qov extract -O q.qov data.bin | cmp - data.bin
# export hands the members to tar; mount shows them, where there is FUSE.
qov export q.qov | tar -xOf - DATA.BIN | cmp - data.bin
if [ -c /dev/fuse ] && command -v fusermount3 >/dev/null; then
  mkdir qmnt
  qov mount q.qov qmnt
  status=0
  cmp qmnt/DATA.BIN data.bin || status=$?
  fusermount3 -u qmnt
  [ "$status" -eq 0 ] || exit 1
fi
# The catalog installed beside the program is found: Russian under LANGUAGE=ru.
message=$(LANGUAGE=ru LC_ALL=C.UTF-8 qov list 2>&1 || true)
[ "$message" = "qov: не указан архив (см. «qov help list»)" ] || { echo "qov: no Russian message: $message" >&2; exit 1; }

echo "30-package: the installed package archives, lists and extracts"

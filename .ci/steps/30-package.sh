#!/usr/bin/env bash
# The Debian packages: the release preset builds without GoogleTest, cpack makes one package per
# install component, lintian reports no error and no warning on any, the manual pages in them are
# clean, each package unpacked into a scratch root works from there, and a second build in
# another folder, under another umask, time zone and locale, makes byte-identical packages.
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() {
  echo "30-package: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "-- release build"
cmake --preset release
cmake --build --preset release
# The release preset builds without the tests, so it needs no GoogleTest.
if grep -qi '^gtest' build/release/CMakeCache.txt; then
  fail "the release configure looked for GoogleTest"
fi

# One .deb per install component that has files (cmake/Install.cmake); each needs its
# smoke_PACKAGE below.
IFS=';' read -r -a packages < <(sed -n 's/^set(CPACK_COMPONENTS_ALL "\(.*\)")$/\1/p' \
  build/release/CPackConfig.cmake)
[ ${#packages[@]} -gt 0 ] || fail "no package to build"

echo "-- cpack -G DEB: ${packages[*]}"
rm -f build/release/*.deb
(cd build/release && cpack -G DEB)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)
arch=$(dpkg --print-architecture)
debs=()
for package in "${packages[@]}"; do
  deb=build/release/${package}_${version}_${arch}.deb
  [ -f "$deb" ] || fail "$deb was not made"
  debs+=("$deb")
done
made=$(find build/release -maxdepth 1 -name '*.deb' | wc -l)
[ "$made" -eq ${#packages[@]} ] || fail "cpack made $made packages, expected ${#packages[@]}"

for deb in "${debs[@]}"; do
  echo "-- $deb"
  dpkg-deb --info "$deb"
  dpkg-deb --contents "$deb"
  echo "-- lintian $deb"
  # An error or a warning fails; the informational and pedantic tags are only shown.
  lintian --fail-on error,warning --display-info --pedantic "$deb" ||
    fail "lintian: $deb"
  package=$(dpkg-deb --field "$deb" Package)
  dpkg -x "$deb" "$scratch/$package"
done

echo "-- manual pages"
# mandoc looks up the pages that .Xr names in the packages' own folders, indexed by makewhatis.
man_path=
for package in "${packages[@]}"; do
  [ -d "$scratch/$package/usr/share/man" ] || continue
  makewhatis "$scratch/$package/usr/share/man"
  man_path+=${man_path:+:}$scratch/$package/usr/share/man
done
pages=$(find "$scratch" -path '*/usr/share/man/man*/*' -type f | sort)
[ -n "$pages" ] || fail "no manual page in the packages"
for page in $pages; do
  case $page in *.gz) ;; *) fail "$page is not compressed" ;; esac
  lint=$(mandoc -Tlint -W style -M "$man_path" "$page" 2>&1) || true
  [ -z "$lint" ] || { printf '%s\n' "$lint"; fail "mandoc -Tlint: $page"; }
  rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>"$scratch/man-warnings")
  [ ! -s "$scratch/man-warnings" ] || { cat "$scratch/man-warnings"; fail "man -l warns: $page"; }
  grep -q '^SEE ALSO' <<<"$rendered" || fail "$page has no SEE ALSO"
  ! grep -q '@[A-Z_]*@' <<<"$rendered" || fail "$page keeps a placeholder"
done
deqov_page=$scratch/deqov/usr/share/man/man1/deqov.1.gz
grep -q '^EXIT STATUS' <(man -l "$deqov_page" 2>/dev/null) || fail "deqov(1) has no EXIT STATUS"
zgrep -q '^\.Pa /usr/share/doc/deqov ,$' "$deqov_page" || fail "deqov(1) does not name /usr/share/doc/deqov"

# smoke_deqov ROOT: the program unpacked under ROOT archives, lists and extracts.
smoke_deqov() {
  local root=$1
  local deqov=$root/usr/bin/deqov
  [ -x "$deqov" ] || fail "usr/bin/deqov is not executable"
  [ -f "$root/usr/share/bash-completion/completions/deqov" ] || fail "the completion is missing"
  local work=$scratch/work-deqov
  mkdir -p "$work/out"
  (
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
    [ "$(stat -c %s DEMO.QOV)" -eq $((3300 + 25 + 5000)) ] || fail "DEMO.QOV has the wrong length"

    run_quiet -l demo.qov list.txt
    printf 'NOTES.TXT\0\0\0\r\nDATA.BIN\0\0\0\0\r\n' | cmp - LIST.TXT

    cd out
    run_quiet -e ../demo.qov '*.*'
    cmp NOTES.TXT ../notes.txt
    cmp DATA.BIN ../data.bin
    rm NOTES.TXT
    run_quiet -e ../demo.qov no
    cmp NOTES.TXT ../notes.txt

    # A member that is not there: the message on standard error, nothing on standard output.
    status=0
    "$deqov" -e ../demo.qov nothing >"$scratch/stdout" 2>"$scratch/stderr" || status=$?
    [ "$status" -eq 2 ] || fail "not found: exit code $status"
    [ ! -s "$scratch/stdout" ] || fail "not found: printed on standard output"
    printf '\aHет такого файла!\r\n' | cmp - "$scratch/stderr"
  )

  # The completion loads and offers the three options for the first word.
  bash -c 'source "$1"; COMP_WORDS=(deqov ""); COMP_CWORD=1; _deqov; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$root/usr/share/bash-completion/completions/deqov" > "$scratch/options"
  printf -- '-a\n-e\n-l\n' | cmp - "$scratch/options"
}

for package in "${packages[@]}"; do
  echo "-- smoke test of $package, unpacked into a scratch root"
  declare -F "smoke_$package" >/dev/null || fail "no smoke test for the package $package"
  "smoke_$package" "$scratch/$package"
done

echo "-- a second build elsewhere makes the same packages"
again=build/release-again
rm -rf "$again"
(
  umask 0002
  export TZ=Pacific/Kiritimati LC_ALL=C.UTF-8
  cmake --preset release -B "$again" >/dev/null
  cmake --build "$again" >/dev/null
)
# cpack takes the modes of the ar members from its own umask, so it runs under the usual one.
(cd "$again" && umask 0022 && cpack -G DEB >/dev/null)
for deb in "${debs[@]}"; do
  cmp "$deb" "$again/${deb##*/}" || fail "${deb##*/} differs between two builds"
done

# Every time stamp in the packages, of the ar members and of the files, is SOURCE_DATE_EPOCH
# when it is set, and the date of the newest changelog entry when it is not.
check_stamps() {
  local epoch=$1 deb
  local expected
  expected=$(printf 'ar %s\n%s\n' "$(date -u -d "@$epoch" '+%b %-d %H:%M %Y')" \
    "$(date -u -d "@$epoch" '+%F %T')" | sort)
  for deb in "$again"/*.deb; do
    actual=$({
      ar tv "$deb" | awk '{print "ar", $4, $5, $6, $7}'
      dpkg-deb --fsys-tarfile "$deb" | tar -tv --full-time | awk '{print $4, $5}'
    } | sort -u)
    [ "$actual" = "$expected" ] || { printf '%s\n' "$actual"; fail "${deb##*/}: time stamps other than $epoch"; }
  done
}
export TZ=UTC0 LC_ALL=C.UTF-8
(cd "$again" && SOURCE_DATE_EPOCH=1700000000 cpack -G DEB >/dev/null)
check_stamps 1700000000
(cd "$again" && env -u SOURCE_DATE_EPOCH cpack -G DEB >/dev/null)
check_stamps "$(date -u -d "$(sed -n 's/^ -- .*>  //p' packaging/changelog | head -n 1)" +%s)"

echo "30-package: ${packages[*]} lint clean, work from a scratch root, and build reproducibly"

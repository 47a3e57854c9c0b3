#!/usr/bin/env bash
# The Debian source package: dpkg-buildpackage on the tree that the upstream tarballs and the
# committed debian/ make gives the .dsc and the .debs, running the test suite; lintian finds no
# error and no warning in the .changes; the packages hold what they should, with the right
# fields, the export module on the shared libarchive, clean manual pages; unpacked into a
# scratch root, the programs work, qov without its export module says so, and qov-web's page
# passes the page's tests in Chromium; autopkgtest runs debian/tests on them, installed; and a second build, in another
# folder, by another user, under another umask, time zone and locale, with the first build's
# libqov0 installed and without the test suite (nocheck), makes byte-identical .debs.
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() {
  echo "30-package: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
chmod 0755 "$scratch"
ours=(deqov qov libqov0 libqov-dev qov-web)
installed_before=$(dpkg-query -W -f '${db:Status-Abbrev} ${Package}\n' "${ours[@]}" 2>/dev/null |
  awk '$1 == "ii" { print $2 }' || true)
cleanup() {
  # The packages that autopkgtest installed go again, unless they were there before.
  if [ -z "$installed_before" ]; then
    dpkg --purge "${ours[@]}" >/dev/null 2>&1 || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

version=$(dpkg-parsechangelog -l debian/changelog -S Version)
upstream=${version%-*}
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

# The upstream tarballs, once: the committed tree without debian/, and fflate for qov-web.
tarballs=$scratch/tarballs
mkdir -p "$tarballs"
debian/orig-tarballs "$tarballs"
rm -rf fflate

# build FOLDER [COMMAND PREFIX...]: the source tree as dpkg-source -x would lay it out, from the
# upstream tarballs and the committed debian/, built from scratch in FOLDER.
build() {
  local folder=$1
  shift
  local tree=$folder/deqov-$upstream
  mkdir -p "$tree/fflate"
  cp "$tarballs"/* "$folder/"
  tar -xJf "$folder/deqov_$upstream.orig.tar.xz" -C "$tree"
  tar -xzf "$folder/deqov_$upstream.orig-fflate.tar.gz" -C "$tree/fflate" --strip-components=1
  git archive HEAD debian | tar -x -C "$tree"
  chmod -R a+rX,u+w "$folder"
  if [ $# -gt 0 ]; then
    chown -R nobody:nogroup "$folder"
  fi
  (cd "$tree" && "$@" dpkg-buildpackage -us -uc) >"$folder/build.log" 2>&1 ||
    { tail -40 "$folder/build.log"; fail "dpkg-buildpackage in $folder"; }
}

echo "-- dpkg-buildpackage -us -uc, with the test suite"
first=$scratch/first
(umask 0022 && export TZ=UTC0 LC_ALL=C.UTF-8 && build "$first")
changes=$first/deqov_${version}_${arch}.changes
grep -E '^100% tests passed, 0 tests failed out of [1-9]' "$first/build.log" ||
  fail "the package build did not run the test suite"
for made in "deqov_$version.dsc" "deqov_$version.debian.tar.xz" "${changes##*/}"; do
  [ -f "$first/$made" ] || fail "$made was not made"
done
debs=()
for package in "${ours[@]}"; do
  deb=$first/${package}_${version}_${arch}.deb
  [ "$package" != qov-web ] || deb=$first/${package}_${version}_all.deb
  [ -f "$deb" ] || fail "${deb##*/} was not made"
  debs+=("$deb")
done

echo "-- lintian --pedantic ${changes##*/}"
# An error or a warning fails; the informational and pedantic tags are only shown.
lintian --fail-on error,warning --display-info --pedantic "$changes" || fail "lintian"

# field PACKAGE FIELD: the field of the package's control file.
field() {
  dpkg-deb --field "$(ls "$first/${1}_${version}"_*.deb)" "$2"
}
[ -z "$(field deqov Depends)" ] || fail "deqov depends on $(field deqov Depends)"
[[ "$(field deqov Built-Using)" == "musl (= "* ]] || fail "deqov: Built-Using: $(field deqov Built-Using)"
[[ "$(field qov Built-Using)" == "gcc-"*" (= "* ]] || fail "qov: Built-Using: $(field qov Built-Using)"
[[ "$(field qov-web Built-Using)" == "emscripten (= "* ]] || fail "qov-web: Built-Using: $(field qov-web Built-Using)"
# qov-web: the page, whose worker carries libqov in WebAssembly.
dpkg-deb -c "$first/qov-web_${version}_all.deb" | awk '{ print $6 }' | grep '^./usr/share/qov/web/.' |
  cmp - <(printf './usr/share/qov/web/%s\n' index.html page.css page.js worker.js) ||
  fail "qov-web does not hold the page"
# qov's dependencies are dpkg-shlibdeps's: the modules' libarchive and libfuse3, and no libqov0,
# whose code qov carries.
qov_depends=$(field qov Depends)
[[ "$qov_depends" != *libqov0* ]] || fail "qov depends on libqov0: $qov_depends"
for needed in "libarchive13 (>= " "libfuse3-3 (>= " "libnettle8" "libc6 (>= "; do
  [[ "$qov_depends" == *"$needed"* ]] || fail "qov does not depend on $needed: $qov_depends"
done
[ "$(field qov Recommends)" = fuse3 ] || fail "qov recommends '$(field qov Recommends)', not fuse3"
[ "$(field libqov-dev Depends)" = "libqov0 (= $version)" ] || fail "libqov-dev: $(field libqov-dev Depends)"
for package in libqov0 libqov-dev; do
  [ "$(field "$package" Multi-Arch)" = same ] || fail "$package is not Multi-Arch: same"
done

echo "-- the packages, unpacked into a scratch root"
root=$scratch/root
for deb in "${debs[@]}"; do
  dpkg-deb -x "$deb" "$root"
done
lib=$root/usr/lib/$multiarch

# libqov0: the soname, and the control files of a library that ldconfig's trigger serves.
soname=$(readelf -d "$lib/libqov.so.0" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ "$soname" = libqov.so.0 ] || fail "libqov.so.0 has the soname '$soname'"
control=$scratch/libqov0-control
dpkg-deb -e "$first/libqov0_${version}_${arch}.deb" "$control"
grep -qx 'activate-noawait ldconfig' "$control/triggers" || fail "libqov0 has no ldconfig trigger"
grep -qx '\* Build-Depends-Package: libqov-dev' "$control/symbols" || fail "libqov0's symbols file"
for script in preinst postinst prerm postrm; do
  [ ! -e "$control/$script" ] || fail "libqov0 has a $script script"
done

# No static copy of a library but deqov's C library and the C++ runtime of qov and its mount
# module: the export module needs the shared libarchive and defines none of its functions, the
# mount module the shared libfuse3 and nothing of libarchive's.
module=$lib/qov/export.so
readelf -d "$module" | grep 'NEEDED.*\[libarchive\.so\.13\]' >/dev/null || fail "the module does not load libarchive.so.13"
! nm -D --defined-only "$module" | grep -w 'archive_[a-z_]*' || fail "the module defines libarchive's functions"
mount_needs=$(readelf -d "$lib/qov/mount.so")
[[ $mount_needs == *"[libfuse3.so.3]"* && $mount_needs != *libarchive* ]] ||
  fail "the mount module does not load libfuse3.so.3 or loads libarchive: $mount_needs"
! readelf -d "$root/usr/bin/qov" | grep -E 'NEEDED.*\[lib(archive|fuse3)\.' ||
  fail "usr/bin/qov is linked against a library of its module"
! readelf -l "$root/usr/bin/deqov" | grep INTERP >/dev/null || fail "usr/bin/deqov is not linked statically"
readelf -d "$root/usr/bin/qov" | grep 'NEEDED.*\[libnettle\.so\.8\]' >/dev/null || fail "usr/bin/qov does not load libnettle.so.8"
! nm -D --defined-only "$root/usr/bin/qov" | grep -w 'nettle_[a-z_0-9]*' || fail "usr/bin/qov defines nettle's functions"

echo "-- manual pages"
pages=$(find "$root/usr/share/man" -type f | sort)
for page in $pages; do
  case $page in *.gz) ;; *) fail "$page is not compressed" ;; esac
  lint=$(mandoc -Tlint -W warning "$page" 2>&1) || true
  [ -z "$lint" ] || { printf '%s\n' "$lint"; fail "mandoc -Tlint: $page"; }
  rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>"$scratch/man-warnings")
  [ ! -s "$scratch/man-warnings" ] || { cat "$scratch/man-warnings"; fail "man -l warns: $page"; }
  grep -q '^SEE ALSO' <<<"$rendered" || fail "$page has no SEE ALSO"
  # A page of this project that another names is in the packages.
  for named in $(zcat "$page" | sed -n 's/^\.Xr \(deqov\|qov\|libqov\) \([0-9]\).*/\1.\2/p'); do
    [ -f "$root/usr/share/man/man${named##*.}/$named.gz" ] || fail "${page##*/} names $named, which no package holds"
  done
done
# grep reads the whole listing: with -q it would stop at the first match, and dpkg-deb, still
# writing, would end on SIGPIPE, which pipefail takes for a failure.
[ -f "$root/usr/share/man/man5/qov.5.gz" ] && dpkg-deb -c "$first/qov_${version}_${arch}.deb" |
  grep 'usr/share/man/man5/qov.5.gz' >/dev/null || fail "qov(5) is not in the package qov"
# libqov(3) names every function of qov.h in its NAME section, and each has its link page.
functions=$(sed -n 's/^QOV_PUBLIC .*[ *]\(qov_[a-z_0-9]*\)(.*/\1/p' include/qov.h | sort)
named=$(zcat "$root/usr/share/man/man3/libqov.3.gz" |
  awk '/^\.Sh NAME/ { on = 1; next } /^\.Sh/ { on = 0 } on && /^\.Nm qov_/ { print $2 }' | sort)
diff -u <(echo "$functions") <(echo "$named") || fail "libqov(3)'s NAME section (+) and qov.h (-) differ"
for function in $functions; do
  [ "$(readlink "$root/usr/share/man/man3/$function.3.gz")" = libqov.3.gz ] ||
    fail "$function.3.gz is not a link to libqov.3.gz"
done

echo "-- the programs in the scratch root"
work=$scratch/work
mkdir -p "$work"
printf 'first line\r\nsecond line\r\n' >"$work/notes.txt"
head -c 5000 /dev/urandom >"$work/data.bin"
(
  cd "$work"
  deqov=$root/usr/bin/deqov
  # Each command succeeds silently.
  run_quiet() {
    "$deqov" "$@" >"$scratch/stdout" 2>"$scratch/stderr" || {
      cat "$scratch/stdout" "$scratch/stderr" >&2
      fail "deqov $*: exit code $?"
    }
    [ ! -s "$scratch/stdout" ] && [ ! -s "$scratch/stderr" ] ||
      { cat "$scratch/stdout" "$scratch/stderr" >&2; fail "deqov $*: printed something on success"; }
  }
  run_quiet -a demo.qov notes.txt
  run_quiet -a demo.qov data.bin
  mkdir deqov-out
  cd deqov-out
  run_quiet -e ../demo.qov '*.*'
  cmp NOTES.TXT ../notes.txt
  cmp DATA.BIN ../data.bin
  # A member that is not there: the message on standard error, nothing on standard output.
  status=0
  "$deqov" -e ../demo.qov nothing >"$scratch/stdout" 2>"$scratch/stderr" || status=$?
  [ "$status" -eq 2 ] || fail "deqov, not found: exit code $status"
  [ ! -s "$scratch/stdout" ] || fail "deqov, not found: printed on standard output"
  printf '\aHет такого файла!\r\n' | cmp - "$scratch/stderr"
  cd ..

  export LD_LIBRARY_PATH=$lib
  qov=$root/usr/bin/qov
  [[ $(ldd "$qov") != *libqov* ]] || fail "qov loads a libqov"
  "$qov" add q.qov notes.txt data.bin
  if [ -c /dev/fuse ] && command -v fusermount3 >/dev/null; then
    mkdir qmnt
    "$qov" mount q.qov qmnt
    status=0
    cmp qmnt/DATA.BIN data.bin || status=$?
    fusermount3 -u qmnt
    [ "$status" -eq 0 ] || fail "qov mount: DATA.BIN differs"
  fi
  # Without the module, export says in one line what is missing, and list still works.
  mv "$module" "$scratch/module"
  status=0
  "$qov" export q.qov >/dev/null 2>"$scratch/stderr" || status=$?
  listed=$("$qov" list q.qov)
  mv "$scratch/module" "$module"
  [ "$status" -eq 2 ] || fail "qov export without its module: exit code $status"
  expected="qov: cannot load the export and mount module: $root/usr/bin/../lib/$multiarch"
  expected+="/qov/export.so: cannot open shared object file: No such file or directory"
  [ "$(cat "$scratch/stderr")" = "$expected" ] ||
    { cat "$scratch/stderr"; fail "qov export without its module: wrong message"; }
  [ "$listed" = "$(printf 'NOTES.TXT\nDATA.BIN')" ] || fail "qov list without the module"

  # The completions: deqov's offers the three options, qov's the members of an archive.
  completions=$root/usr/share/bash-completion/completions
  bash -c 'source "$1"; COMP_WORDS=(deqov ""); COMP_CWORD=1; _deqov; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$completions/deqov" | cmp - <(printf -- '-a\n-e\n-l\n')
  PATH=$root/usr/bin:$PATH bash -c 'source "$1"; COMP_WORDS=(qov extract q.qov ""); COMP_CWORD=3
    _qov; printf "%s\n" "${COMPREPLY[@]}"' _ "$completions/qov" | cmp - <(printf 'NOTES.TXT\nDATA.BIN\n')
)

echo "-- the packaged page, in the page's own tests in headless Chromium"
# The web preset brings the tests' npm packages; the page is qov-web's, and the programs it is
# compared with the scratch root's.
cmake --preset web >/dev/null && cmake --build --preset web >/dev/null
QOV_PAGE_DIR=$root/usr/share/qov/web QOV_DEQOV=$root/usr/bin/deqov QOV_QOV=$root/usr/bin/qov \
  QOV_SHOTS=$scratch/page-shots LD_LIBRARY_PATH=$lib NODE_PATH=$PWD/build/web/npm/node_modules \
  node --test web/tests/page.test.js >"$scratch/page.log" 2>&1 ||
  { cat "$scratch/page.log"; fail "the page of qov-web fails its tests"; }
grep -E '^# (pass|fail) ' "$scratch/page.log"

echo "-- autopkgtest, null virtualisation"
status=0
autopkgtest --quiet "$changes" -- null >"$scratch/autopkgtest.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$scratch/autopkgtest.log"; fail "autopkgtest: exit status $status"; }
grep -E '^(installed|web-page) +PASS' "$scratch/autopkgtest.log"

echo "-- a second build elsewhere, as nobody, with libqov0 $version installed, without the tests"
[ "$(dpkg-query -W -f '${Version}' libqov0)" = "$version" ] || fail "libqov0 $version is not installed"
second=$scratch/elsewhere/second
mkdir -p "$second"
(
  umask 0002
  export TZ=Pacific/Kiritimati LC_ALL=POSIX HOME=$second
  export DEB_BUILD_OPTIONS=nocheck DEB_BUILD_PROFILES=nocheck
  build "$second" setpriv --reuid=nobody --regid=nogroup --clear-groups
)
for deb in "$first"/*.deb; do
  cmp "$deb" "$second/${deb##*/}" || fail "${deb##*/} differs between the two builds"
done

echo "30-package: ${ours[*]} built from the source package, lint clean, tested installed and built reproducibly"

#!/usr/bin/env bash
# The Debian packages: the package preset builds without GoogleTest, cpack makes one package per
# install component, lintian reports no error and no warning on any, the manual pages in them are
# clean, dpkg installs them together into a scratch root, where each package's smoke test runs
# its programs, and a second build in another folder, under another umask, time zone and locale,
# makes byte-identical packages.
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() {
  echo "30-package: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
build=build/package

echo "-- package build"
cmake --preset package
cmake --build --preset package
# The package preset is the release build, without the tests, so it needs no GoogleTest.
if grep -qi '^gtest' "$build/CMakeCache.txt"; then
  fail "the package configure looked for GoogleTest"
fi
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
[ "$libdir" = "lib/$multiarch" ] || fail "the libraries go to $libdir, not to lib/$multiarch"

# One .deb per install component that has files (cmake/Install.cmake); each needs its
# smoke_PACKAGE below.
IFS=';' read -r -a packages < <(sed -n 's/^set(CPACK_COMPONENTS_ALL "\(.*\)")$/\1/p' \
  "$build/CPackConfig.cmake")
for package in deqov qov libqov0 libqov-dev; do
  [[ " ${packages[*]} " == *" $package "* ]] || fail "the package $package is not made"
done

echo "-- cpack -G DEB: ${packages[*]}"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
debs=()
for package in "${packages[@]}"; do
  deb=$build/${package}_${version}_${arch}.deb
  [ -f "$deb" ] || fail "$deb was not made"
  debs+=("$deb")
done
made=$(find "$build" -maxdepth 1 -name '*.deb' | wc -l)
[ "$made" -eq ${#packages[@]} ] || fail "cpack made $made packages, expected ${#packages[@]}"

for deb in "${debs[@]}"; do
  echo "-- $deb"
  dpkg-deb --info "$deb"
  dpkg-deb --contents "$deb"
  echo "-- lintian $deb"
  # An error or a warning fails; the informational and pedantic tags are only shown. (With
  # --show-overrides, lintian would fail on the overridden tags too.)
  lintian --fail-on error,warning --display-info --pedantic "$deb" ||
    fail "lintian: $deb"
done

# field PACKAGE FIELD: the field of the package's control file.
field() {
  dpkg-deb --field "$build/${1}_${version}_${arch}.deb" "$2"
}
[ -z "$(field deqov Depends)" ] || fail "deqov depends on $(field deqov Depends)"
for package in qov libqov-dev; do
  [[ ", $(field "$package" Depends), " == *", libqov0 (= $version), "* ]] ||
    fail "$package does not depend on libqov0 (= $version): $(field "$package" Depends)"
done
# qov's and libqov0's other dependencies are dpkg-shlibdeps's: both are linked against the C
# library.
for package in qov libqov0; do
  [[ "$(field "$package" Depends)" == *"libc6 (>= "* ]] ||
    fail "$package does not depend on libc6: $(field "$package" Depends)"
done
# The module of export and mount brings libfuse3's; mount as a user needs fusermount3.
[[ "$(field qov Depends)" == *"libfuse3-3 (>= "* ]] ||
  fail "qov does not depend on libfuse3-3: $(field qov Depends)"
[ "$(field qov Recommends)" = fuse3 ] || fail "qov recommends '$(field qov Recommends)', not fuse3"

echo "-- dpkg -i --root: ${packages[*]}"
# A scratch root whose package database holds, from this system's, the packages that these
# depend on, so that dpkg checks their dependencies without being forced.
root=$scratch/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
touch "$admin/available"
mapfile -t needed < <(for deb in "${debs[@]}"; do dpkg-deb --field "$deb" Depends; done |
  tr ',|' '\n\n' | sed 's/(.*//; s/ //g' | grep . | sort -u | grep -vxF -f <(printf '%s\n' "${packages[@]}"))
for package in "${needed[@]}"; do
  dpkg-query --status "$package" >> "$admin/status"
  echo >> "$admin/status"
  touch "$admin/info/$(dpkg-query -W -f='${binary:Package}' "$package").list"
done
dpkg --root="$root" --force-not-root --log=/dev/null -i "${debs[@]}"
for package in "${packages[@]}"; do
  status=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status} ${Version}' "$package")
  [ "$status" = "install ok installed $version" ] || fail "$package in the scratch root: $status"
done

echo "-- manual pages"
pages=$(find "$root/usr/share/man" -path '*/man*/*' -type f | sort)
[ -n "$pages" ] || fail "no manual page in the packages"
# mandoc looks up the pages that .Xr names among the installed ones, indexed by makewhatis.
makewhatis "$root/usr/share/man"
for page in $pages; do
  case $page in *.gz) ;; *) fail "$page is not compressed" ;; esac
  lint=$(mandoc -Tlint -W style -M "$root/usr/share/man" "$page" 2>&1) || true
  [ -z "$lint" ] || { printf '%s\n' "$lint"; fail "mandoc -Tlint: $page"; }
  rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>"$scratch/man-warnings")
  [ ! -s "$scratch/man-warnings" ] || { cat "$scratch/man-warnings"; fail "man -l warns: $page"; }
  grep -q '^SEE ALSO' <<<"$rendered" || fail "$page has no SEE ALSO"
  ! grep -q '@[A-Z_]*@' <<<"$rendered" || fail "$page keeps a placeholder"
done
deqov_page=$root/usr/share/man/man1/deqov.1.gz
grep -q '^EXIT STATUS' <(man -l "$deqov_page" 2>/dev/null) || fail "deqov(1) has no EXIT STATUS"
zgrep -q '^\.Pa /usr/share/doc/deqov ,$' "$deqov_page" || fail "deqov(1) does not name /usr/share/doc/deqov"

# The archive that the smoke tests of qov and libqov read: made by the installed deqov.
work=$scratch/work
mkdir -p "$work"
printf 'first line\r\nsecond line\r\n' > "$work/notes.txt"
head -c 5000 /dev/urandom > "$work/data.bin"

# smoke_deqov ROOT: the program installed under ROOT archives, lists and extracts.
smoke_deqov() {
  local root=$1
  local deqov=$root/usr/bin/deqov
  [ -x "$deqov" ] || fail "usr/bin/deqov is not executable"
  ! readelf -l "$deqov" | grep -q INTERP || fail "usr/bin/deqov is not linked statically"
  (
    cd "$work"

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

    mkdir deqov-out
    cd deqov-out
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

# smoke_qov ROOT: the companion command installed under ROOT, on libqov0's library there, reads
# deqov's archive and makes its own, speaks Russian from its installed catalog, and its
# completion offers the members of an archive.
smoke_qov() {
  local root=$1
  local qov=$root/usr/bin/qov
  [ -x "$qov" ] || fail "usr/bin/qov is not executable"
  [ -f "$root/usr/share/locale/ru/LC_MESSAGES/qov.mo" ] || fail "qov's Russian catalog is missing"
  (
    cd "$work"
    export LD_LIBRARY_PATH=$root/usr/lib/$multiarch PATH=$root/usr/bin:$PATH
    ldd "$qov" | grep -q " => $root/usr/lib/$multiarch/libqov.so.0 " ||
      fail "qov does not run on the libqov.so.0 of the scratch root"
    [ "$(qov list DEMO.QOV)" = "$(printf 'NOTES.TXT\nDATA.BIN')" ] || fail "qov list: wrong names"
    qov test DEMO.QOV >/dev/null
    qov extract -O DEMO.QOV data.bin | cmp - data.bin

    qov add q.qov notes.txt data.bin
    qov extract -C qov-out q.qov
    cmp qov-out/NOTES.TXT notes.txt
    cmp qov-out/DATA.BIN data.bin

    # The catalog is found where the package put it: Russian under LANGUAGE=ru.
    message=$(LANGUAGE=ru LC_ALL=C.UTF-8 qov list 2>&1 || true)
    [ "$message" = "qov: не указан архив (см. «qov help list»)" ] ||
      fail "qov: no Russian message: $message"

    # qov loads libarchive and libfuse3 only with its module, when export or mount runs.
    module=$root/usr/lib/$multiarch/qov/export-mount.so
    [ -f "$module" ] || fail "usr/lib/$multiarch/qov/export-mount.so is missing"
    ! readelf -d "$qov" | grep -E 'NEEDED.*\[lib(archive|fuse3|nettle|lzma|bz2|z)\.' ||
      fail "usr/bin/qov is linked against a library of its module"
    # export hands the members to tar; mount shows them, where there is FUSE.
    qov export q.qov | tar -xOf - DATA.BIN | cmp - data.bin
    if [ -c /dev/fuse ] && command -v fusermount3 >/dev/null; then
      mkdir qmnt
      qov mount q.qov qmnt
      status=0
      cmp qmnt/DATA.BIN data.bin || status=$?
      fusermount3 -u qmnt
      [ "$status" -eq 0 ] || fail "qov mount: DATA.BIN differs"
    fi

    # Without the module, export says in one line what is missing, and list still works.
    mv "$module" "$scratch/module"
    status=0
    qov export q.qov >/dev/null 2>"$scratch/stderr" || status=$?
    listed=$(qov list q.qov)
    mv "$scratch/module" "$module"
    [ "$status" -eq 2 ] || fail "qov export without its module: exit code $status"
    expected="qov: cannot load the export and mount module: $root/usr/bin/../lib/$multiarch"
    expected+="/qov/export-mount.so: cannot open shared object file: No such file or directory"
    [ "$(cat "$scratch/stderr")" = "$expected" ] ||
      { cat "$scratch/stderr"; fail "qov export without its module: wrong message"; }
    [ "$listed" = "$(printf 'NOTES.TXT\nDATA.BIN')" ] || fail "qov list without the module"

    bash -c 'source "$1"; COMP_WORDS=(qov extract q.qov ""); COMP_CWORD=3; _qov
             printf "%s\n" "${COMPREPLY[@]}"' _ "$root/usr/share/bash-completion/completions/qov" \
      > "$scratch/members"
    printf 'NOTES.TXT\nDATA.BIN\n' | cmp - "$scratch/members"
  )
}

# smoke_libqov0 ROOT: the shared library under ROOT has its soname, and its symbols file gives a
# program linked against it, as dpkg-shlibdeps reads it, a dependency on libqov0.
smoke_libqov0() {
  local root=$1
  local library=$root/usr/lib/$multiarch/libqov.so.0
  [ -f "$library" ] || fail "usr/lib/$multiarch/libqov.so.0 is missing"
  soname=$(readelf -d "$library" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
  [ "$soname" = libqov.so.0 ] || fail "libqov.so.0 has the soname '$soname'"
  # dpkg-shlibdeps reads the control files of a library in a package being built from the
  # DEBIAN folder at the root of that package's tree.
  local tree=$scratch/libqov0-tree
  dpkg-deb -x "$build/libqov0_${version}_${arch}.deb" "$tree"
  dpkg-deb -e "$build/libqov0_${version}_${arch}.deb" "$tree/DEBIAN"
  for control in symbols shlibs triggers; do
    [ -f "$tree/DEBIAN/$control" ] || fail "libqov0 has no $control control file"
  done
  for script in preinst postinst prerm postrm; do
    [ ! -e "$tree/DEBIAN/$script" ] || fail "libqov0 has a $script script"
  done
  # The symbols file lists what the library exports, each symbol with its version node.
  nm -D --defined-only "$library" | awk '$2 != "A" { sub(/@@/, "@", $3); print $3 }' | sort \
    > "$scratch/exported"
  sed -n 's/^ \([^ ]*\) .*/\1/p' "$tree/DEBIAN/symbols" | sort > "$scratch/listed"
  diff -u "$scratch/listed" "$scratch/exported" ||
    fail "libqov0's symbols file (-) and the library's exports (+) differ"
  mkdir -p "$scratch/shlibdeps/debian"
  touch "$scratch/shlibdeps/debian/control"
  depends=$(cd "$scratch/shlibdeps" &&
    dpkg-shlibdeps -O "-l$tree/usr/lib/$multiarch" "$root/usr/bin/qov" 2>&1)
  [[ "$depends" == *"libqov0 (>= $version)"* ]] ||
    fail "dpkg-shlibdeps on a program linked against libqov.so.0: $depends"
}

# smoke_libqov-dev ROOT: the example of libqov(3), as installed under ROOT, builds against the
# installed header and libraries through pkg-config, through the static library and through
# find_package(qov), and each build lists, checks and extracts the archive made by deqov.
smoke_libqov-dev() {
  local root=$1
  local dev=$scratch/libqov-dev
  mkdir -p "$dev"
  zcat "$root/usr/share/man/man3/libqov.3.gz" |
    awk '/^\.Sh EXAMPLES/ { examples = 1 } examples && /^\.Ed/ { exit }
         inside { print } examples && /^\.Bd -literal/ { inside = 1 }' |
    sed -e 's/^\\&//' -e 's/\\e/\\/g' > "$dev/demo.c"
  grep -q 'qov_open' "$dev/demo.c" || fail "no example in the installed libqov(3)"
  (
    cd "$dev"
    export PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_LIBDIR=$root/usr/lib/$multiarch/pkgconfig
    # shellcheck disable=SC2046
    cc demo.c $(pkg-config --cflags --libs qov) -o demo
    # shellcheck disable=SC2046
    cc demo.c $(pkg-config --cflags qov) "$root/usr/lib/$multiarch/libqov.a" -o demo-static

    mkdir project
    cp demo.c project/
    cat > project/CMakeLists.txt <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(qov_demo LANGUAGES C)
find_package(qov 2.0 REQUIRED)
add_executable(demo-cmake demo.c)
target_link_libraries(demo-cmake PRIVATE qov::qov)
CMAKE
    cmake -S project -B project/build -G Ninja -DCMAKE_PREFIX_PATH="$root/usr" >/dev/null
    cmake --build project/build >/dev/null

    export LD_LIBRARY_PATH=$root/usr/lib/$multiarch
    ldd demo | grep -q " => $root/usr/lib/$multiarch/libqov.so.0 " ||
      fail "the pkg-config build does not run on the libqov.so.0 of the scratch root"
    for demo in ./demo ./demo-static ./project/build/demo-cmake; do
      rm -rf out && mkdir out
      (cd out && "../$demo" -x "$work/DEMO.QOV") > listing
      printf '  0         25  NOTES.TXT\n  1       5000  DATA.BIN\n2 members, 0 problems\n' |
        diff -u - listing || fail "$demo: wrong listing"
      cmp out/NOTES.TXT "$work/notes.txt"
      cmp out/DATA.BIN "$work/data.bin"
    done
  )
}

# deqov first: the others read the archive that it makes.
for package in deqov $(printf '%s\n' "${packages[@]}" | grep -vx deqov); do
  echo "-- smoke test of $package, installed into the scratch root"
  declare -F "smoke_$package" >/dev/null || fail "no smoke test for the package $package"
  "smoke_$package" "$root"
done

echo "-- a second build elsewhere makes the same packages"
again=build/package-again
rm -rf "$again"
(
  umask 0002
  export TZ=Pacific/Kiritimati LC_ALL=C.UTF-8
  cmake --preset package -B "$again" >/dev/null
  cmake --build "$again" >/dev/null
)
# cpack takes the modes of the ar members from its own umask, so it runs under the usual one.
(cd "$again" && umask 0022 && cpack -G DEB >/dev/null)
for deb in "${debs[@]}"; do
  cmp "$deb" "$again/${deb##*/}" || fail "${deb##*/} differs between two builds"
done

# Every time stamp in the packages, of the ar members and of the files in the control and data
# parts, is SOURCE_DATE_EPOCH when it is set, and the date of the newest changelog entry when it
# is not.
check_stamps() {
  local epoch=$1 deb
  local expected
  expected=$(printf 'ar %s\n%s\n' "$(date -u -d "@$epoch" '+%b %-d %H:%M %Y')" \
    "$(date -u -d "@$epoch" '+%F %T')" | sort)
  for deb in "$again"/*.deb; do
    actual=$({
      ar tv "$deb" | awk '{print "ar", $4, $5, $6, $7}'
      dpkg-deb --ctrl-tarfile "$deb" | tar -tv --full-time | awk '{print $4, $5}'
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

echo "30-package: ${packages[*]} lint clean, install and work from a scratch root, and build reproducibly"

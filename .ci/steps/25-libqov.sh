#!/usr/bin/env bash
# libqov as its users get it: installed by cmake --install into another prefix than the one
# configured, exporting only qov_* symbols and no fewer than src/libqov/qov.symbols lists, with
# a pkg-config file for that prefix and a clean manual page whose example builds through
# pkg-config and through find_package(qov), and lists, checks and extracts a real archive; qov,
# installed beside it, runs on it without LD_LIBRARY_PATH.
set -euo pipefail
cd "$(dirname "$0")/../.."
root_dir=$PWD
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
build=$root_dir/build/libqov-install

# Configured for one prefix, installed into another, as `cmake --install --prefix` allows.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDEQOV_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX="$scratch/configured" >/dev/null
cmake --build "$build"
cmake --install "$build" --prefix "$prefix" >/dev/null
[ ! -e "$scratch/configured" ] || { echo "the install wrote into the configured prefix" >&2; exit 1; }
libdir=$(dirname "$(find "$prefix" -name 'libqov.so.0' | head -1)")
[ -n "$libdir" ] || { echo "libqov.so.0 is not installed" >&2; exit 1; }
for path in "$prefix/include/qov.h" "$libdir/libqov.a" "$libdir/libqov.so" \
    "$libdir/pkgconfig/qov.pc" "$libdir/cmake/qov/qovConfig.cmake" \
    "$prefix/share/man/man3/libqov.3.gz"; do
  [ -e "$path" ] || { echo "${path#"$prefix"/} is not installed" >&2; exit 1; }
done

echo "-- soname and exported symbols"
soname=$(readelf -d "$libdir/libqov.so.0" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ "$soname" = libqov.so.0 ] || { echo "soname is '$soname'" >&2; exit 1; }
nm -D --defined-only "$libdir/libqov.so.0" | awk '$2 != "A" { sub(/@.*/, "", $3); print $3 }' |
  sort > "$scratch/exported"
if grep -v '^qov_' "$scratch/exported"; then
  echo "libqov exports the symbols above, which are not qov_*" >&2
  exit 1
fi
sort src/libqov/qov.symbols > "$scratch/listed"
if ! comm -23 "$scratch/listed" "$scratch/exported" | (! grep .); then
  echo "libqov no longer exports the symbols above: the ABI may only grow" >&2
  exit 1
fi
if ! comm -13 "$scratch/listed" "$scratch/exported" | (! grep .); then
  echo "libqov exports new symbols (above): add them to src/libqov/qov.symbols" >&2
  exit 1
fi

echo "-- the manual pages name the documentation folder of this prefix"
for page in man1/deqov.1.gz man5/qov.5.gz; do
  zgrep -q "^\.Pa $prefix/share/doc/deqov" "$prefix/share/man/$page" ||
    { echo "$page does not name $prefix/share/doc/deqov" >&2; exit 1; }
done

echo "-- mandoc -Tlint docs/libqov.3"
# Run beside deqov.1, which the page refers to, with a manual path of its own: the system's
# database would otherwise be asked too, and be outdated where a build of ours is installed.
mkdir -p "$scratch/no-manuals"
lint=$(cd docs && mandoc -Tlint -M "$scratch/no-manuals" libqov.3 2>&1) || true
if [ -n "$lint" ]; then
  printf '%s\n' "$lint"
  echo "docs/libqov.3: mandoc -Tlint is not clean" >&2
  exit 1
fi
# The page's example is the file that is compiled below.
awk '/^\.Sh EXAMPLES/ { examples = 1 } examples && /^\.Ed/ { exit }
     inside { print } examples && /^\.Bd -literal/ { inside = 1 }' docs/libqov.3 |
  sed -e 's/^\\&//' -e 's/\\e/\\/g' > "$scratch/example-from-page.c"
if ! diff -u docs/libqov-example.c "$scratch/example-from-page.c"; then
  echo "docs/libqov.3: its example differs from docs/libqov-example.c" >&2
  exit 1
fi

echo "-- the example, built through pkg-config"
export PKG_CONFIG_PATH=$libdir/pkgconfig
for variable in prefix libdir includedir; do
  value=$(pkg-config --variable="$variable" qov)
  case $variable in prefix) want=$prefix ;; libdir) want=$libdir ;; *) want=$prefix/include ;; esac
  [ "$value" = "$want" ] || { echo "qov.pc: $variable is $value, not $want" >&2; exit 1; }
done
cp docs/libqov-example.c "$scratch/qov-demo.c"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror -pedantic "$scratch/qov-demo.c" \
  $(pkg-config --cflags --libs qov) -o "$scratch/qov-demo"
cc -std=c99 -Wall -Wextra -Werror "$scratch/qov-demo.c" $(pkg-config --cflags qov) \
  "$libdir/libqov.a" -o "$scratch/qov-demo-static"

echo "-- the example, built through find_package(qov)"
mkdir -p "$scratch/project"
cp docs/libqov-example.c "$scratch/project/qov-demo.c"
cat > "$scratch/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(qov_demo LANGUAGES C)
find_package(qov 2.0 REQUIRED)
add_executable(qov-demo qov-demo.c)
target_link_libraries(qov-demo PRIVATE qov::qov)
CMAKE
cmake -S "$scratch/project" -B "$scratch/project/build" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/project/build" >/dev/null

echo "-- one version: the project's, in every place that tells one"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
cat > "$scratch/version.c" <<'C'
#include <stdio.h>
#include <qov.h>
int main(void) {
  printf("%s %d.%d.%d %d\n", qov_version(), QOV_VERSION_MAJOR, QOV_VERSION_MINOR,
         QOV_VERSION_PATCH, QOV_VERSION_NUMBER);
  return 0;
}
C
# shellcheck disable=SC2046
cc "$scratch/version.c" $(pkg-config --cflags --libs qov) -o "$scratch/version"
IFS=. read -r major minor patch <<<"$version"
told=$(
  LD_LIBRARY_PATH=$libdir "$scratch/version"
  pkg-config --modversion qov
  sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' "$libdir/cmake/qov/qovConfigVersion.cmake"
  "$prefix/bin/qov" --version | head -n 1
  "$build/deqov" --version | head -n 1
)
expected=$(printf '%s\n' "$version $version $((major * 1000000 + minor * 1000 + patch))" \
  "$version" "$version" "qov (deqov) $version" "deqov $version")
[ "$told" = "$expected" ] || { diff <(echo "$expected") <(echo "$told"); echo "the versions differ" >&2; exit 1; }
soname=$(readelf -d "$libdir/libqov.so.0" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ "$soname" = libqov.so.0 ] || { echo "libqov's soname is $soname" >&2; exit 1; }

echo "-- on an archive made by deqov"
work=$scratch/work
mkdir -p "$work/out"
cd "$work"
printf 'first line\r\nsecond line\r\n' > notes.txt
head -c 5000 /dev/urandom > data.bin
"$build/deqov" -a demo.qov notes.txt
"$build/deqov" -a demo.qov data.bin

echo "-- the installed qov, which carries the library: no run path, no libqov loaded"
dynamic=$(readelf -d "$prefix/bin/qov")
[[ $dynamic != *RUNPATH* && $dynamic != *RPATH* ]] || { echo "qov has a run path" >&2; exit 1; }
[[ $(env -u LD_LIBRARY_PATH ldd "$prefix/bin/qov") != *libqov* ]] ||
  { echo "the installed qov loads a libqov" >&2; exit 1; }
[ "$(env -u LD_LIBRARY_PATH "$prefix/bin/qov" list DEMO.QOV)" = "$(printf 'NOTES.TXT\nDATA.BIN')" ] ||
  { echo "the installed qov does not list DEMO.QOV" >&2; exit 1; }

export LD_LIBRARY_PATH=$libdir
for demo in "$scratch/qov-demo" "$scratch/qov-demo-static" "$scratch/project/build/qov-demo"; do
  rm -f out/*
  (cd out && "$demo" -x ../DEMO.QOV) > listing
  printf '  0         25  NOTES.TXT\n  1       5000  DATA.BIN\n2 members, 0 problems\n' |
    diff -u - listing
  cmp out/NOTES.TXT notes.txt
  cmp out/DATA.BIN data.bin
done
ldd "$scratch/project/build/qov-demo" | grep "$libdir/libqov.so.0" >/dev/null ||
  { echo "the find_package build does not use the installed libqov.so.0" >&2; exit 1; }

# A damaged copy: its problems are told and the status is 1.
head -c 3310 DEMO.QOV > CUT.QOV
status=0
"$scratch/qov-demo" CUT.QOV > damaged || status=$?
[ "$status" -eq 1 ] || { echo "qov-demo on a damaged archive: status $status" >&2; exit 1; }
grep -q '^slot 0: the member runs past the end of the file$' damaged
grep -q '^2 members, 2 problems$' damaged

echo "25-libqov: the installed library lists, checks and extracts"

#!/usr/bin/env bash
# The page that opens archives in the browser: the web preset compiles libqov to WebAssembly
# with Emscripten and installs the page's npm packages from their lock file; its tests open the
# page in Debian's Chromium, headless, and compare it with deqov and qov of the default build.
# The page installs under share/qov/web.
set -euo pipefail
cd "$(dirname "$0")/../.."
# Debian's nodejs comes without npm, which is a package of its own there; a nodejs that brings
# its own npm conflicts with that package, so it is installed only where npm is missing.
if ! command -v npm >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends npm
fi
cmake --preset default >/dev/null && cmake --build --preset default
cmake --preset web >/dev/null && cmake --build --preset web
ctest --preset web

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install build/web --prefix "$scratch" --component qov-web >/dev/null
(cd "$scratch/share/qov/web" && ls) > "$scratch/installed"
printf 'index.html\npage.css\npage.js\nworker.js\n' | diff -u - "$scratch/installed"
echo "45-web: the page works in Chromium and installs into share/qov/web"

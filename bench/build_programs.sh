# Sourced by run.sh, export_mount.sh and peers.sh. build_programs [CMAKE_ARGUMENT...]: the
# Release build in $BUILD_DIR from $REPO, installed into $BUILD_DIR/installed; sets DEQOV and QOV
# to the installed programs, which are measured as a user has them: stripped, qov beside its
# module and catalogs.
build_programs() {
  cmake -S "$REPO" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDEQOV_TESTS=OFF "$@" \
    >/dev/null
  cmake --build "$BUILD_DIR" >/dev/null
  local installed=$BUILD_DIR/installed
  rm -rf "$installed"
  cmake --install "$BUILD_DIR" --prefix "$installed" >/dev/null
  DEQOV=$installed/bin/deqov
  QOV=$installed/bin/qov
}

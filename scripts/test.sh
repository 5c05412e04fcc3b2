#!/usr/bin/env bash
# Sets up and runs every test: installs the missing packages, builds with
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs CTest; then the
# tests of the lower libraries once more in a Release build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/photokiosk-ccache}"
export CCACHE_BASEDIR="$PWD"
# Build folders differ between clones; the cache is shared all the same.
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
build="${KIOSK_TEST_BUILD_DIR:-build/sanitize}"
jobs="$(nproc)"
# CI builds from a clean clone: units compiled in batches (KIOSK_UNITY_BUILD)
# take about a third of the time. A developer's tree keeps one unit per
# compiler run, so that a one-file change recompiles one file;
# KIOSK_UNITY=1 builds a developer's tree as CI does.
unity=OFF
if [ -n "${CI:-}" ] || [ "${KIOSK_UNITY:-0}" = 1 ]; then
  unity=ON
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Sanitize -DKIOSK_BUILD_TESTS=ON -DKIOSK_UNITY_BUILD="$unity"
cmake --build "$build" -j "$jobs"

# The build a store runs is optimised, and the optimiser is where undefined
# behaviour shows that the sanitizer build at -O1 hides (a local read after a
# C library's longjmp, an overflow folded away). The libraries that hold the
# codecs, parsers and arithmetic are tested in a Release build too: only
# their test programs and what these need are built.
# KIOSK_RELEASE_TESTS=0 leaves them out.
release="${KIOSK_RELEASE_TEST_BUILD_DIR:-build/release-tests}"
release_folders=(foundation persistence labservice order media)
release_tests="${KIOSK_RELEASE_TESTS:-1}"
if [ "$release_tests" = 1 ]; then
  cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIOSK_BUILD_TESTS=ON -DKIOSK_UNITY_BUILD="$unity"
  cmake --build "$release" -j "$jobs" --target "${release_folders[@]/#/tests_}"
fi

# Tests wait on servers, timers and child processes: two more than the
# cores keep the cores busy. The Release tests run beside the sanitizer
# tests: they are few, quick, and most of their time is the network tests
# waiting out their time-outs; their output follows once both are done.
# Both runs go to the end; either failing fails.
status=0
release_pid=
release_log=
if [ "$release_tests" = 1 ]; then
  # The GoogleTest programs of those folders; the Python checks they carry
  # do not depend on the build and run in the sanitizer build's run.
  labels="$(IFS='|'; echo "${release_folders[*]}")"
  release_log="$release/ctest-release.log"
  ctest --test-dir "$release" --output-on-failure -j 2 -L "^($labels)\$" \
    -R "^($labels)\.tests_" >"$release_log" 2>&1 &
  release_pid=$!
fi
ctest --test-dir "$build" --output-on-failure -j "$((jobs + 2))" "$@" || status=1
if [ -n "$release_pid" ]; then
  wait "$release_pid" || status=1
  echo "---- Release build: tests of ${release_folders[*]}"
  cat "$release_log"
fi
exit "$status"

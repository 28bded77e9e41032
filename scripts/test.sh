#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test:
#   release: all tests (unit, gui under Xvfb, e2e);
#   asan:    the engine tests under AddressSanitizer and UBSan;
#   tsan:    the tests of concurrent code under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Tests run half again as many at once as there are processors (scripts/test-jobs.sh).
jobs=$(scripts/test-jobs.sh)
# The release suite holds the lock of the end-to-end tests: their module pairs and emulators
# have fixed names, and a second suite on the same computer would meet them.
for preset in release asan tsan; do
  echo "== $preset =="
  scripts/build.sh "$preset"
  lock=()
  [ "$preset" = release ] && lock=(flock /tmp/corvanto-e2e.lock)
  "${lock[@]}" ctest --preset "$preset" -j "$jobs"
done
# The Debian package: built, checked, installed, started and removed (root only, as in CI).
if [ "$(id -u)" -eq 0 ]; then
  echo "== package =="
  flock /tmp/corvanto-e2e.lock scripts/test-deb.sh
fi

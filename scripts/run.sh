#!/usr/bin/env bash
# Installs what is missing, builds the release preset and starts Corvanto2.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh release
exec build/release/src/corvanto2 "$@"

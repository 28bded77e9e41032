#!/usr/bin/env bash
# Prints how many tests the test command runs at once: half again as many as the processors
# it may use (nproc). A GUI test spends about a third of its time waiting for its X server,
# the toolkit's timers or the simulated machine, and the end-to-end tests wait for the
# program; on two processors the release tests took 7.7 min this way and 11.0 with one per
# processor. (The load runs of scripts/stress-test.sh keep three times as many busy.)
# scripts/test.sh, scripts/cold-time.sh and scripts/stress-test.sh all run the tests so.
set -euo pipefail
processors=$(nproc)
echo $(( processors + processors / 2 ))

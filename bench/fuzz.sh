#!/usr/bin/env bash
# Robustness fuzzing of the ASan+UBSan build: bench/fuzz.sh [seed [count [jobs]]] (run by hand).
# Flagged cases are kept under /tmp/malvox-fuzz-keep; replay one with
#   bench/fuzz.py --replay /tmp/malvox-fuzz-keep/case-<seed>-<n>
set -euo pipefail
cd "$(dirname "$0")/.."
seed=${1:-1}
count=${2:-100}
jobs=${3:-4}
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMALVOX_SANITIZE=address,undefined >/dev/null
cmake --build build-asan -j "$jobs" --target malvox >/dev/null
exec python3 bench/fuzz.py --binary build-asan/malvox --seed "$seed" --count "$count" --jobs "$jobs" \
  "${@:4}"

#!/usr/bin/env bash
# The sparse solver's benchmark tables (bench/README.md): run from the top of the tree
# after building; each line is its own process, so each peak memory is its own.
# THREADS (default: all cores) sets OpenBLAS's threads for uvwp and for MUMPS
# alone alike.
set -euo pipefail
b=${1:-build}/bench_sparse
if [ -n "${THREADS:-}" ]; then export OPENBLAS_NUM_THREADS=$THREADS; fi
for mesh in "12 12 12" "16 16 16" "20 10 4" "24 16 8" "30 20 12" "32 32 32"; do
  "$b" ratio $mesh
done
for mesh in "8 8 8" "16 16 16" "30 20 12" "32 32 32" "60 2 1"; do
  "$b" costs $mesh
done
"$b" agreement 6 6 6
"$b" newtonian 32
"$b" powerlaw 32
"$b" step 40

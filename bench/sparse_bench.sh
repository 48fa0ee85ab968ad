#!/usr/bin/env bash
# The sparse solver's benchmark table (README): run from the top of the tree
# after building; each line is its own process, so each peak memory is its own.
set -euo pipefail
b=${1:-build}/bench_sparse
for mesh in "12 12 12" "16 16 16" "20 10 4" "24 16 8" "30 20 12" "32 32 32"; do
  "$b" ratio $mesh
done
"$b" newtonian 32
"$b" powerlaw 32
"$b" step 40

#!/usr/bin/env bash
# The iterative solver's benchmark table (bench/README.md): run from the top
# of the tree after building; each solver's run is a process of its own.
set -euo pipefail
b=${1:-build}/bench_iterative
lscpu | grep -E '^(Model name|CPU\(s\)|Thread|Core|Socket)'
for n in 1 0.5; do
  for m in 6 8 12 16; do
    "$b" taper "$m" "$n"
  done
done

#!/usr/bin/env bash
# The two bricks side by side on the planar 4:1 contraction (examples/contraction.geo,
# N bricks per unit length; Newtonian and n = 0.5, K = 1, the developed profile of flow
# rate 2 at the inlet, a parallel outflow at p = 0), each run to its steady state with the
# sparse solver: the pressure drop's error against the reference drops 212.949 (n = 1)
# and 54.766 (n = 0.5), the steps, the wall time and the peak memory of the run.
# Run from the top of the tree after building:
#   bench/elements_bench.sh [build] [largest N of the 8-node brick] [largest N of the 27-node one]
# (defaults 32 and 16; the 8-node brick needs N = 64, 10 GB, for 0.1 % at n = 1). A run that is
# not steady after its 400 steps shows "-" in the steps column, and its drop is its last step's.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
largest8=${2:-32}
largest27=${3:-16}
src=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(nproc) processors," \
  "$(awk '/MemTotal/ {printf "%.0f GB", $2 / 1048576}' /proc/meminfo)"
printf '%-6s %-5s %4s %9s %12s %9s %6s %8s %8s\n' brick n N unknowns "drop" error steps "wall s" "peak MB"
for n in 1 0.5; do
  ref=$([ "$n" = 1 ] && echo 212.949 || echo 54.766)
  for order in 1 2; do
    for N in 4 8 16 32 64; do
      [ "$N" -le "$([ "$order" = 1 ] && echo "$largest8" || echo "$largest27")" ] || continue
      # The 8-node brick's shear-thinning runs are not steady within their steps beyond N = 16.
      [ "$order" = 2 ] || [ "$n" = 1 ] || [ "$N" -le 16 ] || continue
      d="$work/$order-$n-$N" && mkdir -p "$d" && cd "$d"
      gmsh -3 "$src/examples/contraction.geo" -setnumber n "$N" -format msh41 -o c.msh > /dev/null
      "$build/uvwp-gmsh" --order "$order" --flow-rate inlet=2 --power-law-index "$n" --wall walls \
        --symmetry symmetry=z --outlet outlet=0 c.msh c.mgn > convert.txt
      # The 8-node brick's steps are its iteration of the scheme (dt 10, to du < 1e-8: its
      # steady result moves with dt, and a larger one is worse on the finer meshes); the
      # 27-node brick's are Picard steps (dt 1e6: no time term left to speak of), to 1e-10.
      dt=$([ "$order" = 1 ] && echo 10 || echo 1e6)
      steady=$([ "$order" = 1 ] && echo 1e-8 || echo 1e-10)
      /usr/bin/time -f '%e %M' -o time.txt "$build/uvwp" --solver=sparse --mesh c.mgn --scale 1 \
        --data input.dat --steps 400 --dt "$dt" --alpha 1 --scheme 3 --material "K=1,n=$n" \
        --nprint 99999 "--steady=$steady" > console.txt 2>&1 || { echo "run failed: $d"; tail -5 console.txt; continue; }
      drop=$(sed -n 's/.*pressure drop from inlet to outlet: *\([^ ]*\) .*/\1/p' console.txt | tail -1)
      steps=$(sed -n 's/.*steady after step *\([0-9]*\).*/\1/p' console.txt | tail -1)
      # The unknowns solved for: 4 a node of the 8-node brick; 3 a node of the 27-node one and
      # the pressure of each corner (the nodes of the 8-node mesh of the same N).
      nodes=$(grep -c '^ND' c.mgn)
      if [ "$order" = 1 ]; then
        unknowns=$((4 * nodes))
      else
        "$build/uvwp-gmsh" --wall walls c.msh corners.mgn > /dev/null
        unknowns=$((3 * nodes + $(grep -c '^ND' corners.mgn)))
      fi
      read -r wall kb < time.txt
      printf '%-6s %-5s %4s %9s %12s %8.3f%% %6s %8s %8.0f\n' "$([ "$order" = 1 ] && echo 8 || echo 27)" \
        "$n" "$N" "${unknowns:--}" "$drop" "$(awk -v d="$drop" -v r="$ref" 'BEGIN {print 100 * (d - r) / r}')" \
        "${steps:--}" "$wall" "$(awk -v k="$kb" 'BEGIN {print k / 1024}')"
      cd "$src"
    done
  done
done

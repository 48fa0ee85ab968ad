#!/usr/bin/env bash
# Each solver on the 3D square-to-square 4:1 contraction (bench/contraction3d.geo,
# m bricks across the outlet; plug inlet u = 1, walls, a parallel outflow at p = 0;
# K = 1, scheme 3, dt 10, to du < 1e-8), Newtonian and n = 0.5: the equations, the
# wall and CPU seconds of the whole run, the peak memory (of the process; of rank 0
# under uvwp-mpi), the steps, the iterations per step (iterative solver; GMRES on kept
# factors otherwise), the pressure drop; then the growth exponents of wall time and
# memory in the equations between the smallest and the largest m of each series.
# Run from the top of the tree after building:
#   bench/contraction3d_bench.sh [build] [m ...]        (default m: 4 6 8)
# SOLVERS (default "frontal sparse iterative mpi1 mpi2 mpi4") and INDICES
# (default "1 0.5") choose the series; the uvwp-mpi runs take one thread a rank.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
shift || true
ms=${*:-4 6 8}
solvers=${SOLVERS:-frontal sparse iterative mpi1 mpi2 mpi4}
indices=${INDICES:-1 0.5}
src=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(nproc) processors," \
  "$(awk '/MemTotal/ {printf "%.0f GB", $2 / 1048576}' /proc/meminfo); load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-10s %-4s %3s %9s %9s %9s %9s %5s %10s %13s\n' solver n m equations "wall s" "CPU s" "peak MB" steps "its/step" "drop"
for m in $ms; do
  gmsh -3 "$src/bench/contraction3d.geo" -setnumber m "$m" -format msh41 -o "$work/c$m.msh" > /dev/null
  "$build/uvwp-gmsh" --velocity inlet=1,0,0 --wall walls --outlet outlet=0 "$work/c$m.msh" "$work/c$m.mgn" > /dev/null
done
fits="$work/fits.txt"
: > "$fits"
for n in $indices; do
  for s in $solvers; do
    for m in $ms; do
      d="$work/$s-$n-$m" && mkdir -p "$d" && cd "$d"
      args=(--mesh "$work/c$m.mgn" --scale 1 --data input.dat --steps 200 --dt 10 --alpha 1 --scheme 3
            --material "K=1,n=$n" --nprint 99999 --steady=1e-8)
      case $s in
        frontal|sparse|iterative) cmd=("$build/uvwp" "--solver=$s" "${args[@]}") ;;
        mpi*) cmd=(mpirun --allow-run-as-root --oversubscribe -np "${s#mpi}" "$build/uvwp-mpi" --solver=sparse
                   --threads=1 "${args[@]}") ;;
      esac
      if ! /usr/bin/time -f '%e %U %S %M' -o time.txt "${cmd[@]}" > console.txt 2>&1; then
        printf '%-10s %-4s %3s  stopped: %s\n' "$s" "$n" "$m" "$(grep -v '^ *$' console.txt | tail -1)"
        cd "$src" && continue
      fi
      read -r wall user sys kb < time.txt
      eqs=$((4 * $(grep -c '^ND' "$work/c$m.mgn")))
      steps=$(sed -n 's/.*steady after step *\([0-9]*\).*/\1/p' console.txt | tail -1)
      its=$(awk '/iterative solver: [0-9]+ iteration|solved with the kept factors in [0-9]+ iterations/ {
                   for (i = 1; i <= NF; ++i) if ($i ~ /^[0-9]+$/) { t += $i; c += 1; break } }
                 END { if (c) printf "%.1f", t / c; else printf "-" }' res.txt)
      drop=$(sed -n 's/.*pressure drop from inlet to outlet: *\([^ ]*\) .*/\1/p' console.txt | tail -1)
      printf '%-10s %-4s %3s %9s %9.1f %9.1f %9.0f %5s %10s %13s\n' "$s" "$n" "$m" "$eqs" "$wall" \
        "$(awk -v u="$user" -v s="$sys" 'BEGIN {print u + s}')" "$(awk -v k="$kb" 'BEGIN {print k / 1024}')" \
        "${steps:--}" "$its" "${drop:--}"
      echo "$s $n $eqs $wall $kb" >> "$fits"
      cd "$src"
    done
  done
done
echo
echo "growth exponents, smallest to largest m of each series (t ~ N^a, memory ~ N^b):"
awk '{ k = $1 " " $2; if (!(k in n0)) { n0[k] = $3; t0[k] = $4; m0[k] = $5; order[++c] = k }
       n1[k] = $3; t1[k] = $4; m1[k] = $5 }
     END { for (i = 1; i <= c; ++i) { k = order[i]; if (n1[k] == n0[k]) continue
             printf "  %-14s a = %.2f  b = %.2f\n", k, log(t1[k] / t0[k]) / log(n1[k] / n0[k]),
                    log(m1[k] / m0[k]) / log(n1[k] / n0[k]) } }' "$fits"

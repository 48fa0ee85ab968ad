#!/usr/bin/env python3
"""Writes the data files of the golden runs: a 5 x 3 x 1 brick box (15
elements, so that element 14's matrix is dumped) in several variants. The
expected outputs beside them come from running the program on them; see
golden_test.cpp for how they are refreshed."""
import math
import pathlib

HERE = pathlib.Path(__file__).parent


def case(name, *, K=80.0, n=1.0, rho=1000.0, grav=(0.0, 0.0, 0.0), ngaus=2, icoord=0, nprint=2,
         shift_x=0.0, distort=False, nx=5, ny=3, nz=1):
    node = lambda i, j, k: 1 + i + (nx + 1) * (j + (ny + 1) * k)
    nodes, cons = [], []
    for k in range(nz + 1):
        for j in range(ny + 1):
            for i in range(nx + 1):
                x, y, z = i / nx * 2.0, j / ny, k * 0.25
                if distort and 0 < j < ny:
                    y += 0.08 * math.sin(math.pi * x) + 0.03 * (i % 2)
                    x += 0.04 * (j % 2) * (0 < i < nx)
                nodes.append((node(i, j, k), x + shift_x, y, z))
                n_ = node(i, j, k)
                if j in (0, ny):
                    cons += [(n_, 1, 0.0), (n_, 2, 0.0)]
                elif i == 0:
                    yy = j / ny
                    cons += [(n_, 1, 4.0 * yy * (1.0 - yy)), (n_, 2, 0.0)]
                cons.append((n_, 3, 0.0))
                if i == nx and j == 1:
                    cons.append((n_, 4, 0.0))
    elems = []
    for k in range(nz):
        for j in range(ny):
            for i in range(nx):
                elems.append((node(i, j, k), node(i, j + 1, k), node(i + 1, j + 1, k), node(i + 1, j, k),
                              node(i, j, k + 1), node(i, j + 1, k + 1), node(i + 1, j + 1, k + 1),
                              node(i + 1, j, k + 1)))
    lines = [f"golden run {name}"]
    lines.append(f"{8:5d}{ngaus:5d}")
    lines.append(f"{len(nodes):5d}{len(elems):5d}{len(cons):5d}{1:5d}")
    lines.append(f"{nprint:5d}{icoord:5d}")
    lines.append("".join(f"{g:10.5f}" for g in grav))
    lines.append("   0.00001   0.00001   0.00001")
    lines.append("".join(f"{v:10.4E}" for v in (K, n, 293.0, 0.014, 0.2, 0.2, 101325.0, rho, 1.0)))
    for (m, x, y, z) in nodes:
        lines.append(f"{m:8d}{x:20.12E}{y:20.12E}{z:20.12E}")
    for e, nn in enumerate(elems, 1):
        lines.append(f"{e:7d}" + "".join(f"{v:7d}" for v in nn))
    for (m, c, v) in cons:
        lines.append(f"{m:5d}{c:5d}{v:10.4f}")
    d = HERE / name
    d.mkdir(exist_ok=True)
    (d / "case.dat").write_text("\n".join(lines) + "\n")


case("scheme1")
case("scheme2")
case("scheme3_power_law", n=0.5, nprint=3)
case("scheme3_gravity_distorted", grav=(0.0, -9.81, 0.0), distort=True)
case("scheme1_axisymmetric_ngaus3", icoord=1, ngaus=3, shift_x=1.0)

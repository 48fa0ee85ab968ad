"""Checks a run's boundary report against its last VTK result file.

  report_check.py DIR GROUPS_FILE

Reads DIR/result.pvd's last data set with VTK's XML reader, the faces of each
group of GROUPS_FILE (node numbers, 1-based), and the last step's rows of
DIR/report.csv (by Python's csv reader, its columns by their names);
integrates the file's point fields over each group's faces by a 2 x 2 Gauss
rule on the bilinear faces, with the outward normal of the hexahedron each
face belongs to, and compares the area and the flow rate (the flux of the
nodal velocities) with the report, and the mean pressure but for inlets and
outlets (a prescribed pressure is reported as given, the file holds the
recovered one), to 1e-6 of each quantity's scale. The forces come from the
nodal reactions, which the file does not hold: of a run without a body
force, whose groups cover the boundary, they must balance (to 1e-6 of the
largest). The wall shear stress is reported for walls and moving walls only
and empty for the other kinds. Prints one line per fault and exits 1 when
there is any.
"""
import csv
import math
import os
import sys
import xml.etree.ElementTree as ET

import vtk_import

vtk = vtk_import.load()
faults = []


def fault(text):
    print("FAULT", text)
    faults.append(text)


def last_grid(d):
    sets = ET.parse(os.path.join(d, "result.pvd")).getroot().find("Collection").findall("DataSet")
    reader = vtk.vtkXMLUnstructuredGridReader()
    reader.SetFileName(os.path.join(d, sets[-1].get("file")))
    reader.Update()
    return reader.GetOutput()


def groups_of(path):
    # An editor may put a UTF-8 byte order mark first, which uvwp passes over.
    lines = open(path, encoding="utf-8-sig").read().split("\n")
    groups, i = {}, 1
    while i < len(lines):
        words = lines[i].split()
        i += 1
        if not words:
            continue
        name, count = words[1], int(words[2])
        groups[name] = [[int(n) - 1 for n in lines[i + k].split()] for k in range(count)]
        i += count
    return groups


KINDS = ("wall", "moving_wall", "inlet", "outlet", "symmetry", "other")


def report_rows(d):
    # A group's name is a CSV field, quoted where it holds a comma or a quote.
    with open(os.path.join(d, "report.csv"), newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f))
    last = max(int(r["step"]) for r in rows)
    out = {}
    for r in rows:
        if int(r["step"]) != last:
            continue
        if r["kind"] not in KINDS:
            fault("%s: the kind %r" % (r["group"], r["kind"]))
        walls = r["kind"] in ("wall", "moving_wall")
        for k in ("mean_wall_shear_stress", "max_wall_shear_stress"):
            if (r[k] != "") != walls:
                fault("%s (%s): %s is %r" % (r["group"], r["kind"], k, r[k]))
        out[r["group"]] = r
    return out


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


def main(d, groups_file):
    grid = last_grid(d)
    pd = grid.GetPointData()
    vel, press = pd.GetArray("velocity"), pd.GetArray("pressure")
    X = [grid.GetPoint(i) for i in range(grid.GetNumberOfPoints())]
    # The centre of the hexahedron of every face, by its sorted corners.
    centre_of = {}
    for c in range(grid.GetNumberOfCells()):
        cell = grid.GetCell(c)
        ids = [cell.GetPointId(k) for k in range(8)]
        centre = [sum(X[i][a] for i in ids) / 8 for a in range(3)]
        for f in range(6):
            face = cell.GetFace(f)
            centre_of[tuple(sorted(face.GetPointId(k) for k in range(4)))] = centre
    # The faces of one hexahedron only: the boundary.
    count = {}
    for c in range(grid.GetNumberOfCells()):
        cell = grid.GetCell(c)
        for f in range(6):
            face = cell.GetFace(f)
            key = tuple(sorted(face.GetPointId(k) for k in range(4)))
            count[key] = count.get(key, 0) + 1
    boundary = {key for key, n in count.items() if n == 1}
    g = 1 / math.sqrt(3)
    reported = report_rows(d)
    grouped = set()
    max_speed = max(math.sqrt(sum(vel.GetComponent(i, a) ** 2 for a in range(3))) for i in range(len(X)))
    for name, faces in groups_of(groups_file).items():
        area = flow = pressure = 0.0
        for f in faces:
            key = tuple(sorted(f))
            grouped.add(key)
            if key not in centre_of:
                fault("%s: the face %s is not a face of a hexahedron" % (name, f))
                continue
            x = [X[i] for i in f]
            mid = [sum(p[a] for p in x) / 4 for a in range(3)]
            orient = 1.0 if dot(cross(sub(x[2], x[0]), sub(x[3], x[1])), sub(mid, centre_of[key])) > 0 else -1.0
            cs, ct = [-1, 1, 1, -1], [-1, -1, 1, 1]
            for s, t in ((-g, -g), (g, -g), (g, g), (-g, g)):
                N = [0.25 * (1 + cs[k] * s) * (1 + ct[k] * t) for k in range(4)]
                Ns = [0.25 * cs[k] * (1 + ct[k] * t) for k in range(4)]
                Nt = [0.25 * ct[k] * (1 + cs[k] * s) for k in range(4)]
                xs = [sum(Ns[k] * x[k][a] for k in range(4)) for a in range(3)]
                xt = [sum(Nt[k] * x[k][a] for k in range(4)) for a in range(3)]
                nA = [orient * v for v in cross(xs, xt)]
                dA = math.sqrt(dot(nA, nA))
                n = [v / dA for v in nA]
                u = [sum(N[k] * vel.GetComponent(f[k], a) for k in range(4)) for a in range(3)]
                p = sum(N[k] * press.GetValue(f[k]) for k in range(4))
                area += dA
                flow += dot(u, n) * dA
                pressure += p * dA
        if name not in reported:
            fault("report.csv has no row of group %s" % name)
            continue
        r = reported[name]
        checks = [("area", area, area), ("flow_rate", flow, max(area * max_speed, 1e-300))]
        if r["kind"] not in ("inlet", "outlet"):
            checks.append(("mean_pressure", pressure / area, max(abs(pressure / area), 1e-300)))
        for what, mine, scale in checks:
            if abs(float(r[what]) - mine) > 1e-6 * scale + 1e-12:
                fault("%s %s: %r reported, %r integrated" % (name, what, float(r[what]), mine))
        print("%s: area %g flow %g mean pressure %g" % (name, area, flow, pressure / area))
    if grouped != boundary:
        print("the groups do not cover the boundary: the forces are not summed")
        return
    forces = [[float(r["force_" + a]) for a in "xyz"] for r in reported.values()]
    largest = max([abs(f) for fs in forces for f in fs] + [1e-300])
    for a in range(3):
        total = sum(fs[a] for fs in forces)
        if abs(total) > 1e-6 * largest:
            fault("the forces %s sum to %r, the largest %r" % ("xyz"[a], total, largest))


main(sys.argv[1], sys.argv[2])
print("faults", len(faults))
sys.exit(1 if faults else 0)

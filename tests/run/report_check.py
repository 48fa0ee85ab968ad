"""Checks a run's boundary report against its last VTK result file.

  report_check.py DIR GROUPS_FILE

Reads DIR/result.pvd's last data set with VTK's XML reader, the faces of each
group of GROUPS_FILE (node numbers, 1-based), and the last step's rows of
DIR/report.csv (by Python's csv reader); integrates the file's point fields over each group's faces
by a 2 x 2 Gauss rule on the bilinear faces, with the outward normal of the
hexahedron each face belongs to, and compares area, mean pressure, force and
the mean and largest wall shear stress with the report (to 1e-6 of each
quantity's scale; for the force, of ∫ |σ·n| dA). The flow rate is not
compared: the report's carries an end correction from the recovered velocity
gradients, which the VTK file does not hold; the flux of the file's velocity
is printed. Prints one line per fault and exits 1
when there is any.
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


def report_rows(d):
    # A group's name is a CSV field, quoted where it holds a comma or a quote.
    with open(os.path.join(d, "report.csv"), newline="", encoding="utf-8") as f:
        rows = [r for r in csv.reader(f)][1:]
    for r in rows:
        if len(r) != 10:
            fault("report.csv: a row of %d fields: %r" % (len(r), r))
    rows = [r for r in rows if len(r) == 10]
    last = max(int(r[0]) for r in rows)
    return {r[1]: [float(v) for v in r[2:]] for r in rows if int(r[0]) == last}


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


def main(d, groups_file):
    grid = last_grid(d)
    pd = grid.GetPointData()
    vel, press, stress = pd.GetArray("velocity"), pd.GetArray("pressure"), pd.GetArray("stress")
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
    # VTK's symmetric tensor order xx, yy, zz, xy, yz, xz.
    where = {(0, 0): 0, (1, 1): 1, (2, 2): 2, (0, 1): 3, (1, 0): 3, (1, 2): 4, (2, 1): 4, (0, 2): 5, (2, 0): 5}
    g = 1 / math.sqrt(3)
    reported = report_rows(d)
    for name, faces in groups_of(groups_file).items():
        area = flow = pressure = shear = traction = 0.0
        largest = 0.0
        force = [0.0, 0.0, 0.0]
        for f in faces:
            key = tuple(sorted(f))
            if key not in centre_of:
                fault("%s: the face %s is not a face of a hexahedron" % (name, f))
                continue
            x = [X[i] for i in f]
            mid = [sum(p[a] for p in x) / 4 for a in range(3)]
            orient = 1.0 if dot(cross(sub(x[2], x[0]), sub(x[3], x[1])), sub(mid, centre_of[key])) > 0 else -1.0
            cs, ct = [-1, 1, 1, -1], [-1, -1, 1, 1]
            points = [(s * g, t * g, True) for s, t in ((-1, -1), (1, -1), (1, 1), (-1, 1))]
            points += [(s, t, False) for s, t in ((-1, -1), (1, -1), (1, 1), (-1, 1))]
            for s, t, gauss in points:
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
                sig = [[sum(N[k] * stress.GetComponent(f[k], where[(a, b)]) for k in range(4)) for b in range(3)]
                       for a in range(3)]
                tr = [dot(sig[a], n) for a in range(3)]
                tn = dot(tr, n)
                tau = math.sqrt(sum((tr[a] - tn * n[a]) ** 2 for a in range(3)))
                largest = max(largest, tau)
                if not gauss:
                    continue
                area += dA
                flow += dot(u, n) * dA
                pressure += p * dA
                shear += tau * dA
                traction += math.sqrt(dot(tr, tr)) * dA
                for a in range(3):
                    force[a] += tr[a] * dA
        if name not in reported:
            fault("report.csv has no row of group %s" % name)
            continue
        mine = [area, flow, pressure / area, force[0], force[1], force[2], shear / area, largest]
        r = reported[name]
        scales = [area, max(abs(flow), 1e-300), max(abs(mine[2]), 1e-300)] + [traction] * 3
        scales += [max(mine[6], 1e-300), max(largest, 1e-300)]
        what = ["area", "flow_rate", "mean_pressure", "force_x", "force_y", "force_z", "mean_wall_shear_stress",
                "max_wall_shear_stress"]
        for k in range(8):
            if k != 1 and abs(r[k] - mine[k]) > 1e-6 * scales[k] + 1e-12:
                fault("%s %s: %r reported, %r integrated" % (name, what[k], r[k], mine[k]))
        print("%s: area %g flow %g mean pressure %g" % (name, area, flow, pressure / area))


main(sys.argv[1], sys.argv[2])
print("faults", len(faults))
sys.exit(1 if faults else 0)

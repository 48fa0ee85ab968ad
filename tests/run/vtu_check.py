"""Checks the VTK result files of a run with VTK's own XML reader.

  vtu_check.py series DIR
      result.pvd (read as XML) lists the .vtu files; each one loads in
      vtkXMLUnstructuredGridReader with the mesh of DIR/input.dat (counts,
      hexahedra only, positive volumes, the node coordinates), and its fields
      equal the listing DIR/res.txt of the same step, and for the last one the
      Tecplot file, to the digits printed there; the pressure is the
      listing's times the density, and with n = 1 the viscosity is K.
      Prints "timesteps 1,3,..."
  vtu_check.py listed DIR FILE STEP
      every point's pressure and stress XX in DIR/FILE are the listing's P and
      first stress of STEP times the density, to the digits printed (for a
      state where the listing's lumped stresses are exact too).
  vtu_check.py uniform DIR FILE NAME COMPONENT VALUE [TOL]
      every point's NAME[COMPONENT] in DIR/FILE is VALUE to TOL (relative;
      1e-12 unless given).

Prints one line per fault and exits 1 when there is any.
"""
import math
import os
import re
import sys
import xml.etree.ElementTree as ET

import vtk_import

vtk = vtk_import.load()

faults = []


def fault(text):
    if len(faults) < 40:
        print("FAULT", text)
    faults.append(text)


def load(path):
    reader = vtk.vtkXMLUnstructuredGridReader()
    reader.SetFileName(path)
    reader.Update()
    if reader.GetErrorCode() != 0:
        fault(path + ": the reader reports error " + str(reader.GetErrorCode()))
    return reader.GetOutput()


def unit(text):
    """Half the unit of the last printed digit of a Fortran E, D, F or G field."""
    t = text.strip().upper().replace("D", "E")
    m = re.fullmatch(r"[-+]?(\d*)\.(\d*)(?:E?([-+]\d+))?", t)
    if not m:
        raise ValueError("not a number field: " + repr(text))
    exponent = int(m.group(3)) if m.group(3) else 0
    return 0.5 * 10.0 ** (exponent - len(m.group(2)))


def same(what, value, text):
    listed = float(text.strip().upper().replace("D", "E"))
    if abs(value - listed) > unit(text) * (1 + 1e-9):
        fault("%s: %r where %s is printed" % (what, value, text.strip()))


def array(grid, name, components):
    a = grid.GetPointData().GetArray(name)
    if a is None:
        fault("no point array " + name)
        return None
    if a.GetNumberOfComponents() != components or a.GetDataType() != vtk.VTK_DOUBLE:
        fault("%s: %d components of type %s" % (name, a.GetNumberOfComponents(), a.GetDataTypeAsString()))
    return a


def listing_blocks(res_lines, nnp):
    """{step: [node line, ...]} for every nodal listing in res.txt."""
    blocks, step, i = {}, 0, 0
    while i < len(res_lines):
        line = res_lines[i]
        if line.startswith("     iteration no."):
            step = int(line[18:])
        if line == " nodal velocities and  pressures  ":
            i += 4  # empty line, heading, empty line
            blocks[step] = res_lines[i:i + nnp]
            i += nnp
            continue
        i += 1
    return blocks


def check_mesh(path, grid, coords, nel):
    if grid.GetNumberOfPoints() != len(coords) or grid.GetNumberOfCells() != nel:
        fault("%s: %d points and %d cells" % (path, grid.GetNumberOfPoints(), grid.GetNumberOfCells()))
        return
    types = {grid.GetCellType(c) for c in range(nel)}
    if types != {vtk.VTK_HEXAHEDRON}:
        fault("%s: cell types %s" % (path, sorted(types)))
    quality = vtk.vtkMeshQuality()
    quality.SetInputData(grid)
    quality.SetHexQualityMeasureToVolume()
    quality.Update()
    q = quality.GetOutput().GetCellData().GetArray("Quality")
    smallest = min(q.GetValue(c) for c in range(nel))
    if not smallest > 0:
        fault("%s: a cell of volume %r" % (path, smallest))
    for i, xyz in enumerate(coords):
        for c in range(3):
            same("%s point %d coordinate %d" % (path, i, c), grid.GetPoint(i)[c], xyz[c])


def number(text):
    return float(text.upper().replace("D", "E"))


def material(data):
    """K, n and the density: the first, third and eighth D10.5 fields of the first material."""
    row = data[6]
    return number(row[70:80]), number(row[0:10]), number(row[20:30])


def series(d):
    data = open(os.path.join(d, "input.dat")).read().split("\n")
    nnp, nel = int(data[2][0:5]), int(data[2][5:10])
    rho, K, n = material(data)
    coords = [(r[8:28], r[28:48], r[48:68]) for r in data[7:7 + nnp]]
    res = open(os.path.join(d, "res.txt")).read().split("\n")
    listed = listing_blocks(res, nnp)

    collection = ET.parse(os.path.join(d, "result.pvd")).getroot()
    if collection.get("type") != "Collection":
        fault("result.pvd is not a collection")
    sets = collection.find("Collection").findall("DataSet")
    steps = [int(s.get("timestep")) for s in sets]
    print("timesteps", ",".join(str(s) for s in steps))
    for s in sets:
        step, path = int(s.get("timestep")), os.path.join(d, s.get("file"))
        grid = load(path)
        check_mesh(path, grid, coords, nel)
        vel, speed, press = array(grid, "velocity", 3), array(grid, "speed", 1), array(grid, "pressure", 1)
        stress, rate = array(grid, "stress", 6), array(grid, "shear_rate", 1)
        eta = array(grid, "viscosity", 1)
        if None in (vel, speed, press, stress, rate, eta):
            continue
        for i in range(nnp):
            u = vel.GetTuple3(i)
            if abs(speed.GetValue(i) - math.sqrt(u[0] ** 2 + u[1] ** 2 + u[2] ** 2)) > 1e-15 * (1 + speed.GetValue(i)):
                fault("%s point %d: speed %r is not the magnitude of %r" % (path, i, speed.GetValue(i), u))
            if not rate.GetValue(i) >= 0:
                fault("%s point %d: shear rate %r" % (path, i, rate.GetValue(i)))
            if n == 1 and abs(eta.GetValue(i) - K) > 1e-12 * K:
                fault("%s point %d: viscosity %r of a fluid of K = %r, n = 1" % (path, i, eta.GetValue(i), K))
        if step in listed:
            # I5, 3E13.4, E22.8, G15.5: node, u, v, w, p, first stress.
            for i, line in enumerate(listed[step]):
                where = "%s node %d" % (path, i + 1)
                if int(line[0:5]) != i + 1:
                    fault("res.txt step %d: line %r" % (step, line))
                    break
                for c in range(3):
                    same(where + " velocity %d" % c, vel.GetComponent(i, c), line[5 + 13 * c:18 + 13 * c])
                same(where + " pressure/rho", press.GetValue(i) / rho, line[44:66])
        elif s is not sets[-1]:
            fault("step %d has a result file and no listing" % step)
    if not sets:
        fault("result.pvd lists no data set")
        return
    # The last one: the Tecplot file's 3E20.12, 3E13.4, E13.4, E22.8 node lines.
    grid = load(os.path.join(d, sets[-1].get("file")))
    vel, speed, press = array(grid, "velocity", 3), array(grid, "speed", 1), array(grid, "pressure", 1)
    tec = open(os.path.join(d, "tecpGraph.dat")).read().split("\n")[6:6 + nnp]
    for i, line in enumerate(tec):
        where = "last step node %d" % (i + 1)
        for c in range(3):
            same(where + " velocity %d" % c, vel.GetComponent(i, c), line[60 + 13 * c:73 + 13 * c])
        same(where + " speed", speed.GetValue(i), line[99:112])
        same(where + " pressure", press.GetValue(i), line[112:134])


def listed_step(d, file, step):
    data = open(os.path.join(d, "input.dat")).read().split("\n")
    nnp = int(data[2][0:5])
    rho = material(data)[0]
    blocks = listing_blocks(open(os.path.join(d, "res.txt")).read().split("\n"), nnp)
    if step not in blocks:
        fault("res.txt has no listing of step %d" % step)
        return
    grid = load(os.path.join(d, file))
    press, stress = array(grid, "pressure", 1), array(grid, "stress", 6)
    if None in (press, stress):
        return
    for i, line in enumerate(blocks[step]):
        where = "%s node %d" % (file, i + 1)
        same(where + " pressure/rho", press.GetValue(i) / rho, line[44:66])
        same(where + " stress xx/rho", stress.GetComponent(i, 0) / rho, line[66:81])


def uniform(d, file, name, component, value, tol):
    grid = load(os.path.join(d, file))
    a = grid.GetPointData().GetArray(name)
    if a is None or grid.GetNumberOfPoints() == 0:
        fault("no point array " + name)
        return
    for i in range(grid.GetNumberOfPoints()):
        v = a.GetComponent(i, component)
        if abs(v - value) > tol * max(1.0, abs(value)):
            fault("%s point %d: %s[%d] = %r, not %r" % (file, i, name, component, v, value))


if sys.argv[1] == "series":
    series(sys.argv[2])
elif sys.argv[1] == "listed":
    listed_step(sys.argv[2], sys.argv[3], int(sys.argv[4]))
else:
    tol = float(sys.argv[7]) if len(sys.argv) > 7 else 1e-12
    uniform(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]), float(sys.argv[6]), tol)
print("faults", len(faults))
sys.exit(1 if faults else 0)

"""Reads a result file with VTK's own reader and prints what VTK makes of its cells.

  cell_probe.py vtu FILE R S T [R S T ...]
      the .vtu through vtkXMLUnstructuredGridReader; for every cell and every
      parametric point (R, S, T) in [0, 1], the point's location by the cell's
      own interpolation (EvaluateLocation) and every point array interpolated
      there with the cell's weights.
  cell_probe.py tecplot FILE
      the Tecplot file through vtkTecplotReader; every cell's volume.

Output, one item per line:
  points N / cells E / celltypes t1,t2,...
  probe c R S T x y z            (vtu: cell c from 0, then its arrays' values)
  value NAME v0 v1 ...
  volume c V                     (tecplot)
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "run"))
import vtk_import  # noqa: E402

vtk = vtk_import.load()


def summary(grid):
    print("points", grid.GetNumberOfPoints())
    print("cells", grid.GetNumberOfCells())
    types = sorted({grid.GetCellType(c) for c in range(grid.GetNumberOfCells())})
    print("celltypes", ",".join(str(t) for t in types))


def vtu(path, pcoords):
    reader = vtk.vtkXMLUnstructuredGridReader()
    reader.SetFileName(path)
    reader.Update()
    if reader.GetErrorCode() != 0:
        print("error", reader.GetErrorCode())
    grid = reader.GetOutput()
    summary(grid)
    data = grid.GetPointData()
    arrays = [data.GetArray(i) for i in range(data.GetNumberOfArrays())]
    for c in range(grid.GetNumberOfCells()):
        cell = grid.GetCell(c)
        ids = cell.GetPointIds()
        for pc in pcoords:
            x = [0.0, 0.0, 0.0]
            weights = [0.0] * cell.GetNumberOfPoints()
            cell.EvaluateLocation(vtk.reference(0), list(pc), x, weights)
            print("probe", c, *(repr(v) for v in pc), *(repr(v) for v in x))
            for a in arrays:
                values = []
                for k in range(a.GetNumberOfComponents()):
                    values.append(sum(w * a.GetComponent(ids.GetId(i), k) for i, w in enumerate(weights)))
                print("value", a.GetName(), *(repr(v) for v in values))


def tecplot(path):
    reader = vtk.vtkTecplotReader()
    reader.SetFileName(path)
    reader.Update()
    grid = reader.GetOutput().GetBlock(0)
    summary(grid)
    if grid.GetNumberOfCells() == 0:
        return
    quality = vtk.vtkMeshQuality()
    quality.SetInputData(grid)
    quality.SetHexQualityMeasureToVolume()
    quality.Update()
    q = quality.GetOutput().GetCellData().GetArray("Quality")
    for c in range(q.GetNumberOfTuples()):
        print("volume", c, repr(q.GetValue(c)))


if sys.argv[1] == "vtu":
    numbers = [float(v) for v in sys.argv[3:]]
    vtu(sys.argv[2], [numbers[i:i + 3] for i in range(0, len(numbers), 3)])
else:
    tecplot(sys.argv[2])

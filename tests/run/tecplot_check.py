"""Loads a Tecplot file with VTK's Tecplot reader and prints what it found.

Output, one item per line:
  points N / cells E / celltypes t1,t2,... / minvolume v
  point i x y z U V W M P     (for every point, 0-based i)
"""
import sys

import vtk_import

vtk = vtk_import.load()

reader = vtk.vtkTecplotReader()
reader.SetFileName(sys.argv[1])
reader.Update()
blocks = reader.GetOutput()
grid = blocks.GetBlock(0)
print("points", grid.GetNumberOfPoints())
print("cells", grid.GetNumberOfCells())
types = sorted({grid.GetCellType(c) for c in range(grid.GetNumberOfCells())})
print("celltypes", ",".join(str(t) for t in types))
if grid.GetNumberOfCells() > 0:
    quality = vtk.vtkMeshQuality()
    quality.SetInputData(grid)
    quality.SetHexQualityMeasureToVolume()
    quality.Update()
    q = quality.GetOutput().GetCellData().GetArray("Quality")
    print("minvolume", min(q.GetValue(c) for c in range(q.GetNumberOfTuples())))
data = grid.GetPointData()
names = ["U", "V", "W", "M", "P"]
arrays = [data.GetArray(n) for n in names]
for i in range(grid.GetNumberOfPoints()):
    x, y, z = grid.GetPoint(i)
    values = " ".join(repr(a.GetValue(i)) for a in arrays)
    print("point", i, repr(x), repr(y), repr(z), values)

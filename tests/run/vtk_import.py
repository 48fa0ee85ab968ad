"""The VTK Python module of this machine, whichever package installed it.

Debian's python3-vtk9 gives `vtk`; ParaView's Python (python3-paraview, which
conflicts with it) gives the same classes as `vtkmodules` or through
`paraview`. Run as a script, exits 0 when one of them loads and 1 otherwise.
"""
import importlib
import sys


def load():
    for name in ("vtk", "vtkmodules.all", "paraview.vtk.vtkAll", "paraview.vtk"):
        try:
            module = importlib.import_module(name)
        except ImportError:
            continue
        if hasattr(module, "vtkXMLUnstructuredGridReader"):
            return module
    raise ImportError("no VTK Python module (Debian: python3-vtk9, or python3-paraview)")


if __name__ == "__main__":
    try:
        load()
    except ImportError as e:
        print(e)
        sys.exit(1)

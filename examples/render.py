"""Runs the bundled channel example and draws the README's two pictures.

From the top of the tree, after the quick start has built build/uvwp:

    python3 examples/render.py

It runs build/uvwp < examples/channel.answers in run/, reads the last result
file of run/result.pvd with VTK, and writes
  examples/channel_speed.png    the speed on the duct's walls (translucent),
                                on the mid-plane z = 0.5 and on three cross
                                sections, rendered offscreen with VTK;
  examples/channel_profile.png  the computed u across the duct at mid-length
                                against the exact fully developed profile of
                                a square duct carrying the flow rate of the
                                profile prescribed at the inlet.
VTK needs a display to render: without one the script restarts itself under
xvfb-run (Debian's xvfb). It needs matplotlib and VTK's Python (Debian's
python3-matplotlib, and python3-vtk9 or ParaView's python3-paraview): when the
interpreter that runs it lacks one of them, it restarts itself under the first
other Python that has both (the system's /usr/bin/python3 first), or says
what to install.
"""
import math
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

VTK_MODULES = ("vtk", "vtkmodules.all", "paraview.vtk")
CHECK = (
    "import importlib, matplotlib\n"
    "for n in %r:\n"
    "    try:\n"
    "        importlib.import_module(n); break\n"
    "    except ImportError: pass\n"
    "else: raise ImportError(n)\n" % (VTK_MODULES,)
)


def has_modules(python):
    try:
        return subprocess.run([python, "-c", CHECK], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
    except OSError:
        return False


def find_interpreter():
    """This interpreter when it has matplotlib and VTK, else the first other one that has both."""
    if has_modules(sys.executable):
        return sys.executable
    candidates = ["/usr/bin/python3"]
    for directory in os.environ.get("PATH", "").split(os.pathsep):
        for name in ("python3", "pvpython"):
            candidates.append(os.path.join(directory, name))
    for python in candidates:
        if os.access(python, os.X_OK) and os.path.realpath(python) != os.path.realpath(sys.executable):
            if has_modules(python):
                return python
    sys.exit(
        "render.py: no Python here has both matplotlib and VTK (%s has not): install Debian's "
        "python3-matplotlib and python3-vtk9 (or python3-paraview) and run it with /usr/bin/python3, "
        "or install matplotlib and vtk in this Python (python3 -m pip install matplotlib vtk)" % sys.executable
    )


if not os.environ.get("UVWP_RENDER_PYTHON"):
    python = find_interpreter()
    os.environ["UVWP_RENDER_PYTHON"] = python
    if python != sys.executable:
        os.execv(python, [python] + sys.argv)

if not os.environ.get("DISPLAY") and not os.environ.get("UVWP_RENDER_XVFB"):
    if shutil.which("xvfb-run") is None:
        sys.exit("render.py: there is no display and xvfb-run is not installed (Debian: xvfb)")
    os.environ["UVWP_RENDER_XVFB"] = "1"
    os.execvp("xvfb-run", ["xvfb-run", "-a", os.environ["UVWP_RENDER_PYTHON"]] + sys.argv)

import matplotlib  # noqa: E402

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import importlib  # noqa: E402

for _name in VTK_MODULES:
    try:
        vtk = importlib.import_module(_name)
        break
    except ImportError:
        pass


def run_example():
    run = os.path.join(TOP, "run")
    os.makedirs(run, exist_ok=True)
    program = os.path.join(TOP, "build", "uvwp")
    if not os.access(program, os.X_OK):
        sys.exit("render.py: build/uvwp is not built; run the README's quick start first")
    with open(os.path.join(TOP, "examples", "channel.answers")) as answers:
        done = subprocess.run([program], stdin=answers, cwd=run, stdout=subprocess.DEVNULL)
    if done.returncode != 0:
        sys.exit("render.py: the example run failed (exit %d), see run/res.txt" % done.returncode)
    collection = ET.parse(os.path.join(run, "result.pvd")).getroot()
    last = collection.find("Collection").findall("DataSet")[-1]
    reader = vtk.vtkXMLUnstructuredGridReader()
    reader.SetFileName(os.path.join(run, last.get("file")))
    reader.Update()
    return reader.GetOutput(), int(last.get("timestep"))


def cut(grid, origin, normal):
    plane = vtk.vtkPlane()
    plane.SetOrigin(origin)
    plane.SetNormal(normal)
    cutter = vtk.vtkCutter()
    cutter.SetCutFunction(plane)
    cutter.SetInputData(grid)
    cutter.Update()
    return cutter.GetOutput()


def speed_picture(grid, step, path):
    grid.GetPointData().SetActiveScalars("speed")
    top = grid.GetPointData().GetArray("speed").GetRange()[1]
    lut = vtk.vtkLookupTable()
    lut.SetHueRange(0.667, 0.0)
    lut.SetTableRange(0.0, top)
    lut.Build()

    renderer = vtk.vtkRenderer()
    renderer.SetBackground(1, 1, 1)

    def add(data, opacity=1.0):
        mapper = vtk.vtkDataSetMapper()
        mapper.SetInputData(data)
        mapper.SetLookupTable(lut)
        mapper.SetScalarRange(0.0, top)
        mapper.SetScalarModeToUsePointFieldData()
        mapper.SelectColorArray("speed")
        actor = vtk.vtkActor()
        actor.SetMapper(mapper)
        actor.GetProperty().SetOpacity(opacity)
        renderer.AddActor(actor)
        return actor

    surface = vtk.vtkDataSetSurfaceFilter()
    surface.SetInputData(grid)
    surface.Update()
    add(surface.GetOutput(), 0.25)  # the walls, where the speed is 0
    add(cut(grid, (0, 0, 0.5), (0, 0, 1)))  # the mid-plane
    for x in (1.0, 5.0, 9.0):
        add(cut(grid, (x, 0, 0), (1, 0, 0)))
    edges = vtk.vtkFeatureEdges()
    edges.SetInputData(surface.GetOutput())
    edges.BoundaryEdgesOff()
    edges.ManifoldEdgesOff()
    edges.NonManifoldEdgesOff()
    edges.FeatureEdgesOn()
    edges.ColoringOff()
    edges_mapper = vtk.vtkPolyDataMapper()
    edges_mapper.SetInputConnection(edges.GetOutputPort())
    edges_mapper.ScalarVisibilityOff()
    edges_actor = vtk.vtkActor()
    edges_actor.SetMapper(edges_mapper)
    edges_actor.GetProperty().SetColor(0.2, 0.2, 0.2)
    renderer.AddActor(edges_actor)

    bar = vtk.vtkScalarBarActor()
    bar.SetLookupTable(lut)
    bar.SetTitle("speed")
    bar.SetNumberOfLabels(5)
    bar.SetOrientationToHorizontal()
    bar.SetPosition(0.25, 0.04)
    bar.SetWidth(0.5)
    bar.SetHeight(0.12)
    for text in (bar.GetTitleTextProperty(), bar.GetLabelTextProperty()):
        text.SetColor(0, 0, 0)
        text.ShadowOff()
    renderer.AddActor2D(bar)
    title = vtk.vtkTextActor()
    title.SetInput("channel example, step %d: speed on the walls, the mid-plane and three sections" % step)
    title.GetTextProperty().SetColor(0, 0, 0)
    title.GetTextProperty().SetFontSize(18)
    title.SetPosition(10, 570)
    renderer.AddActor2D(title)

    camera = renderer.GetActiveCamera()
    camera.SetFocalPoint(5.0, 0.5, 0.5)
    camera.SetPosition(-1.5, -5.0, 5.5)
    camera.SetViewUp(0, 0, 1)
    renderer.ResetCamera()
    camera.Zoom(1.5)

    window = vtk.vtkRenderWindow()
    window.SetOffScreenRendering(1)
    window.AddRenderer(renderer)
    window.SetSize(1200, 600)
    window.Render()
    image = vtk.vtkWindowToImageFilter()
    image.SetInput(window)
    image.Update()
    writer = vtk.vtkPNGWriter()
    writer.SetFileName(path)
    writer.SetInputConnection(image.GetOutputPort())
    writer.Write()


def duct_profile(y, z, a=0.5, b=0.5, terms=60):
    """Fully developed flow in the duct |y - 0.5| < a, |z - 0.5| < b, per unit
    of (-dp/dx)/mu: the series solution, and its flow rate."""
    Y, Z = y - 0.5, z - 0.5
    u = 0.0
    q = 0.0
    for k in range(terms):
        i = 2 * k + 1
        u += (-1) ** k * (1 - math.cosh(i * math.pi * Z / (2 * a)) / math.cosh(i * math.pi * b / (2 * a))) * \
            math.cos(i * math.pi * Y / (2 * a)) / i ** 3
        q += math.tanh(i * math.pi * b / (2 * a)) / i ** 5
    u *= 16 * a * a / math.pi ** 3
    q = 4 * b * a ** 3 / 3 * (1 - 192 * a / (math.pi ** 5 * b) * q)
    return u, q


def profile_plot(grid, step, path, x=5.0):
    vel = grid.GetPointData().GetArray("velocity")
    nodes = sorted((grid.GetPoint(i)[1], vel.GetTuple3(i)[0]) for i in range(grid.GetNumberOfPoints())
                   if abs(grid.GetPoint(i)[0] - x) < 1e-9 and abs(grid.GetPoint(i)[2] - 0.5) < 1e-9)
    # The inlet prescribes u = (1 - (2y - 1)^2)(1 - (2z - 1)^2) at its nodes,
    # a profile of flow rate 4/9.
    q = 4.0 / 9.0
    _, q_unit = duct_profile(0.5, 0.5)
    ys = [j / 200 for j in range(201)]
    exact = [q / q_unit * duct_profile(y, 0.5)[0] for y in ys]

    fig, ax = plt.subplots(figsize=(7, 4.2), dpi=110)
    ax.plot(ys, exact, "-", color="0.3", label="exact, fully developed, the inlet profile's flow rate 4/9")
    ax.plot([p[0] for p in nodes], [p[1] for p in nodes], "o", color="tab:red", label="computed, nodes at x = %g" % x)
    ax.set_xlabel("y (across the duct, on its mid-plane z = 0.5)")
    ax.set_ylabel("u")
    ax.set_title("channel example, step %d: velocity across the square duct" % step)
    ax.set_xlim(0, 1)
    ax.set_ylim(bottom=0)
    ax.grid(True, color="0.9")
    ax.legend(loc="lower center")
    fig.tight_layout()
    fig.savefig(path)


def main():
    grid, step = run_example()
    speed_picture(grid, step, os.path.join(TOP, "examples", "channel_speed.png"))
    profile_plot(grid, step, os.path.join(TOP, "examples", "channel_profile.png"))
    print("render.py: wrote examples/channel_speed.png and examples/channel_profile.png from step %d" % step)


main()

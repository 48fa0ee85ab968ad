// A 3D square-to-square 4:1 contraction: an inlet duct of section 4 x 4 and
// length 4 (x from -4 to 0) ends in a step down to an outlet duct of section
// 1 x 1 and length 4 (x from 0 to 4), on the inlet duct's axis. Transfinite
// hexahedra, m across the outlet (the inlet's section 4m across).
//
// Physical groups: "inlet" (x = -4), "outlet" (x = 4), "walls" (every other
// face) and the volume "fluid". Mesh it with
//   gmsh -3 contraction3d.geo -setnumber m M -format msh41 -o c.msh
SetFactory("Built-in");

If (!Exists(m))
  m = 4;
EndIf
L = 4;       // length of each duct
H = 4;       // the inlet's side
h = 1;       // the outlet's side
a = (H - h) / 2;
b = (H + h) / 2;

// The inlet's section at x = -L in 3 x 3 squares; the centre one is the outlet's.
c[] = {0, a, b, H};
For i In {0:3}
  For j In {0:3}
    Point(1 + 4 * i + j) = {-L, c[i], c[j]};
  EndFor
EndFor
// Lines along z (index i fixed) and along y (index j fixed).
For i In {0:3}
  For j In {0:2}
    Line(100 + 3 * i + j) = {1 + 4 * i + j, 2 + 4 * i + j};
  EndFor
EndFor
For j In {0:3}
  For i In {0:2}
    Line(200 + 3 * j + i) = {1 + 4 * i + j, 5 + 4 * i + j};
  EndFor
EndFor
For i In {0:2}
  For j In {0:2}
    Curve Loop(10 * i + j + 1) = {200 + 3 * j + i, 100 + 3 * (i + 1) + j, -(200 + 3 * (j + 1) + i), -(100 + 3 * i + j)};
    Plane Surface(10 * i + j + 1) = {10 * i + j + 1};
  EndFor
EndFor
For k In {0:2}
  n[k] = (k == 1) ? m : Ceil(m * a);
EndFor
For i In {0:3}
  For j In {0:2}
    Transfinite Curve {100 + 3 * i + j} = n[j] + 1;
  EndFor
EndFor
For j In {0:3}
  For i In {0:2}
    Transfinite Curve {200 + 3 * j + i} = n[i] + 1;
  EndFor
EndFor
For i In {0:2}
  For j In {0:2}
    Transfinite Surface {10 * i + j + 1};
    Recombine Surface {10 * i + j + 1};
  EndFor
EndFor

// The inlet duct: each square extruded to x = 0. Each extrusion returns the
// far surface, the volume, then the four sides in the loop's order
// (z = low, y = high, z = high, y = low).
inletFaces[] = {};
wallFaces[] = {};
volumes[] = {};
For i In {0:2}
  For j In {0:2}
    e[] = Extrude {L, 0, 0} { Surface{10 * i + j + 1}; Layers{m * L}; Recombine; };
    inletFaces[] += {10 * i + j + 1};
    volumes[] += {e[1]};
    If (i == 1 && j == 1)
      centre = e[0];
    Else
      wallFaces[] += {e[0]};
    EndIf
    If (j == 0) wallFaces[] += {e[2]}; EndIf
    If (i == 2) wallFaces[] += {e[3]}; EndIf
    If (j == 2) wallFaces[] += {e[4]}; EndIf
    If (i == 0) wallFaces[] += {e[5]}; EndIf
  EndFor
EndFor
// The outlet duct: the centre square extruded on to x = L.
o[] = Extrude {L, 0, 0} { Surface{centre}; Layers{m * L}; Recombine; };
volumes[] += {o[1]};
wallFaces[] += {o[2], o[3], o[4], o[5]};

Physical Surface("inlet") = {inletFaces[]};
Physical Surface("outlet") = {o[0]};
Physical Surface("walls") = {wallFaces[]};
Physical Volume("fluid") = {volumes[]};

// A 4:1 planar contraction: an inlet channel of height 4 and length 4 ends in
// a step down to an outlet channel of height 1 and length 4, centred on the
// inlet channel's axis. Transfinite hexahedra, one element layer in z; the
// two z faces are symmetry planes (w = 0), so the flow is planar.
//
// Physical groups: "inlet" (x = -4), "outlet" (x = 4), "walls", "symmetry"
// (the z faces) and the volume "fluid". Mesh it with
//   gmsh -3 contraction.geo -format msh41 -o contraction.msh
// and pass "-setnumber n N" to refine (N elements per unit length, default 2).
SetFactory("Built-in");

If (!Exists(n))
  n = 2;
EndIf
Lu = 4;   // inlet channel length
Ld = 4;   // outlet channel length
H = 4;    // inlet channel height
h = 1;    // outlet channel height
T = 0.5;  // thickness in z
y1 = (H - h) / 2;
y2 = (H + h) / 2;

Point(1) = {-Lu, 0, 0};
Point(2) = {0, 0, 0};
Point(3) = {-Lu, y1, 0};
Point(4) = {0, y1, 0};
Point(5) = {-Lu, y2, 0};
Point(6) = {0, y2, 0};
Point(7) = {-Lu, H, 0};
Point(8) = {0, H, 0};
Point(9) = {Ld, y1, 0};
Point(10) = {Ld, y2, 0};

Line(1) = {1, 2};
Line(2) = {3, 4};
Line(3) = {5, 6};
Line(4) = {7, 8};
Line(5) = {4, 9};
Line(6) = {6, 10};
Line(7) = {1, 3};
Line(8) = {3, 5};
Line(9) = {5, 7};
Line(10) = {2, 4};
Line(11) = {4, 6};
Line(12) = {6, 8};
Line(13) = {9, 10};

Curve Loop(1) = {1, 10, -2, -7};   // below the outlet channel
Curve Loop(2) = {2, 11, -3, -8};   // in line with the outlet channel
Curve Loop(3) = {3, 12, -4, -9};   // above the outlet channel
Curve Loop(4) = {5, 13, -6, -11};  // the outlet channel
For s In {1:4}
  Plane Surface(s) = {s};
EndFor

Transfinite Curve {1, 2, 3, 4} = n * Lu + 1;
Transfinite Curve {5, 6} = n * Ld + 1;
Transfinite Curve {7, 9, 10, 12} = Ceil(n * y1) + 1;
Transfinite Curve {8, 11, 13} = Ceil(n * h) * 2 + 1;
Transfinite Surface {1:4};
Recombine Surface {1:4};

// Each extrusion returns the top surface, the volume, then one side surface
// per curve of the loop, in the loop's order.
b[] = Extrude {0, 0, T} { Surface{1}; Layers{1}; Recombine; };
c[] = Extrude {0, 0, T} { Surface{2}; Layers{1}; Recombine; };
a[] = Extrude {0, 0, T} { Surface{3}; Layers{1}; Recombine; };
o[] = Extrude {0, 0, T} { Surface{4}; Layers{1}; Recombine; };

Physical Surface("inlet") = {b[5], c[5], a[5]};
Physical Surface("outlet") = {o[3]};
Physical Surface("walls") = {b[2], b[3], a[3], a[4], o[2], o[4]};
Physical Surface("symmetry") = {1, 2, 3, 4, b[0], c[0], a[0], o[0]};
Physical Volume("fluid") = {b[1], c[1], a[1], o[1]};

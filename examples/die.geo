// A quarter of a square die: a feed channel of square section 4 x 4 and
// length 4 steps down to a square land of section 2 x 2 and length 4, on the
// feed's axis. Only the quarter y >= 0, z >= 0 is meshed: the planes y = 0
// and z = 0 through the axis are symmetry planes. Transfinite hexahedra.
//
// Physical groups: "inlet" (x = -4), "outlet" (x = 4), "walls", "symmetry_y"
// (the plane y = 0), "symmetry_z" (the plane z = 0) and the volume "fluid".
// Mesh it with
//   gmsh -3 die.geo -format msh41 -o die.msh
// and pass "-setnumber n N" to refine (N elements per unit length, default 2).
SetFactory("Built-in");

If (!Exists(n))
  n = 2;
EndIf
L1 = 4;  // feed length
L2 = 4;  // land length
A = 2;   // half the feed's side
a = 1;   // half the land's side

// The feed's section at x = -L1, in four blocks: the land's own section
// (0..a squared) and the three around it.
Point(1) = {-L1, 0, 0};
Point(2) = {-L1, a, 0};
Point(3) = {-L1, A, 0};
Point(4) = {-L1, 0, a};
Point(5) = {-L1, a, a};
Point(6) = {-L1, A, a};
Point(7) = {-L1, 0, A};
Point(8) = {-L1, a, A};
Point(9) = {-L1, A, A};

Line(1) = {1, 2};
Line(2) = {2, 3};
Line(3) = {4, 5};
Line(4) = {5, 6};
Line(5) = {7, 8};
Line(6) = {8, 9};
Line(7) = {1, 4};
Line(8) = {4, 7};
Line(9) = {2, 5};
Line(10) = {5, 8};
Line(11) = {3, 6};
Line(12) = {6, 9};

Curve Loop(1) = {1, 9, -3, -7};   // the land's section
Curve Loop(2) = {2, 11, -4, -9};  // beside it along y
Curve Loop(3) = {3, 10, -5, -8};  // beside it along z
Curve Loop(4) = {4, 12, -6, -10}; // the corner
For s In {1:4}
  Plane Surface(s) = {s};
EndFor
Transfinite Curve {1:12} = Ceil(n * a) + 1;
Transfinite Surface {1:4};
Recombine Surface {1:4};

// Each extrusion returns the top surface, the volume, then one side surface
// per curve of the loop.
f1[] = Extrude {L1, 0, 0} { Surface{1}; Layers{n * L1}; Recombine; };
f2[] = Extrude {L1, 0, 0} { Surface{2}; Layers{n * L1}; Recombine; };
f3[] = Extrude {L1, 0, 0} { Surface{3}; Layers{n * L1}; Recombine; };
f4[] = Extrude {L1, 0, 0} { Surface{4}; Layers{n * L1}; Recombine; };
l[] = Extrude {L2, 0, 0} { Surface{f1[0]}; Layers{n * L2}; Recombine; };

// The groups by where their faces lie.
e = 1e-6;
Physical Surface("inlet") = {1:4};
Physical Surface("outlet") = {l[0]};
Physical Surface("symmetry_y") = Surface In BoundingBox {-L1 - e, -e, -e, L2 + e, e, A + e};
Physical Surface("symmetry_z") = Surface In BoundingBox {-L1 - e, -e, -e, L2 + e, A + e, e};
Physical Surface("walls") = {f2[0], f3[0], f4[0],
  Surface In BoundingBox {-L1 - e, A - e, -e, e, A + e, A + e},
  Surface In BoundingBox {-L1 - e, -e, A - e, e, A + e, A + e},
  Surface In BoundingBox {-e, a - e, -e, L2 + e, a + e, a + e},
  Surface In BoundingBox {-e, -e, a - e, L2 + e, a + e, a + e}};
Physical Volume("fluid") = {f1[1], f2[1], f3[1], f4[1], l[1]};

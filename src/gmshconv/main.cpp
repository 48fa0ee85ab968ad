// uvwp-gmsh: a Gmsh mesh of hexahedra to a MESHGEN file for uvwp.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "boundary/groups_file.hpp"
#include "gmshconv/command_line.hpp"
#include "gmshconv/gmsh_mesh.hpp"
#include "gmshconv/merge_nodes.hpp"
#include "gmshconv/meshgen_writer.hpp"
#include "gmshconv/surface_groups.hpp"
#include "meshconv/uniform_refinement.hpp"
#include "records/replaced_file.hpp"

namespace {

// The MESHGEN file and its groups file: both are complete before either is
// put in place.
void write_files(const std::string& meshgen_file, const std::string& text,
                 const uvwp::gmshconv::GmshMesh& mesh) {
  uvwp::records::ReplacedFile file(meshgen_file), groups(uvwp::boundary::groups_file_name(meshgen_file));
  file.stream() << text;
  // The mesh must be the one the text was made from, already scaled and merged, for the node
  // numbers of the two files to agree.
  groups.stream() << uvwp::boundary::groups_file_text(uvwp::gmshconv::surface_groups(mesh));
  file.close();
  groups.close();
  file.commit();
  groups.commit();
}

}  // namespace

// Returns 0 on success, 1 when the conversion fails and 2 on a wrong command line. Results go to
// standard output and errors to standard error.
int main(int argc, char** argv) {
  using namespace uvwp::gmshconv;
  CommandLine c;
  try {
    // Has its own try block because a usage error also prints the usage line and has its own exit
    // code.
    c = parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& e) {
    std::cerr << "uvwp-gmsh: " << e.what() << "\n" << usage_line() << "\n";
    return 2;
  }
  if (c.help) {
    std::cout << help_text();
    return 0;
  }
  if (c.version) {
    std::cout << "uvwp-gmsh 1.1.0\n";
    return 0;
  }
  try {
    const HexOrder order = c.order == 2 ? HexOrder::Quadratic : HexOrder::Linear;
    GmshMesh mesh = read_gmsh(c.gmsh_file, c.subdivide, 0, order);
    // Scaling comes before the merge and the conditions, so the merge tolerance and the reported
    // areas are measured on the final coordinates.
    if (c.scale != 1.0) scale_coordinates(mesh, c.scale, c.gmsh_file);
    // Throws if nodes coincide and merging was not asked for, which stops the run before a file is
    // written.
    const int merged = merge_coincident_nodes(mesh, c.gmsh_file, c.merge);
    const Conversion out = meshgen_text(mesh, c.conditions);
    // Written before the report, so the lines below are printed only after both commits have
    // returned.
    write_files(c.meshgen_file, out.text, mesh);
    if (mesh.meshed) std::cout << c.gmsh_file << ": the geometry meshed in 3D\n";
    // With a factor of 0.001 and --scale 2 the line ends "its Mesh.ScalingFactor 0.001 and by
    // --scale 2"; a multiplier of 1 is left out together with the " and by ".
    if (mesh.scaling_factor != 1.0 || c.scale != 1.0) {
      std::cout << c.gmsh_file << ": the coordinates multiplied by ";
      if (mesh.scaling_factor != 1.0) std::cout << "its Mesh.ScalingFactor " << mesh.scaling_factor;
      if (mesh.scaling_factor != 1.0 && c.scale != 1.0) std::cout << " and by ";
      if (c.scale != 1.0) std::cout << "--scale " << c.scale;
      std::cout << "\n";
    }
    if (!mesh.subdivided.empty()) {
      std::cout << c.gmsh_file << ": subdivided ";
      // The separator goes before each item: three types read "a, b and c", two read "a and b".
      for (std::size_t i = 0; i < mesh.subdivided.size(); ++i)
        std::cout << (i == 0                            ? ""
                      : i + 1 == mesh.subdivided.size() ? " and "
                                                        : ", ")
                  << mesh.subdivided[i].second << " of type " << mesh.subdivided[i].first;
      // A read fills one of the two lists, depending on the order, so the sum is the number of
      // hexahedra in both cases.
      std::cout << " into " << mesh.hexahedra.size() + mesh.hexahedra27.size() << " hexahedra\n";
    }
    std::cout << c.meshgen_file << ": " << out.nodes << " nodes, " << out.hexahedra
              << (order == HexOrder::Quadratic ? " 27-node hexahedra" : " hexahedra");
    if (mesh.raised) std::cout << " (raised from 8-node ones by Gmsh)";
    if (out.reoriented > 0) std::cout << " (" << out.reoriented << " mirrored to a positive volume)";
    if (merged > 0) std::cout << " (" << merged << " coincident nodes merged)";
    std::cout << ", " << out.velocity_lines << " velocity and " << out.pressure_lines
              << " pressure conditions\n";
    for (const FlowRateInlet& i : out.inlets) {
      char line[320];
      // snprintf stops at the buffer's size, so a very long group name shortens the line and
      // cannot overrun it. The mean speed is the flow rate over the area: 6 through 2 prints 3.
      std::snprintf(line, sizeof line,
                    "%s: the developed profile of power-law index %.6g carrying %.9g through an area of %.6g "
                    "(mean speed %.6g, peak %.6g; %zu of its %zu nodes held at 0)\n",
                    i.group.c_str(), c.conditions.power_law_index, i.q, i.area, i.q / i.area, i.peak,
                    i.no_slip, i.nodes);
      std::cout << line;
    }
    // The refined meshes of the error estimate, each read and refined anew.
    for (int k = 1; k <= c.refinements; ++k) {
      // A fresh read carries neither the scale nor the merge, so both are applied again below.
      // Each refinement splits a hexahedron into 8, so k = 2 gives 64 times the hexahedra of the
      // first conversion.
      GmshMesh fine = read_gmsh(c.gmsh_file, c.subdivide, k, order);
      if (c.scale != 1.0) scale_coordinates(fine, c.scale, c.gmsh_file);
      merge_coincident_nodes(fine, c.gmsh_file, c.merge);
      const Conversion refined = meshgen_text(fine, c.conditions);
      const std::string name = uvwp::meshconv::refinement_file_name(c.meshgen_file, k);
      write_files(name, refined.text, fine);
      std::cout << name << ": refined " << k << (k == 1 ? " time" : " times") << ", " << refined.nodes
                << " nodes, " << refined.hexahedra
                << (order == HexOrder::Quadratic ? " 27-node hexahedra\n" : " hexahedra\n");
    }
  } catch (const std::exception& e) {
    // Also reached when a refined mesh fails; files written before that are not taken back here.
    std::cerr << "uvwp-gmsh: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

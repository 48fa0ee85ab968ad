// The data file: title, control records, materials, nodes, elements and
// boundary constraints in fixed-column records, read once and echoed to the
// result listing with the console progress messages.
#pragma once

#include <ostream>

#include "model/model.hpp"
#include "records/fields.hpp"

namespace uvwp::input {

// Reads the whole data file into the model, in the order of the file: the
// driver's records 1 to 6, then GETMAT, GETNOD, GETELM and GETBCD.
void read_data_file(Model& model, records::LineSource& data, std::ostream& res, std::ostream& console);

void GETMAT(MeshData& mesh, records::LineSource& data, std::ostream& res, std::ostream& console);
void GETNOD(MeshData& mesh, const Controls& controls, records::LineSource& data, std::ostream& res,
            std::ostream& console);
void GETELM(MeshData& mesh, records::LineSource& data, std::ostream& res, std::ostream& console);
void GETBCD(const MeshData& mesh, const Controls& controls, Constraints& constraints,
            records::LineSource& data, std::ostream& res, std::ostream& console);

}  // namespace uvwp::input

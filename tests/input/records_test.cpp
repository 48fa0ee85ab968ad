// The data file's record groups read one at a time: the material, node,
// element and constraint records, good ones into the model's fields by name
// and column, bad ones refused with the words that name the record and the
// line. Records are written here column by column from their layouts (9D10.5,
// I8 3E20.12, 21I7, 2I5 F10.4).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "input/data_file.hpp"
#include "model/stop.hpp"
#include "records/fields.hpp"

namespace uvwp::input {
namespace {

enum class Group { Material, Node, Element, Constraint };

std::string material(const std::vector<double>& v) {
  std::string s;
  char f[32];
  for (double x : v) {
    std::snprintf(f, sizeof f, "%10.4f", x);
    s += f;
  }
  return s + "\n";
}

// The coordinates are written in plain decimal form in 20-column fields. The line is 8 + 3 × 20
// characters plus the newline, which fits the buffer with its terminator as long as no number
// outgrows its field.
std::string node(int n, double x, double y, double z) {
  char f[96];
  std::snprintf(f, sizeof f, "%8d%20.6f%20.6f%20.6f\n", n, x, y, z);
  return f;
}

// Nodes go out in the order passed, after the element number. A case can therefore give one
// brick's nodes in another order, as the same-nodes case does with {4, 1, 2, 5, 10, 7, 8, 11}.
std::string element(int e, const std::vector<int>& nodes) {
  char f[16];
  std::snprintf(f, sizeof f, "%7d", e);
  std::string s = f;
  for (int n : nodes) {
    std::snprintf(f, sizeof f, "%7d", n);
    s += f;
  }
  return s + "\n";
}

std::string constraint(int n, int code, double value) {
  char f[32];
  std::snprintf(f, sizeof f, "%5d%5d%10.4f\n", n, code, value);
  return f;
}

// The nodes of a 2 × 1 × 1 brick mesh, 12 nodes, two bricks.
std::string twelve_nodes() {
  std::string s;
  for (int n = 1; n <= 12; ++n) {
    // x runs fastest, then y, then z. Node 12 gives i = 11 % 3 = 2, j = (11 / 3) % 2 = 1 and k =
    // 11 / 6 = 1, and the added 0.5 puts it at (2, 1, 1.5), three different numbers, so swapped
    // columns would show.
    const int i = (n - 1) % 3, j = ((n - 1) / 3) % 2, k = (n - 1) / 6;
    s += node(n, i, j, k + 0.5);
  }
  return s;
}
// These must stay defined above kCases, whose initialiser builds element records from them;
// globals in one source file are initialised in order of definition. Each lists the four nodes of
// the lower layer, then the four above them, each 6 higher.
const std::vector<int> kBrick1 = {1, 4, 5, 2, 7, 10, 11, 8}, kBrick2 = {2, 5, 6, 3, 8, 11, 12, 9};

// A case with an empty refusal passes only if nothing is thrown, and its check, where given, then
// looks at the model. With a refusal set, check is not run.
struct Case {
  const char* name;
  Group group;
  std::string text;
  std::string refusal;  // empty: the records are good
  std::function<void(const Model&)> check = nullptr;
  int count = 0;  // records in the group when not the model's (nmat, nnp, nel, nbc)
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Records : public ::testing::TestWithParam<Case> {};

TEST_P(Records, AreReadOrRefusedInTheirWords) {
  const Case& c = GetParam();
  Model m(12, 2, 2);
  m.zero();
  m.ncn = 8;
  m.ngaus = 2;
  // These counts are the upper limits the refusals quote: nodes 1 to 12, elements 1 to 2.
  m.nnp = 12;
  m.nel = 2;
  // Two constraint records are expected unless a case says otherwise, so a text holding just one
  // ends too early.
  m.nbc = 2;
  m.nmat = 1;
  // A count on a node or element case has no effect.
  if (c.count > 0) {
    if (c.group == Group::Material) m.nmat = c.count;
    if (c.group == Group::Constraint) m.nbc = c.count;
  }
  std::istringstream in(c.text);
  records::LineSource data(in, "t.dat");
  std::ostringstream res, console;
  std::string stopped;
  try {
    switch (c.group) {
      case Group::Material:
        GETMAT(m, data, res, console);
        break;
      case Group::Node:
        GETNOD(m, m, data, res, console);
        break;
      case Group::Element:
        GETELM(m, data, res, console);
        break;
      case Group::Constraint:
        GETBCD(m, m, m, data, res, console);
        break;
    }
  } catch (const RunStop& stop) {
    stopped = stop.what();
    // The refusal is in the listing and on the console too.
    EXPECT_NE(res.str().find(stopped), std::string::npos) << res.str();
    EXPECT_NE(console.str().find(stopped), std::string::npos) << console.str();
  } catch (const records::ReadError& e) {
    // A read error is matched against the same refusal text, but it is not looked for in the
    // listing or on the console.
    stopped = e.what();
  }
  // Comparing with the empty string, rather than testing a flag, puts the unexpected message in
  // the failure output.
  if (c.refusal.empty()) {
    EXPECT_EQ(stopped, "");
    if (c.check) c.check(m);
  } else {
    EXPECT_NE(stopped.find(c.refusal), std::string::npos) << stopped;
  }
}

const Case kCases[] = {
    // Material records: every column by name, every element; the last record stands.
    {"material_every_column", Group::Material,
     material({80.0, 0.5, 200.0, 0.01, 0.02, 0.03, 101.325, 1000.0, 7.0}), "",
     [](const Model& m) {
       // One record has to fill both elements. Its nine values all differ, so a column read into
       // the wrong field fails here.
       for (int e = 1; e <= 2; ++e) {
         const Material& r = m.MATERIAL(e);
         EXPECT_EQ(r.K, 80.0);
         EXPECT_EQ(r.n, 0.5);
         EXPECT_EQ(r.T_ref, 200.0);
         EXPECT_EQ(r.b, 0.01);
         EXPECT_EQ(r.a, 0.02);
         EXPECT_EQ(r.dispersion, 0.03);
         EXPECT_EQ(r.p_ref, 101.325);
         EXPECT_EQ(r.density, 1000.0);
         EXPECT_EQ(r.shear_rate, 7.0);
       }
     }},
    {"material_last_record_stands", Group::Material,
     material({80.0, 0.5, 0, 0, 0, 0, 0, 1000.0, 0}) + material({3.0, 1.0, 0, 0, 0, 0, 0, 2.0, 0}), "",
     [](const Model& m) {
       // Element 1 would keep K = 80 if the records were dealt out one per element; both elements
       // must hold the second record.
       EXPECT_EQ(m.MATERIAL(1).K, 3.0);
       EXPECT_EQ(m.MATERIAL(2).density, 2.0);
     },
     2},
    {"material_K_zero", Group::Material, material({0.0, 0.5, 0, 0, 0, 0, 0, 1000.0, 0}),
     "material record 1 (t.dat, line 1): consistency K = 0, must be greater than 0"},
    {"material_n_negative", Group::Material, material({80.0, -1.0, 0, 0, 0, 0, 0, 1000.0, 0}),
     "material record 1 (t.dat, line 1): power-law index n = -1, must be greater than 0"},
    {"material_density_zero", Group::Material, material({80.0, 1.0, 0, 0, 0, 0, 0, 0.0, 0}),
     "material record 1 (t.dat, line 1): density = 0, must be greater than 0"},
    {"material_missing", Group::Material, "",
     "material record 1 (t.dat ends before it): consistency K = 0, must be greater than 0"},
    {"material_not_a_number", Group::Material, "      80.0       abc\n", "line 1"},

    // Node records.
    {"nodes_every_coordinate", Group::Node, twelve_nodes(), "",
     [](const Model& m) {
       EXPECT_EQ(m.CORD(12, 1), 2.0);
       EXPECT_EQ(m.CORD(12, 2), 1.0);
       EXPECT_EQ(m.CORD(12, 3), 1.5);
       EXPECT_EQ(m.CORD(5, 1), 1.0);
     }},
    {"node_number_beyond_nnp", Group::Node, node(13, 0, 0, 0),
     "node record (t.dat, line 1): node number 13 is outside 1 to 12"},
    {"node_skipped", Group::Node, node(1, 0, 0, 0) + node(5, 1, 1, 0) + node(12, 2, 1, 1),
     "node 2 has no node record in t.dat"},

    // Element records.
    {"elements_every_node", Group::Element, element(1, kBrick1) + element(2, kBrick2), "",
     [](const Model& m) {
       for (int j = 1; j <= 8; ++j) {
         // NODE counts from 1 in both indexes while the vectors count from 0, hence j - 1.
         // Position matters: the nodes must be kept in the order of the record.
         EXPECT_EQ(m.NODE(1, j), kBrick1[static_cast<std::size_t>(j - 1)]);
         EXPECT_EQ(m.NODE(2, j), kBrick2[static_cast<std::size_t>(j - 1)]);
       }
     }},
    {"element_number_beyond_nel", Group::Element, element(3, kBrick1),
     "element record (t.dat, line 1): element number 3 is outside 1 to 2"},
    {"element_node_beyond_nnp", Group::Element, element(1, kBrick1) + element(2, {2, 5, 6, 3, 8, 11, 13, 9}),
     "element record (t.dat, line 2): node number 13 is outside 1 to 12"},
    {"element_missing", Group::Element, element(1, kBrick1),
     "element 2 has no element record in t.dat: node number 0 is outside 1 to 12"},
    {"elements_on_the_same_nodes", Group::Element,
     element(1, kBrick1) + element(2, {4, 1, 2, 5, 10, 7, 8, 11}),
     "elements 1 and 2 (t.dat, lines 1 and 2) have the same 8 nodes"},

    // Constraint records.
    {"constraints_node_code_value", Group::Constraint, constraint(3, 1, 1.5) + constraint(12, 4, -2.25), "",
     [](const Model& m) {
       // Constraints are indexed by their order in the text, from 1, not by node number: the
       // record for node 12 is entry 2.
       EXPECT_EQ(m.IBC(1), 3);
       EXPECT_EQ(m.JBC(1), 1);
       EXPECT_EQ(m.VBC(1), 1.5);
       EXPECT_EQ(m.IBC(2), 12);
       EXPECT_EQ(m.JBC(2), 4);
       EXPECT_EQ(m.VBC(2), -2.25);
     }},
    {"constraint_same_value_twice", Group::Constraint, constraint(3, 1, 1.5) + constraint(3, 1, 1.5), ""},
    {"constraint_node_zero", Group::Constraint, constraint(0, 1, 1.5) + constraint(3, 1, 1.5),
     "constraint record (t.dat, line 1): node number 0 is outside 1 to 12"},
    {"constraint_code_zero", Group::Constraint, constraint(3, 0, 1.5) + constraint(3, 1, 1.5),
     "constraint record (t.dat, line 1): degree-of-freedom code 0 is below 1"},
    {"constraint_two_values", Group::Constraint, constraint(3, 1, 1.5) + constraint(3, 1, 2.0),
     "constraint records 1 and 2 (t.dat, lines 1 and 2) give node 3, code 1 two values, 1.5 and 2"},
    {"constraint_cut_short", Group::Constraint, constraint(3, 1, 1.5), "end of file in t.dat after line 1"},
    {"constraints_missing", Group::Constraint, "", "constraint 1 has no constraint record in t.dat"},
};

INSTANTIATE_TEST_SUITE_P(DataFile, Records, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           // The case name becomes part of the test name, so it must be unique in
                           // kCases and use only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

// The columns the flow never reads (tref, b, a, dispersion, pref, shear),
// given a value other than the converter's default: named in one line after
// the record's listing, and once on the console over all records. The default
// as the record's five-digit fields hold it (101325 as .10132D+06 or
// 1.0132E+05) is the default; K, n and rho are used and never named.
TEST(UnusedMaterialColumns, AreNamedAfterTheirRecordAndOnceOnTheConsole) {
  // K, n, tref, b, a, dispersion, pref, rho, shear in the converter's field.
  auto record = [](std::vector<double> v) {
    std::vector<records::Value> values(v.begin(), v.end());
    return records::format(records::Layout("9D10.5"), values);
  };
  const std::vector<double> fallback = {80.0, 1.0, 293.0, 0.014, 0.2, 0.2, 101325.0, 1000.0, 1.0};
  auto with = [&](std::size_t column, double v) {
    std::vector<double> r = fallback;
    r[column] = v;
    return r;
  };
  ASSERT_EQ(record(fallback).substr(60, 10), ".10132D+06");
  struct Case {
    const char* name;
    std::string records;
    std::vector<std::string> listed;  // the names after each record that has any
    std::string console;              // the names on the console, "" for none
  };
  const Case cases[] = {
      {"the converter's record", record(fallback), {}, ""},
      {"five-digit E fields",
       "8.0000E+011.0000E+002.9300E+021.4000E-022.0000E-012.0000E-011.0132E+051.0000E+031.0000E+00\n",
       {},
       ""},
      {"K, n and rho", record({10.0, 0.35, 293.0, 0.014, 0.2, 0.2, 101325.0, 950.0, 1.0}), {}, ""},
      {"tref", record(with(2, 300.0)), {"tref is"}, "tref is"},
      {"a digit beyond the default's", record(with(2, 293.01)), {"tref is"}, "tref is"},
      {"two records",
       record({80.0, 1.0, 300.0, 0.02, 0.2, 0.2, 101325.0, 1000.0, 1.0}) + record(fallback) +
           record({80.0, 1.0, 300.0, 0.014, 0.2, 0.2, 101325.0, 1000.0, 2.0}),
       {"tref, b are", "tref, shear are"},
       "tref, b, shear are"},
  };
  auto notice = [](const std::string& names) {
    const bool one = names.find(',') == std::string::npos;
    return " the material's " + names + " not used by this program: " + (one ? "it is" : "they are") +
           " kept in the data file only\n";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model m(12, 2, 2);
    m.zero();
    m.nel = 2;
    m.nmat = static_cast<int>(std::count(c.records.begin(), c.records.end(), '\n'));
    std::istringstream in(c.records);
    records::LineSource data(in, "t.dat");
    std::ostringstream res, console;
    GETMAT(m, data, res, console);
    const std::string listing = res.str();
    // A record's listing ends with the line of its shear rate: the names follow it.
    std::size_t at = 0, named = 0;
    for (std::size_t r = 0; r < static_cast<std::size_t>(m.nmat); ++r) {
      at = listing.find("Shear rate\n\n", at);
      ASSERT_NE(at, std::string::npos) << listing;
      at = listing.find('\n', at + 13) + 1;
      if (listing.compare(at, 15, " the material's") == 0) {
        ASSERT_LT(named, c.listed.size()) << listing;
        EXPECT_EQ(listing.substr(at, notice(c.listed[named]).size()), notice(c.listed[named]));
        ++named;
      }
    }
    EXPECT_EQ(named, c.listed.size()) << listing;
    auto count = [](const std::string& text) {
      std::size_t n = 0;
      for (auto p = text.find("not used"); p != std::string::npos; p = text.find("not used", p + 1)) ++n;
      return n;
    };
    EXPECT_EQ(count(listing), c.listed.size()) << listing;
    EXPECT_EQ(count(console.str()), c.console.empty() ? 0u : 1u) << console.str();
    if (!c.console.empty()) {
      EXPECT_NE(console.str().find(notice(c.console)), std::string::npos) << console.str();
    }
  }
}

}  // namespace
}  // namespace uvwp::input

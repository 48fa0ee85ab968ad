// A test fixture with one Model for the whole suite, with tables for up to
// 5000 nodes, elements and constraints, zeroed before each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "model/model.hpp"

namespace uvwp::testing {

class ModelSuite : public ::testing::Test {
 protected:
  static constexpr int kTableSize = 5000;
  static void SetUpTestSuite() { model_ = std::make_unique<Model>(kTableSize, kTableSize, kTableSize); }
  static void TearDownTestSuite() { model_.reset(); }
  void SetUp() override { model_->zero(); }
  static Model& m() { return *model_; }

 private:
  inline static std::unique_ptr<Model> model_;
};

}  // namespace uvwp::testing

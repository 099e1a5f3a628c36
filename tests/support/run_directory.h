#pragma once
// Fixture base for whole runs of the binary: a fresh real directory per case,
// with the few file operations the cases use on it.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/temp_dir.h"

namespace quorrin::testing {

class RunDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_ = std::make_unique<ScopedTempDir>();
    ASSERT_TRUE(temp_->valid());
    dir_ = temp_->path();
  }
  void TearDown() override {
    // A case may have taken permissions away; the removal needs them back.
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    temp_.reset();
  }

  std::filesystem::path path(const std::string& name) const { return dir_ / name; }
  // These take the name as UTF-8 bytes on every platform.
  void write(const std::string& name, const std::string& bytes) const {
    ASSERT_TRUE(writeFileBytes(temp_->pathOf(name), bytes)) << name;
  }
  std::string read(const std::string& name) const { return readFileBytes(temp_->pathOf(name)); }
  bool exists(const std::string& name) const { return entryExists(temp_->pathOf(name)); }
  /// The case's directory as UTF-8.
  const std::string& directory() const { return temp_->path(); }

  std::filesystem::path dir_;

 private:
  std::unique_ptr<ScopedTempDir> temp_;
};

}  // namespace quorrin::testing

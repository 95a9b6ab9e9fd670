#pragma once
// A fixture with the six shipped bitbase files loaded, read from beside the engine's
// executable (where the build copies them). The tables in use before the test are put
// back after it.

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "bitbase/bitbase.h"
#include "support.h"

class ShippedBitbases : public ::testing::Test {
 protected:
  void SetUp() override {
    initTables();
    saved = bitbases;
    bitbases = Bitbases{};
    std::filesystem::path dir = std::filesystem::path(KORVANE_BINARY).parent_path();
    const std::pair<const char*, Bitbase*> files[] = {
        {"KPK.egb", &bitbases.kpk},     {"KPKP.egb", &bitbases.kpkp}, {"KPKQ.egb", &bitbases.kpkq},
        {"KPPKP.egb", &bitbases.kppkp}, {"KPKR.egb", &bitbases.kpkr}, {"KPPK.egb", &bitbases.kppk},
    };
    for (auto [name, table] : files) ASSERT_EQ(loadBitbase((dir / name).string().c_str(), *table), 1) << (dir / name);
  }
  void TearDown() override { bitbases = saved; }
  Bitbases saved;
};

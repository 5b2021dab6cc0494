#pragma once
// Helpers for the tables of cases of the AVCHD tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "common/QzException.h"

// Names a case of a table by its own name field.
struct CaseName {
  template <typename T>
  std::string operator()(const ::testing::TestParamInfo<T>& testCase) const {
    return testCase.param.name;
  }
};

// Checks that an action throws the program's exception with a code from a source file and line.
inline void expectThrowsAt(const std::function<void()>& action, uint32_t code, const std::string& file,
                           uint32_t line) {
  try {
    action();
    ADD_FAILURE() << "nothing thrown, expected " << file << ":" << line;
  } catch (const QzIOException& error) {
    EXPECT_EQ(error.getErrorCode(), code);
    EXPECT_EQ(std::string(error.getErrorFileName()), file);
    EXPECT_EQ(error.getErrorLineNo(), line);
  }
}

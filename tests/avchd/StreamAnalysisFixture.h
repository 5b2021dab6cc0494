#pragma once
// Analyses a stream written into a test's folder, as the rebuild analyses a restored stream file.
#include <gtest/gtest.h>

#include <string>

#include "avchd/DatabaseElement.h"
#include "tests/avchd/ByteView.h"
#include "tests/support/TempDir.h"

namespace avchdtest {

class StreamAnalysis : public ::testing::Test {
 protected:
  int analyze(const Bytes& stream) {
    const std::string path = m_dir.file("00001.MTS");
    saveBytes(path, stream);
    clip = ClipEntry();
    return m_element.analyze(path, &clip);
  }

  ClipEntry clip;

 private:
  testsupport::TempDir m_dir;
  DatabaseElement m_element;
};

}  // namespace avchdtest

// A real block device: a loop device made from an image, where this machine allows it.
#include <gtest/gtest.h>
#include <unistd.h>

#include "common/QzDrive.h"
#include "common/QzException.h"
#include "common/QzSectorStream.h"
#include "platform/ErrorCodes.h"
#include "tests/support/Command.h"
#include "tests/support/ImageFile.h"
#include "tests/support/ScopedDrive.h"
#include "tests/support/TempDir.h"

namespace {

// Skips itself where root rights, the tools or a free loop device are missing, so a skipped run
// says nothing about block devices.
class LoopDevice : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "skipped: loop devices need root";
    REQUIRE_TOOL("losetup");
    REQUIRE_TOOL("mkfs.fat");
    m_image = m_dir.file("card.img");
    testsupport::createImage(m_image, 16 << 20);
    testsupport::runOrFail("mkfs.fat -F 16 -s 4 " + m_image + " >/dev/null");
    const auto attached = testsupport::runCommand("losetup -f --show " + m_image + " 2>/dev/null");
    if (attached.status != 0) GTEST_SKIP() << "skipped: losetup cannot attach a loop device here";
    m_device = attached.output.substr(0, attached.output.find('\n'));
    platform::DriveEntry drive;
    drive.letter = 'L';
    drive.volumePath = drive.diskPath = m_device;
    m_card = std::make_unique<testsupport::ScopedDrive>(drive);
  }

  // Also runs after a skip in SetUp, when m_device may still be empty. The stream is released
  // first so that nothing holds the device open when losetup detaches it; the image goes later,
  // with m_dir.
  void TearDown() override {
    QzSectorStream::ReleaseInstance();
    m_card.reset();
    if (!m_device.empty()) testsupport::runCommand("losetup -d " + m_device);
  }

  testsupport::TempDir m_dir;
  std::string m_image;
  std::string m_device;
  std::unique_ptr<testsupport::ScopedDrive> m_card;
};

}  // namespace

TEST_F(LoopDevice, OpensLocksMeasuresAndReads) {
  QzSectorStream& stream = *QzSectorStream::GetInstance();
  stream.OpenDrive('L');
  // 16 MiB in sectors of 512 bytes are 32768 sectors, so the last one is 32767. The 4 sectors per
  // cluster come from the -s 4 given to mkfs.fat.
  EXPECT_EQ(stream.available(), (16u << 20) / 512);
  EXPECT_EQ(stream.getNumberOfBytesPerSector(), 512u);
  EXPECT_EQ(stream.getNumberOfSectorsPerCluster(1), 4u);

  // The stream still holds the card here, so the second open must be refused.
  try {
    QzDrive second('L');
    ADD_FAILURE() << "a second open of a locked card succeeded";
  } catch (const QzIOException& error) {
    EXPECT_EQ(error.getErrorCode(), ERROR_ACCESS_DENIED);
  }

  std::vector<unsigned char> sectors(8 * 512);
  EXPECT_EQ(stream.ReadSector(sectors.data(), 8 * 512, 0, 8, false), 8u * 512);
  // Compares with the image file itself, which bypasses the drive layer and so shows a read from
  // the wrong place.
  EXPECT_EQ(std::vector<uint8_t>(sectors.begin(), sectors.end()), testsupport::readBytes(m_image, 0, 8 * 512));
  EXPECT_EQ(stream.ComputeAvailableLastSector(), (16u << 20) / 512 - 1);
}

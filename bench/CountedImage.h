/*
 * Puts a counting layer between the sector reader and an image file. attachCountedImage registers
 * a CountedImage under a drive letter and returns it; the disks it opens forward their reads to
 * the file and add to the counters they share in it. A benchmark calls clear() before the run it
 * measures and takes the totals afterwards.
 */
#pragma once
// An image file behind a drive letter whose reads are counted: the read calls and the bytes they
// asked for.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/Disk.h"
#include "platform/Drives.h"
#include "platform/MemoryCard.h"

class CountedImage final : public platform::ProvidedDisk {
 public:
  explicit CountedImage(std::string path) : m_path(std::move(path)) {}

  std::unique_ptr<platform::Disk> open() override {
    auto disk = platform::openDiskFile(m_path, platform::DiskOpenOptions{.writable = false});
    if (!disk) std::exit(1);
    // The disk keeps a reference to this object, which therefore has to outlive it.
    return std::make_unique<Counted>(std::move(disk), *this);
  }
  uint64_t reads() const { return m_reads; }
  uint64_t bytesRead() const { return m_bytes; }
  void clear() {
    m_reads = 0;
    m_bytes = 0;
  }

 private:
  class Counted final : public platform::Disk {
   public:
    Counted(std::unique_ptr<platform::Disk> disk, CountedImage& image) : m_disk(std::move(disk)), m_image(image) {}
    uint64_t length() const override { return m_disk->length(); }
    uint32_t sectorSize() const override { return m_disk->sectorSize(); }
    bool readAt(uint64_t offset, void* buffer, uint32_t length, uint32_t& bytesRead) override {
      // Counted before the read and by the length asked for, so a failed or short read counts in
      // full: a 65536-byte request that yields 512 bytes adds 65536.
      ++m_image.m_reads;
      m_image.m_bytes += length;
      return m_disk->readAt(offset, buffer, length, bytesRead);
    }
    // Refuses writes, in keeping with the read-only open above.
    bool writeAt(uint64_t, const void*, uint32_t, uint32_t&) override { return false; }

   private:
    std::unique_ptr<platform::Disk> m_disk;
    CountedImage& m_image;
  };

  std::string m_path;
  std::atomic<uint64_t> m_reads{0};
  std::atomic<uint64_t> m_bytes{0};
};

// The image behind the drive letter, its reads counted.
inline std::shared_ptr<CountedImage> attachCountedImage(char letter, const std::string& path) {
  auto counted = std::make_shared<CountedImage>(path);
  platform::DriveEntry drive;
  drive.letter = letter;
  drive.image = true;
  drive.provided = counted;
  platform::attachDrive(drive);
  return counted;
}

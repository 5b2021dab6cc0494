/*
 * Copies chains of fragments from the card to a file, or overwrites them with zeros on the card.
 * The three public writers differ only in the Write record they fill in; writeChain then walks the
 * fragments, puts stored PAT and PMT packets before the data, copies sectors in chunks and finally
 * pads the file. All output passes through append, which advances the position and the byte count
 * that limits the chain and, for writeChainToFile, feeds getProgress. Read and write errors are
 * thrown, while false reports other failures.
 */
#include "avchd/OutputManager.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "avchd/SourcePacket.h"
#include "common/QzException.h"
#include "common/QzSectorStream.h"
#include "platform/ErrorCodes.h"
#include "platform/FileHandle.h"
#include "platform/LastError.h"

namespace {

constexpr uint32_t kChunkBytes = 32768;
constexpr uint32_t kAlignedUnit = 6144;
constexpr uint32_t kPatPmtBytes = 2 * kSourcePacketSize;

void nullPacket(uint8_t* packet, uint32_t ats) {
  std::memset(packet, 0, kSourcePacketSize);
  packet[0] = static_cast<uint8_t>(ats >> 24 & 0x3F);
  packet[1] = static_cast<uint8_t>(ats >> 16);
  packet[2] = static_cast<uint8_t>(ats >> 8);
  packet[3] = static_cast<uint8_t>(ats);
  packet[4] = 0x47;
  packet[5] = 0x1F;
  packet[6] = 0xFF;
  packet[7] = 0x10;
}

}  // namespace

// Predicts the size fill leaves behind: 6528 bytes become 12288. Sizes that fill does not pad,
// such as those with a partial packet, come back unchanged.
uint64_t filledStreamSize(uint64_t requested) {
  if (requested % kAlignedUnit == 0 || requested % kSourcePacketSize != 0 || requested < kPatPmtBytes) return requested;
  return requested + (kAlignedUnit - requested % kAlignedUnit);
}

OutputManager::OutputManager(const QzSectorStream& stream, uint32_t bytesPerSector)
    : m_stream(stream), m_bytesPerSector(bytesPerSector) {}

unsigned long OutputManager::getProgress() const {
  // Read once, so the zero test and the division use the same value. The result stops at 90, also
  // when padding takes the written bytes past the request.
  const uint64_t requested = m_restoreRequested;
  if (requested == 0) return 0;
  return static_cast<unsigned long>(std::min<uint64_t>(m_restoreWritten * 90 / requested, 90));
}

void OutputManager::resetProgress() {
  m_restoreRequested = 0;
  m_restoreWritten = 0;
}

const AVC_FRAGMENT& OutputManager::chainStart(const FragmentList& list, uint32_t ordinal) {
  if (list.empty()) QZ_THROW(ERROR_INVALID_PARAMETER, 47);
  const AVC_FRAGMENT* first = list.first();
  // Each step jumps from the end of one chain to the start of the next, so ordinal 0 is the first
  // chain.
  for (uint32_t chain = 0; chain < ordinal && first != nullptr; ++chain) first = chainLast(first)->next;
  if (first == nullptr) QZ_THROW(ERROR_INVALID_PARAMETER, 54);
  return *first;
}

bool OutputManager::writeChainToFile(const FragmentList& list, uint32_t ordinal, const char* path, uint64_t requested,
                                     int zeroSource) {
  // Looked up before the file is created, so a bad ordinal throws without touching the path.
  const AVC_FRAGMENT& first = chainStart(list, ordinal);
  const auto file = platform::FileHandle::createAlways(path);
  if (!file) QZ_THROW(platform::lastError(), 68);
  resetProgress();
  m_restoreRequested = requested;
  Write write{file.get(), 0, m_restoreWritten, zeroSource != 0, true};
  return writeChain(first, write, requested);
}

bool OutputManager::zeroChainOnCard(const FragmentList& list, uint32_t ordinal, uint64_t requested) {
  const AVC_FRAGMENT& first = chainStart(list, ordinal);
  // A local counter keeps this run out of getProgress. Without a file, append only counts and fill
  // does nothing.
  std::atomic<uint64_t> counted{0};
  Write write{nullptr, 0, counted, true, false};
  return writeChain(first, write, requested);
}

bool OutputManager::writeChainToHandle(platform::FileHandle& file, uint64_t position, uint64_t& written,
                                       const AVC_FRAGMENT& first, uint64_t requested) {
  std::atomic<uint64_t> counted{0};
  Write write{&file, position, counted, false, false};
  const bool ok = writeChain(first, write, requested);
  // Set after a false result too, but not when writeChain throws.
  written = counted;
  return ok;
}

bool OutputManager::writeChain(const AVC_FRAGMENT& first, Write& write, uint64_t requested) {
  bool ok = true;
  // Only the first fragment has lead bytes to leave out; skip is 0 from the second on.
  uint64_t skip = first.leadLength;
  for (const AVC_FRAGMENT* f = &first; f != nullptr; f = f->next) {
    if (f->hasPatPmt && !writePatPmt(write, *f)) {
      ok = false;
      break;
    }
    uint64_t data = f->length > skip ? f->length - skip : 0;
    // PAT and PMT bytes count towards the request: of 6528 bytes, 384 go to the two packets and
    // 6144 are left for data. The test avoids a wrap when those packets alone pass the limit.
    const uint64_t left = requested > write.written ? requested - write.written : 0;
    const bool cut = data >= left;
    data = std::min(data, left);
    if (data != 0 && !copySectors(write, f->startSector, static_cast<uint32_t>(skip), data)) {
      ok = false;
      break;
    }
    skip = 0;
    if (cut || isChainLast(f)) break;
  }
  // fill comes first in the expression, so the file is padded even after a failed copy, though the
  // result stays false.
  return fill(write) && ok;
}

bool OutputManager::writePatPmt(Write& write, const AVC_FRAGMENT& fragment) {
  if (!fragment.hasPatPmtCopies()) return true;
  append(write, fragment.patPmt->pat.data(), kSourcePacketSize, 388);
  append(write, fragment.patPmt->pmt.data(), kSourcePacketSize, 397);
  return true;
}

void OutputManager::append(Write& write, const uint8_t* bytes, uint32_t length, unsigned long failureLine) {
  uint32_t done = 0;
  if (write.file && (!write.file->writeAt(write.position, bytes, length, done) || done != length)) {
    QZ_THROW(platform::lastError(), failureLine);
  }
  write.position += length;
  write.written += length;
}

// Copies length bytes of card data that begin skip bytes into the sector, in chunks of 32 KiB.
bool OutputManager::copySectors(Write& write, uint32_t sector, uint32_t skip, uint64_t length) {
  try {
    write.buffer.resize(kChunkBytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const uint32_t chunkSectors = kChunkBytes / m_bytesPerSector;
  // Kept in 64 bits because the byte offset computed from it can exceed 4 GiB.
  uint64_t at = sector;
  bool firstChunk = true;
  for (uint64_t remaining = length; remaining != 0;) {
    // The first chunk is shorter by skip, so it ends on a sector border and later chunks start at
    // 0. With 512-byte sectors, skip 100 and 1000 bytes, 3 sectors are read, a span of 1536. skip
    // must be smaller than a chunk.
    const uint32_t room = chunkSectors * m_bytesPerSector - skip;
    const auto bytes = static_cast<uint32_t>(std::min<uint64_t>(remaining, room));
    const uint32_t sectors = (skip + bytes + m_bytesPerSector - 1) / m_bytesPerSector;
    const uint32_t span = sectors * m_bytesPerSector;
    const uint64_t firstByte = at * m_bytesPerSector + skip;
    // Bytes recorded as zeroed by an earlier run no longer hold the recording, so restoring them
    // is refused before anything is read.
    if (write.refuseZeroed && m_stream.holdsZeroedBytes(firstByte, bytes)) QZ_THROW(ERROR_INVALID_DATA, 300);
    // Sectors the defect retry cannot read arrive as zeros and are written as such.
    std::memset(write.buffer.data(), 0, span);
    m_stream.ReadSector(write.buffer.data(), span, at, sectors, true);
    append(write, write.buffer.data() + skip, bytes, firstChunk ? 307 : 313);
    // Zeroing follows append, which throws when the write fails, so card data is overwritten only
    // after its copy was written. Bytes of the sectors outside the range go back as they were
    // read.
    if (write.zeroSource) {
      std::memset(write.buffer.data() + skip, 0, bytes);
      m_stream.WriteSector(write.buffer.data(), span, at, sectors, nullptr);
      m_stream.noteZeroedBytes(firstByte, bytes);
    }
    remaining -= bytes;
    at += sectors;
    skip = 0;
    firstChunk = false;
  }
  return true;
}

// Null packets up to a multiple of 6144 bytes, stamped on in the step of the last two packets.
bool OutputManager::fill(Write& write) {
  // Taken before the loop, because each append raises write.written.
  const uint64_t written = write.written;
  if (!write.file || written % kAlignedUnit == 0) return true;  // null packets are no card bytes
  if (written % kSourcePacketSize != 0 || written < kPatPmtBytes) return false;
  uint8_t last[kPatPmtBytes];
  uint32_t read = 0;
  // The last two packets are read back from the file, so its handle must allow reading as well as
  // writing.
  if (!write.file->readAt(write.position - kPatPmtBytes, last, kPatPmtBytes, read)) QZ_THROW(platform::lastError(), 185);
  if (read != kPatPmtBytes) QZ_THROW(ERROR_HANDLE_EOF, 185);
  const uint32_t previous = packetAts(last);
  uint32_t ats = packetAts(last + kSourcePacketSize);
  const uint32_t step = atsDifference(previous, ats);
  uint8_t packet[kSourcePacketSize];
  // After 6528 bytes, 384 are in the last unit, so (6144 - 384) / 192 = 30 packets follow.
  for (uint64_t n = (kAlignedUnit - written % kAlignedUnit) / kSourcePacketSize; n != 0; --n) {
    ats = (ats + step) & (kAtsModulus - 1);
    nullPacket(packet, ats);
    append(write, packet, kSourcePacketSize, 222);
  }
  return true;
}

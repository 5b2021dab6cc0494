/*
 * Drives a controller by repeated progress queries and builds the FAT cards it rescues. The
 * polling helpers loop on the calling thread, since a query can itself move the controller to its
 * next phase. For cards in memory, each read goes through a gate that hands out numbered tickets
 * under one mutex, so a test can hold the workers at a chosen read and release them in batches.
 */
#include "tests/controller/ControllerFixtures.h"

#include <chrono>
#include <thread>

#include "tests/support/ImageFile.h"

namespace controllertest {

std::vector<Poll> pollToEnd(TestController& controller) {
  std::vector<Poll> polls;
  for (;;) {
    const auto before = controller.getThreadRescueProgress();
    const uint32_t value = controller.getRescueProgress();
    polls.push_back({value, before, controller.getThreadRescueProgress()});
    if (value == 100) return polls;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool pollIntoPhase(TestController& controller, TandrelController::THREAD_RESCUE_PROGRESS phase) {
  while (controller.getThreadRescueProgress() != phase) {
    if (controller.getRescueProgress() == 100) return false;
    // Checked again before the sleep, so that the caller gets control right after the query that
    // entered the phase, with its workers still busy.
    if (controller.getThreadRescueProgress() == phase) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::vector<std::shared_ptr<ARCHIVE_FILE_INFO>> mergedRecords(const TandrelController& controller) {
  std::vector<std::shared_ptr<ARCHIVE_FILE_INFO>> records;
  for (unsigned i = 0; i < controller.getNumberOfRescueFiles(); ++i) records.push_back(controller.getArchiveFileInfo(i));
  return records;
}

std::shared_ptr<ARCHIVE_FILE_INFO> recordNamed(const TandrelController& controller, const std::string& name) {
  for (const auto& record : mergedRecords(controller))
    if (name == record->longFileName || name == record->fileName) return record;
  return nullptr;
}

void ReadGate::close() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_closed = true;
  // Reads that already have a ticket stay free to go: after three arrivals, tickets 0 to 2 pass
  // and ticket 3 is the first one held.
  m_passing = m_arrivals;
}

void ReadGate::open() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = false;
  }
  m_changed.notify_all();
}

void ReadGate::letWaitingPass() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_passing = m_arrivals;
  }
  m_changed.notify_all();
}

void ReadGate::pass() {
  // The owner is the thread that constructed the gate; it takes no ticket, so its reads never
  // satisfy awaitWaiting().
  if (std::this_thread::get_id() == m_owner) return;
  std::unique_lock<std::mutex> lock(m_mutex);
  const uint64_t ticket = m_arrivals++;
  ++m_waiting;
  // Wakes awaitWaiting(), which shares this condition variable with the held reads.
  m_changed.notify_all();
  m_changed.wait(lock, [&] { return !m_closed || ticket < m_passing; });
  --m_waiting;
}

int ReadGate::waiting() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_waiting;
}

void ReadGate::awaitWaiting() {
  std::unique_lock<std::mutex> lock(m_mutex);
  // Compares tickets rather than m_waiting, which still counts released reads until they wake up.
  m_changed.wait(lock, [&] { return m_closed && m_arrivals > m_passing; });
}

HeldCard::HeldCard(const std::string& imagePath, uint32_t microsecondsPerSector) {
  const uint64_t bytes = std::filesystem::file_size(imagePath);
  card = std::make_shared<carvingtest::ProbeCard>(bytes / carvingtest::kSectorSize);
  card->bytes = testsupport::readBytes(imagePath, 0, bytes);
  // The lambda holds its own reference to the gate, so the card may outlive this struct.
  card->beforeRead = [gate = gate, microsecondsPerSector](const carvingtest::ReadCall& call) {
    gate->pass();
    if (microsecondsPerSector)
      std::this_thread::sleep_for(std::chrono::microseconds(microsecondsPerSector * call.sectors));
  };
}

SmallFatCard::SmallFatCard(const testsupport::TempDir& folder)
    : image(folder.file("card.img"), fattest::FormatOptions{.imageBytes = 16ull << 20, .fatBits = 16, .sectorsPerCluster = 4}) {
  image.makeDirectory("DCIM");
  for (const auto& [name, size] : std::vector<std::pair<std::string, uint64_t>>{
           {"DCIM/IMG_0001.JPG", 30000}, {"DCIM/GONE_1.JPG", 9000}, {"DCIM/IMG_0002.JPG", 70000},
           {"DCIM/GONE_2.DAT", 5000}, {"NOTE.TXT", 10}}) {
    image.copyIn(name, size);
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps NOTE.TXT whole.
    if (name.find("GONE") == std::string::npos) files.emplace_back(name.substr(name.rfind('/') + 1), size);
  }
  // Deleted only after the last copy, so that no later file can take the freed clusters.
  image.remove("DCIM/GONE_1.JPG");
  image.remove("DCIM/GONE_2.DAT");
}

}  // namespace controllertest

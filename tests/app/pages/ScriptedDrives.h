#pragma once
// A drive catalog of a test's own: the drives it lists, with their kinds, names and capacities or
// the codes their capacities fail with.
#include <vector>

#include "app/pages/DriveCatalog.h"

struct ScriptedDrive {
  char letter;
  DriveKind kind;
  std::string name;  // empty: the drive has no name to show
  uint64_t bytes = 0;
  uint32_t error = 0;  // the code the capacity fails with; 0: it is read
};

class ScriptedDrives : public DriveCatalogInterface {
 public:
  explicit ScriptedDrives(std::vector<ScriptedDrive> drives = {}) : m_drives(std::move(drives)) {}

  void ListFixedDisks(bool listed) override { m_bFixedListed = listed; }
  uint32_t GetLogicalDrives() override;
  DriveKind GetDriveKind(char letter) override;
  std::string GetDisplayName(char letter) override;
  uint64_t GetCapacity(char letter) override;

  std::vector<ScriptedDrive> m_drives;
  bool m_bFixedListed = false;  // as the page last asked
  int m_nListings = 0;          // how often the page asked which drives are present

 private:
  const ScriptedDrive* Find(char letter) const;
};

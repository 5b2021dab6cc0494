/*
 * Copies the table's skip flags into a bitmap once, at construction, and answers the queries from
 * that bitmap alone; a flag set later in the table by other means than flag() is not seen here.
 */
#include "controller/SkipClusterMap.h"

#include <algorithm>
#include <vector>

#include "fatrescue/FATTableInfo.h"

namespace {

ClusterBitmap flagsOf(const FATTableInfo& table) {
  std::vector<uint8_t> skipTable;
  table.GetFATSkipTable(skipTable);
  ClusterBitmap flags(static_cast<uint32_t>(skipTable.size()));
  for (uint32_t cluster = 0; cluster < skipTable.size(); ++cluster)
    if (skipTable[cluster]) flags.set(cluster);
  return flags;
}

}  // namespace

// flagsOf reads through m_table, so m_table must stay declared before m_flags, and the table must
// not be null.
SkipClusterMap::SkipClusterMap(std::shared_ptr<FATTableInfo> table)
    : m_table(std::move(table)), m_flags(flagsOf(*m_table)) {}

bool SkipClusterMap::isSkipped(uint32_t cluster) const { return cluster >= m_flags.size() || m_flags.test(cluster); }

uint32_t SkipClusterMap::nextFree(uint32_t from, uint32_t end) const {
  const uint32_t found = m_flags.nextClear(from, end);
  // An answer at or past the table's size is no free cluster: with 100 clusters and end 120, a
  // found of 100 gives 120.
  return found < m_flags.size() ? found : end;
}

uint32_t SkipClusterMap::nextSkipped(uint32_t from, uint32_t end) const {
  // Past the table every cluster is flagged.
  return from >= m_flags.size() ? std::min(from, end) : m_flags.nextSet(from, end);
}

void SkipClusterMap::flag(const ClusterList& clusters) {
  m_table->SetFATSkipTable(clusters, 1);
  for (const uint32_t cluster : clusters) m_flags.set(cluster);
}

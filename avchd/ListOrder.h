#pragma once
// Labels that grow along the fragment list, so that the joiner can tell which of two fragments
// comes first without walking the list. Fragments taken out of the list have no label.
#include <cstdint>
#include <unordered_map>

#include "avchd/FragmentList.h"

class ListOrder {
 public:
  explicit ListOrder(const FragmentList& list) : m_list(list) {}

  void clear() { m_labels.clear(); }
  // Labels every fragment of the list afresh, evenly spaced.
  void relabel();
  // Labels a run that has just been linked into the list, between its neighbours.
  void place(const AVC_FRAGMENT* first, const AVC_FRAGMENT* last);
  void remove(const AVC_FRAGMENT* first, const AVC_FRAGMENT* last);

  bool contains(const AVC_FRAGMENT* f) const { return m_labels.count(f) != 0; }
  uint64_t label(const AVC_FRAGMENT* f) const { return m_labels.at(f); }
  bool before(const AVC_FRAGMENT* a, const AVC_FRAGMENT* b) const { return label(a) < label(b); }

 private:
  const FragmentList& m_list;
  std::unordered_map<const AVC_FRAGMENT*, uint64_t> m_labels;
};

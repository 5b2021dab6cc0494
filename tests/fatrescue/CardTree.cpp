#include "tests/fatrescue/CardTree.h"

namespace fattest {

void fillCardTree(FatImage& card, const CardTreeOptions& options) {
  const uint64_t cluster = card.layout().clusterBytes();
  card.makeDirectory("DCIM");
  card.makeDirectory("DCIM/100CANON");
  card.copyIn("DCIM/100CANON/IMG_0001.JPG", 5 * cluster + 100);
  card.copyIn(kLongNamedPhoto, 2 * cluster);
  card.copyIn("DCIM/100CANON/EMPTY.TXT", 0);
  if (options.fragmented) {
    // The new file takes the hole the deleted one left and goes on behind the file after it; its
    // directory entry takes the deleted one's place, so nothing else claims the hole.
    for (const char* spacer : {"DCIM/100CANON/Y1.BIN", "DCIM/100CANON/Y2.BIN", "DCIM/100CANON/Y3.BIN"})
      card.copyIn(spacer, cluster);
    card.remove("DCIM/100CANON/Y2.BIN");
    if (card.layout().fatBits == 32) card.allocateAfter(2);
    card.copyIn(kFragmentedFile, 2 * cluster + 1);
  }
  if (!options.deletions) return;
  card.makeDirectory("DELDIR");
  card.copyIn("DELDIR/OLD1.JPG", cluster + 7);
  card.copyIn("DELDIR/Old long name.jpg", 2 * cluster);
  card.copyIn("Deleted long name.jpg", cluster + 1);
  card.copyIn("DEL.JPG", 3);
  // Deleted last, so that no later file takes their clusters.
  card.remove("Deleted long name.jpg");
  card.remove("DEL.JPG");
  card.removeTree("DELDIR");
}

}  // namespace fattest

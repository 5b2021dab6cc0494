#pragma once
// The cards of the end-to-end tests, each telling the same story of a camera card: pictures (JPEG
// with EXIF first, a multi-picture file, TIFF files) and AVCHD streams written on an earlier format
// and formatted over, then pictures and streams live, deleted, written in pieces around a deleted
// file, and deleted in pieces. FAT16 and FAT32 cards are written by mtools, the exFAT card by our
// own writer; the wiped card is the FAT32 card with its boot sector, FATs and root directory zeroed.
// Real camera files from the shared corpus join the story where it is present.
//
// A card is made once and kept in the build tree's fixture cache (by the first of the test processes
// running side by side, under a lock); each test works on its own copy.
#include <string>
#include <vector>

namespace endtoend {

enum class CardKind { FAT16, FAT32, EXFAT, WIPED };

const char* cardName(CardKind kind);

// What became of a file the story wrote.
enum class Fate {
  Live,
  Deleted,          // its clusters left intact
  FormattedOver,    // written on the earlier format
  Overwritten,      // deleted, its clusters taken by a later file
  DeletedInPieces,  // deleted, its clusters not in one run
  LiveInPieces,
};

struct Original {
  std::string name;  // on the card
  Fate fate;
  std::string path;  // the file's bytes, in the fixture cache
};

struct FixtureCard {
  std::string image;  // in the fixture cache: never to be rescued in place
  std::vector<Original> originals;
  bool withCorpus = false;
  std::string missing;  // the tool or file the card could not be made without; empty when made
};

const FixtureCard& fixtureCard(CardKind kind);

// The folder `name` of one version of the cards, under the cache's root, made when missing. The
// process that makes it removes the folders of the other versions first, under a lock, so that no
// process ever removes the folder another one is already making its cards in.
std::string versionFolder(const std::string& root, const std::string& name);

// Whether the carving or the AVCHD salvage can find a file of this name by its content.
bool isCarvable(const std::string& name);

}  // namespace endtoend

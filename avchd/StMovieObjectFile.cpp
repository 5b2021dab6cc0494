/*
 * Writes a small playback program whose shape depends on the object count alone. The single
 * address in the head is 0, so the output can be written straight through without measuring
 * sections first.
 */
#include "avchd/StMovieObjectFile.h"

#include "avchd/DatabaseSections.h"
#include "avchd/FormatLimits.h"

using namespace avchd;

namespace {

// The smallest file has the first-playback object, one title and the top menu; the largest has two
// objects more than there can be playlists.
constexpr uint16_t kMinMovieObjects = 3;
constexpr uint16_t kMaxMovieObjects = kMaxPlayLists + 2;

void writeCommand(DatabaseOutput& out, uint32_t operation, uint32_t operand) {
  writeUInt32(out, operation);
  writeUInt32(out, operand);
  writeUInt32(out, 0);
}

void jumpToTitle(DatabaseOutput& out, uint32_t title) { writeCommand(out, 0x21810000, title); }
void playPlayList(DatabaseOutput& out, uint32_t playList) { writeCommand(out, 0x22800000, playList); }
void breakObject(DatabaseOutput& out) { writeCommand(out, 0x00020000, 0); }

// The count must equal the commands written after it, the closing break included.
void writeObjectHead(DatabaseOutput& out, uint16_t commands) {
  out.write(Bslbf<1>(1));  // resume_intention_flag
  out.skipBits(15);        // menu_call_mask, title_search_mask, reserved
  writeUInt16(out, commands);
}

// Title objects 1 to n play playlist i - 1 and jump to the next title, the last one stops; the
// first-playback and top-menu objects start the first title.
void writeMovieObject(DatabaseOutput& out, uint16_t index, uint16_t count) {
  // With 5 objects, 0 and 4 jump to title 1, while 1 to 3 are titles. Object 2 plays playlist 1
  // and jumps to title 3; object 3 plays playlist 2 and stops.
  const bool titleObject = index > 0 && index < count - 1;
  const bool lastTitle = index == count - 2;
  if (!titleObject) {
    writeObjectHead(out, 2);
    jumpToTitle(out, 1);
  } else if (lastTitle) {
    writeObjectHead(out, 2);
    playPlayList(out, index - 1u);
  } else {
    writeObjectHead(out, 3);
    playPlayList(out, index - 1u);
    jumpToTitle(out, index + 1u);
  }
  breakObject(out);
}

}  // namespace

void ST_MOVIE_OBJECT_FILE::write(DatabaseOutput& out, const ST_MOVIE_OBJECT_FILE& record) {
  const uint16_t count = record.numberOfMovieObjects.value;
  FORMAT_CHECK(count >= kMinMovieObjects && count <= kMaxMovieObjects, 37);
  writeFileHead(out, "MOBJ");
  writeUInt32(out, 0);  // ExtensionData_start_address
  out.skipBits(8 * 28);
  out.beginLength(32);
  out.skipBits(32);
  out.write(record.numberOfMovieObjects);
  for (uint16_t i = 0; i < count; ++i) writeMovieObject(out, i, count);
  out.endLength();
}

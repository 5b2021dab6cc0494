/*
 * Builds an AVCHD tree from a list of stream files: create analyses them, sorts and filters the
 * clips, makes the folders, writes the clip, playlist, movie object and index files, and moves the
 * streams last. The steps share m_clips, held latest first, which is cut down on the way and given
 * stream names that the move then uses. The cancel flag is polled between steps and inside the
 * longer loops and ends the run quietly, while failed file operations leave through QZ_THROW.
 * Progress is kept in atomics, so another thread can read it during the run.
 */
#include "avchd/DatabaseCreate.h"

#include <algorithm>
#include <cstdio>

#include "avchd/ClipGrouping.h"
#include "avchd/DatabaseErrors.h"
#include "avchd/DatabaseSections.h"
#include "avchd/EpMap.h"
#include "avchd/FormatLimits.h"
#include "avchd/StIndexTableFile.h"
#include "avchd/StMovieObjectFile.h"
#include "common/QzException.h"
#include "platform/FileHandle.h"
#include "platform/FileSystem.h"
#include "platform/LastError.h"
#include "platform/LocalTime.h"

using namespace avchd;

namespace {

constexpr size_t kMaxClips = 4000;

std::string numberedName(unsigned number, const char* extension) {
  char name[16];
  // Number 7 with ".CPI" gives "00007.CPI".
  std::snprintf(name, sizeof name, "%05u%s", number, extension);
  return name;
}

// The stream table of a play item: the clip's streams by the class of their PID, in table order.
ST_STN_TABLE stnTableOf(const ST_CLIP_INFORMATION_FILE& info) {
  // Streams whose PID falls in none of the classes below are left out of the play item.
  ST_STN_TABLE stn;
  for (const ST_STREAM_CODING_INFO& stream : info.streams) {
    const uint16_t pid = stream.pid.value;
    if (pid == kPidBaseView)
      stn.videoEntries.push_back(ST_STN_STREAM_ENTRY::of(stream));
    else if (pid >= 0x1100 && pid <= 0x1103)
      stn.audioEntries.push_back(ST_STN_STREAM_ENTRY::of(stream));
    else if (pid == 0x1200 || pid == 0x1201)
      stn.pgEntries.push_back(ST_STN_STREAM_ENTRY::of(stream));
    else if (pid == 0x1400 || pid == 0x1401)
      stn.igEntries.push_back(ST_STN_STREAM_ENTRY::of(stream));
  }
  // The counts are taken from the filled lists, so they have to follow the loop.
  stn.videoCount.value = static_cast<uint8_t>(stn.videoEntries.size());
  stn.audioCount.value = static_cast<uint8_t>(stn.audioEntries.size());
  stn.pgCount.value = static_cast<uint8_t>(stn.pgEntries.size());
  stn.igCount.value = static_cast<uint8_t>(stn.igEntries.size());
  return stn;
}

// The dependent-view stream table of a 3D play item.
ST_PLAY_LIST_EXT_GROUP dependentViewGroupOf(const ClipEntry& clip, const ST_STN_TABLE& stn) {
  // Called just for clips with a dependent view, because it reads the first mvcStreams entry.
  const ST_MVC_STREAM_CODING_INFO& view = clip.info.extension.mvcStreams.front();
  ST_PLAY_LIST_EXT_ITEM item;
  item.pid.value = kPidDependentView;
  item.videoFormat = view.videoFormat;
  item.frameRate = view.frameRate;
  item.offsetSequenceCount.value = clip.offsetSequenceCount & 0x3F;
  ST_PLAY_LIST_EXT_GROUP group;
  group.items.push_back(item);
  // With offset sequences present, the lowest PID bit picks the reference: 0x1200 gives 0 and
  // 0x1201 gives 1. Without them each graphics stream gets 0xFF.
  for (const ST_STN_STREAM_ENTRY& graphics : stn.pgEntries)
    group.pgOffsetRefs.push_back({static_cast<uint8_t>(clip.offsetSequenceCount ? graphics.pid.value & 1 : 0xFF)});
  return group;
}

}  // namespace

DatabaseCreate::DatabaseCreate() : DatabaseCreate(std::make_shared<DatabaseElement>()) {}

// The time zone is read once here and used for every time record this object writes.
DatabaseCreate::DatabaseCreate(std::shared_ptr<DatabaseElement> element)
    : m_element(std::move(element)), m_timeZone(getTimeZone()) {}

void DatabaseCreate::setCancel(int flag) {
  // The builder's flag stops its own loops, and the analyser's flag stops the packet loop inside a
  // file. The analyser clears its copy at the start of each file, so m_cancel is the one that
  // lasts.
  m_cancel = flag;
  m_element->cancel = flag;
}

void DatabaseCreate::getProgress(unsigned long& analysisPercent, unsigned long& streamsDone,
                                 unsigned long& buildPercent) const {
  analysisPercent = m_analysisPercent;
  streamsDone = m_streamsDone;
  buildPercent = m_buildPercent;
}

void DatabaseCreate::create(const std::vector<std::string>& paths, const std::string& root) {
  // The tree's folders are let go at the end, so that the destination's drive can be removed.
  struct ReleaseFolders {
    // A destructor does the release, so it also happens on the early returns and when an exception
    // unwinds through create.
    DatabaseCreate& builder;
    ~ReleaseFolders() {
      for (auto* folder : {&builder.m_bdmvDir, &builder.m_clipInfoDir, &builder.m_playListDir, &builder.m_streamDir})
        folder->reset();
    }
  } release{*this};
  // A cancel stays in force until setCancel(0), so a call made before that returns at once.
  if (cancelled()) return;
  // The clips and both family counters start afresh; otherwise a second run on the same object
  // would add to the first.
  m_clips.clear();
  m_family60Count = 0;
  m_family50Count = 0;
  analyzeStreams(paths);
  if (cancelled() || m_clips.empty()) return;
  const int family = sortAndFilterClips();
  if (cancelled()) return;
  makeFolders(root);
  const int playLists = writeClipInfoAndPlayLists();
  if (cancelled()) return;
  writeMovieObject(playLists);
  if (cancelled()) return;
  writeIndexTable(playLists, family);
  if (cancelled()) return;
  // The streams move last, so a cancel or an error in the earlier steps leaves the source files
  // where they were.
  moveStreams();
  m_buildPercent = 100;
}

void DatabaseCreate::analyzeStreams(const std::vector<std::string>& paths) {
  m_analysisPercent = 0;
  m_streamsDone = 0;
  m_buildPercent = 0;
  for (const std::string& path : paths) {
    if (cancelled()) break;
    ClipEntry clip;
    if (m_element->analyze(path, &clip) == 1) {
      // The code is read before the clip is moved into the list. A code outside both families
      // raises neither counter.
      const uint8_t code = frameRateCode(clip);
      if (inFamily60(code)) ++m_family60Count;
      if (inFamily50(code)) ++m_family50Count;
      m_clips.push_back(std::move(clip));
    }
    // Rejected files count as done too, so three paths give 33, 66 and 100 percent whatever their
    // outcome.
    ++m_streamsDone;
    m_analysisPercent = static_cast<uint32_t>(uint64_t{m_streamsDone} * 100 / paths.size());
  }
  m_analysisPercent = 100;
}

int DatabaseCreate::sortAndFilterClips() {
  // Sorting comes first because the tie rule in chooseFamily and the cut to kMaxClips both rely on
  // the latest clip being in front.
  sortLatestFirst(m_clips);
  const int family = chooseFamily();
  if (family == kNoFamilyKept && cancelled()) return family;
  // Without clips of the 60 family there is nothing to drop, as the result is then the 50 family
  // or none. Clips that belong to neither family stay in the list.
  if (m_family60Count > 0) {
    std::erase_if(m_clips, [family](const ClipEntry& clip) {
      const uint8_t code = frameRateCode(clip);
      return family == kFamily60Kept ? inFamily50(code) : inFamily60(code);
    });
  }
  // Cuts from the back, so the oldest clips go.
  if (m_clips.size() > kMaxClips) m_clips.resize(kMaxClips);
  return family;
}

int DatabaseCreate::chooseFamily() const {
  const int a = m_family60Count;
  const int b = m_family50Count;
  if (a == 0) return b > 0 ? kFamily50Kept : kNoFamilyKept;
  // The larger family wins: 3 clips against 1 keep the family of the 3.
  if (a != b) return b < a ? kFamily60Kept : kFamily50Kept;
  // As many of each: the family of the latest clip that has one.
  for (const ClipEntry& clip : m_clips) {
    if (cancelled()) return kNoFamilyKept;
    const uint8_t code = frameRateCode(clip);
    if (inFamily60(code)) return kFamily60Kept;
    if (inFamily50(code)) return kFamily50Kept;
  }
  return kNoFamilyKept;
}

void DatabaseCreate::makeFolders(const std::string& root) {
  m_bdmvDir = makeFolder(root, "PRIVATE\\AVCHD\\BDMV\\");
  m_clipInfoDir = makeFolder(root, "PRIVATE\\AVCHD\\BDMV\\CLIPINF\\");
  m_playListDir = makeFolder(root, "PRIVATE\\AVCHD\\BDMV\\PLAYLIST\\");
  m_streamDir = makeFolder(root, "PRIVATE\\AVCHD\\BDMV\\STREAM\\");
}

// Rehearses the grouping from the latest clip backwards in time and returns how many clips fit
// into kMaxPlayLists playlists. Writing runs the other way, oldest first, so this count has to be
// made beforehand for the latest clips to be the ones kept.
size_t DatabaseCreate::countKeptClips() const {
  PlayListGrouping grouping;
  size_t playLists = 0;
  size_t items = 0;
  for (size_t i = 0; i < m_clips.size(); ++i) {
    // The grouping is asked first because the call updates its state for each clip. The items test
    // keeps a playlist that was just closed for being full from being counted again.
    if (grouping.startsNewPlayList(m_clips[i]) && items > 0) {
      items = 0;
      // Clip i would open a playlist beyond the limit, so it is not kept; in the full-playlist
      // case below, clip i is the last item that fits and i + 1 is returned.
      if (++playLists == kMaxPlayLists) return i;
    }
    if (++items == kMaxPlayItems) {
      items = 0;
      grouping.closedAfter(m_clips[i]);
      if (++playLists == kMaxPlayLists) return i + 1;
    }
  }
  return m_clips.size();
}

void DatabaseCreate::prepareClipInfo(ClipEntry& clip) {
  ST_CLIP_INFORMATION_FILE& info = clip.info;
  const bool progressive = ST_CLIP_INFORMATION_FILE::isProgressive1080(info);
  // Application type, format identifier and extension id follow the same test and must change
  // together; addPlayItem chooses the playlist's extension id by that test as well.
  info.applicationType = progressive ? 10 : 1;
  info.formatIdentifier.set(progressive ? "HDPR" : "HDMV");
  info.extensionId2.value = progressive ? 0x0110 : 0x0100;
  if (info.hasDependentView()) pruneBaseViewEntries(info);
}

int DatabaseCreate::writeClipInfoAndPlayLists() {
  // Drops the oldest clips, which stand at the back.
  m_clips.resize(countKeptClips());
  const size_t kept = m_clips.size();
  PlayListGrouping grouping;
  ST_MOVIE_PLAY_LIST_FILE playList;
  int number = 0;
  uint16_t clipNumber = 0;
  // Walking from the back numbers the clips from the oldest up, so file numbers rise with
  // recording time.
  for (auto clip = m_clips.rbegin(); clip != m_clips.rend() && !cancelled(); ++clip) {
    // The grouping looks at the clip before prepareClipInfo may prune its base-view entries.
    if (grouping.startsNewPlayList(*clip) && !playList.playItems.empty()) {
      writePlayList(playList, number);
      playList = ST_MOVIE_PLAY_LIST_FILE();
      // Sums built from the oldest end can split differently from those in countKeptClips, so the
      // playlist limit is checked here again. Clips not reached keep an empty streamName, and
      // moveStreams leaves their files alone.
      if (++number == static_cast<int>(kMaxPlayLists)) {
        m_buildPercent = 90;
        return number;
      }
    }
    prepareClipInfo(*clip);
    writeFile(*m_clipInfoDir, numberedName(clipNumber, ".CPI"), recordBytes(clip->info));
    // The clip file, the stream file and the play item carry the same number, which ties the three
    // together.
    clip->streamName = numberedName(clipNumber, ".MTS");
    addPlayItem(playList, *clip, clipNumber);
    ++clipNumber;
    // A full playlist is written at once and replaced by an empty one, so the next clip cannot
    // cause a second write of it.
    if (playList.playItems.size() == kMaxPlayItems) {
      grouping.closedAfter(*clip);
      writePlayList(playList, number);
      playList = ST_MOVIE_PLAY_LIST_FILE();
      if (++number == static_cast<int>(kMaxPlayLists)) {
        m_buildPercent = 90;
        return number;
      }
    }
    // Reaches 90 at most here, for example 67 after 3 of 4 clips; create sets 100 after the move.
    m_buildPercent = static_cast<uint32_t>(clipNumber * 90u / kept);
  }
  // The last playlist takes the current number, and the increment turns number into the count that
  // is returned. After a cancel the open playlist is still written, and create then stops.
  if (!playList.playItems.empty()) writePlayList(playList, number++);
  return number;
}

void DatabaseCreate::addPlayItem(ST_MOVIE_PLAY_LIST_FILE& playList, const ClipEntry& clip,
                                 uint16_t clipNumber) const {
  ST_PLAY_ITEM item;
  item.clipNumber = clipNumber;
  item.inTime = clip.info.presentationStartTime;
  item.outTime = clip.info.presentationEndTime;
  item.stn = stnTableOf(clip.info);
  ST_PLAY_LIST_MARK mark;
  // The size before the push is the index the new item will get, so each item has one mark at its
  // start time.
  mark.playItemId.value = static_cast<uint16_t>(playList.playItems.size());
  mark.markTimeStamp = item.inTime;
  ST_PLAY_LIST_EXTENSION_DATA& extension = playList.extension;
  extension.itemTimes.push_back(ST_TIME_INFO::of(m_timeZone, clip.recordingTime));
  if (clip.info.hasDependentView()) {
    if (extension.groups.empty()) extension.groups.emplace_back();
    // Reads item.stn, so it must come before the item is moved into the playlist.
    extension.groups.front().push_back(dependentViewGroupOf(clip, item.stn));
  }
  playList.extensionId2.value = ST_CLIP_INFORMATION_FILE::isProgressive1080(clip.info) ? 0x0110 : 0x0100;
  playList.playItems.push_back(std::move(item));
  playList.marks.push_back(mark);
}

void DatabaseCreate::writePlayList(ST_MOVIE_PLAY_LIST_FILE& playList, int number) {
  ST_PLAY_LIST_EXTENSION_DATA& extension = playList.extension;
  extension.timeInfo = ST_TIME_INFO::of(m_timeZone, getCurrentBcdTime());
  // The additional time entry is written just for playlists with dependent-view groups, and
  // repeats the playlist's own time.
  if (!extension.groups.empty()) extension.extraTimes.push_back(extension.timeInfo);
  writeFile(*m_playListDir, numberedName(static_cast<unsigned>(number), ".MPL"), recordBytes(playList));
}

void DatabaseCreate::writeMovieObject(int playLists) {
  ST_MOVIE_OBJECT_FILE record;
  // Three playlists give 5 movie objects here, and writeIndexTable then sets the top menu's id to
  // 4.
  record.numberOfMovieObjects.value = static_cast<uint16_t>(playLists + 2);
  writeFile(*m_bdmvDir, "MOVIEOBJ.BDM", recordBytes(record));
}

void DatabaseCreate::writeIndexTable(int playLists, int family) {
  ST_INDEX_TABLE_FILE record;
  record.topMenuMobjId.value = static_cast<uint16_t>(playLists + 1);
  record.numberOfTitles.value = static_cast<uint16_t>(playLists);
  record.playlistCount.value = static_cast<uint16_t>(playLists);
  ST_INDEX_EXTENSION_DATA& extension = record.extension;
  extension.creation = ST_TIME_INFO::of(m_timeZone, getCurrentBcdTime());
  extension.alwaysOne = 1;
  // When no family was kept, both flags are 0.
  extension.family60 = family == kFamily60Kept ? 1 : 0;
  extension.family50 = family == kFamily50Kept ? 1 : 0;
  const bool any3d = std::any_of(m_clips.begin(), m_clips.end(),
                                 [](const ClipEntry& clip) { return clip.info.hasDependentView(); });
  if (any3d) {
    // any3d implies at least one clip, so back() has an element to read.
    extension.lastClipIs3d = m_clips.back().info.hasDependentView() ? 1 : 0;
    extension.has3d = 1;
    extension.format3d = 4;
    if (family == kFamily50Kept) extension.rate3d = 3;
    if (family == kFamily60Kept) extension.rate3d = 4;
  }
  writeFile(*m_bdmvDir, "INDEX.BDM", recordBytes(record));
}

void DatabaseCreate::moveStreams() {
  for (const ClipEntry& clip : m_clips) {
    if (cancelled()) return;
    // The clips a stopped building pass did not reach have no name in the tree: their files stay.
    if (!clip.streamName.empty()) moveFile(clip.sourcePath, *m_streamDir, clip.streamName);
  }
}

// The joined paths are made only to keep every path of the tree below 260 characters; the files are
// reached through their folders.
void DatabaseCreate::writeFile(const platform::Folder& folder, const std::string& name,
                               const std::vector<uint8_t>& bytes) {
  std::string path;
  if (!platform::joinPath(folder.path(), name, path)) QZ_THROW(kErrorPathCombine, 88);
  const std::unique_ptr<platform::FileHandle> file = folder.createFile(name);
  if (!file) QZ_THROW(platform::lastError(), 94);
  uint32_t written = 0;
  if (!file->writeAt(0, bytes.data(), static_cast<uint32_t>(bytes.size()), written)) QZ_THROW(platform::lastError(), 97);
}

void DatabaseCreate::moveFile(const std::string& source, const platform::Folder& folder, const std::string& name) {
  std::string path;
  if (!platform::joinPath(folder.path(), name, path)) QZ_THROW(kErrorPathCombine, 112);
  if (!folder.moveInto(source, name)) QZ_THROW(platform::lastError(), 119);
}

// The root is made as it is named (the user chose it); every folder below it is entered without
// following a link.
std::unique_ptr<platform::Folder> DatabaseCreate::makeFolder(const std::string& root, const std::string& relative) {
  std::string path;
  if (!platform::joinPath(root, relative, path)) QZ_THROW(kErrorPathCombine, 133);
  // The root has to exist before it can be opened as a folder, from which the relative path is
  // then entered.
  if (!platform::makeDirectoryPath(root)) QZ_THROW(platform::lastError(), 137);
  const std::unique_ptr<platform::Folder> top = platform::Folder::open(root);
  // A root that cannot be opened gives a null folder and ends in the same throw as a failed step
  // below it.
  std::unique_ptr<platform::Folder> folder = top ? top->enterOrMake(relative) : nullptr;
  if (!folder) QZ_THROW(platform::lastError(), 137);
  return folder;
}

ST_TIME_ZONE DatabaseCreate::getTimeZone() { return ST_TIME_ZONE::fromBias(platform::standardTimeBiasMinutes()); }

BcdDateTime DatabaseCreate::getCurrentBcdTime() {
  const std::tm now = platform::localTimeNow();
  char digits[32];
  std::strftime(digits, sizeof digits, "%Y%m%d%H%M%S", &now);
  BcdDateTime bcd{};
  // Packs two digits into a byte, the first in the high half: a year of 2024 becomes 0x20, 0x24.
  for (size_t i = 0; i < bcd.size() && digits[2 * i] && digits[2 * i + 1]; ++i)
    bcd[i] = static_cast<uint8_t>((digits[2 * i] - '0') << 4 | (digits[2 * i + 1] - '0'));
  return bcd;
}

#pragma once
// Rebuilds the AVCHD folder tree around a set of restored stream files: every file is analysed, the
// usable ones become clips of one frame-rate family in recording order, grouped into playlists; the
// clip information, playlist, movie object and index files are written, and the streams moved into
// the tree under their new names. The folders below the restore root are made or entered without
// following links, so that nothing is written or moved outside the tree, and no file that exists
// there is replaced.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avchd/ClipEntry.h"
#include "avchd/DatabaseElement.h"
#include "avchd/StMoviePlayListFile.h"
#include "avchd/StTimeInfo.h"
#include "platform/Folder.h"

class DatabaseCreate {
 public:
  DatabaseCreate();
  // With a stream analyser of the caller's.
  explicit DatabaseCreate(std::shared_ptr<DatabaseElement> element);
  DatabaseCreate(const DatabaseCreate&) = delete;
  DatabaseCreate& operator=(const DatabaseCreate&) = delete;

  // The whole rebuild under the restore root; a cancel ends it early without error.
  void create(const std::vector<std::string>& paths, const std::string& root);

  void setCancel(int flag);

  // Analysis percent, files analysed, build percent (90 while files are written, 100 when done).
  void getProgress(unsigned long& analysisPercent, unsigned long& streamsDone, unsigned long& buildPercent) const;

  const std::vector<ClipEntry>& clipEntries() const { return m_clips; }

  static ST_TIME_ZONE getTimeZone();
  static BcdDateTime getCurrentBcdTime();

 private:
  void analyzeStreams(const std::vector<std::string>& paths);
  int sortAndFilterClips();
  int chooseFamily() const;
  void makeFolders(const std::string& root);
  int writeClipInfoAndPlayLists();
  size_t countKeptClips() const;
  void prepareClipInfo(ClipEntry& clip);
  void addPlayItem(ST_MOVIE_PLAY_LIST_FILE& playList, const ClipEntry& clip, uint16_t clipNumber) const;
  void writePlayList(ST_MOVIE_PLAY_LIST_FILE& playList, int number);
  void writeMovieObject(int playLists);
  void writeIndexTable(int playLists, int family);
  void moveStreams();
  static void writeFile(const platform::Folder& folder, const std::string& name, const std::vector<uint8_t>& bytes);
  static void moveFile(const std::string& source, const platform::Folder& folder, const std::string& name);
  static std::unique_ptr<platform::Folder> makeFolder(const std::string& root, const std::string& relative);

  bool cancelled() const { return m_cancel.load(std::memory_order_relaxed) != 0; }

  std::atomic<int> m_cancel{0};
  std::shared_ptr<DatabaseElement> m_element;
  std::vector<ClipEntry> m_clips;
  int m_family60Count = 0;
  int m_family50Count = 0;
  std::unique_ptr<platform::Folder> m_clipInfoDir;
  std::unique_ptr<platform::Folder> m_playListDir;
  std::unique_ptr<platform::Folder> m_streamDir;
  std::unique_ptr<platform::Folder> m_bdmvDir;
  ST_TIME_ZONE m_timeZone;
  std::atomic<uint32_t> m_analysisPercent{0};
  std::atomic<uint32_t> m_streamsDone{0};
  std::atomic<uint32_t> m_buildPercent{0};
};

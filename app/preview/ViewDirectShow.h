#pragma once
// The small player of movies and sound behind the preview control: a player (the "graph") is made
// at construction and again for every file played, and released by every stop, so that after a
// stop there is none until the next play. The video shows in a window inside the owner control,
// and the end of the stream is told to the owner.
#include <memory>
#include <string>

#include "app/ui/MediaPlayer.h"

class CPreviewControl;

class CViewDirectShow {
 public:
  CViewDirectShow();
  virtual ~CViewDirectShow();
  CViewDirectShow(const CViewDirectShow&) = delete;
  CViewDirectShow& operator=(const CViewDirectShow&) = delete;

  bool CreateGraph();
  void ReleaseGraph();
  bool Stop();
  bool FitVideoWindow(const CPreviewControl& owner);
  // False, playing nothing, without a graph or when the file cannot be played.
  bool PlayVideo(const char* path, const CPreviewControl& owner);
  bool PlayAudio(const char* path);
  double GetCurrentPosition() const;
  bool SetCurrentPosition(double seconds);
  // Seconds; 0 without a graph or while the stream does not tell.
  double GetDuration() const;
  bool HasGraph() const { return m_player != nullptr; }
  bool HasShownFrame() const { return m_player && m_player->HasShownFrame(); }

  std::string m_strFile;  // the file being played
  CPreviewControl* m_pOwner = nullptr;  // hears of the end of the stream
  bool m_bReady = false;  // the last graph construction succeeded

 private:
  bool Render(const char* path);

  std::unique_ptr<ui::MediaPlayer> m_player;
};

#pragma once
// The control that shows one previewed file inside the preview window: a picture fitted on black,
// a movie in a video window with the position slider, a sound with the file's icon, and anything
// else as its file icon (an AVCHD stream as the program's stream picture). It owns the temporary
// file it shows: the file is deleted when the control is cleared, given another file, or goes.
#include <string>

#include "app/preview/ViewDirectShow.h"
#include "app/results/PreviewFileType.h"
#include "app/ui/Picture.h"
#include "app/ui/PaintControl.h"
#include "app/ui/TrackBar.h"

class CPreviewControl : public ui::PaintControl {
 public:
  using PlayStateCallback = void (*)(int stopped, void* user);

  static constexpr int kPositionTimer = 1;
  static constexpr int kPositionMilliseconds = 500;

  CPreviewControl();
  ~CPreviewControl() override;

  // Shows the file as kind asks, falling back to its icon; answers the kind shown.
  PreviewFileType LoadPreview(const char* path, const char* name, PreviewFileType kind);
  void StopPreview();
  void ClearPreview();
  void SeekTo(int seconds);
  // The end of the stream (the graph's event).
  void OnGraphNotify();

  bool LoadPicture(const char* path);
  bool LoadShellIcon(const char* name);
  bool PlayVideoFile(const char* path);
  bool PlayAudioFile(const char* path);
  void DrawActualSize(ui::Canvas& canvas);
  void DrawFitted(ui::Canvas& canvas);

  CViewDirectShow m_player;
  int m_nTimer = 0;
  ui::TrackBar* m_pSlider = nullptr;
  std::string m_strFile;
  PreviewFileType m_nKind = FT_NONE;
  bool m_bPlaying = false;
  bool m_bDragging = false;
  PlayStateCallback m_pfnNotify = nullptr;
  void* m_pUser = nullptr;
  ui::Picture m_pImage;

  static constexpr ui::COLORREF m_brGrey = 0x808080;
  static constexpr ui::COLORREF m_brBlack = 0x000000;

 protected:
  void OnPaint(ui::Canvas& canvas) override;
  void OnTimer(int id) override;
  void OnShowWindow(bool show) override;

 private:
  bool PlayFile(const char* path, bool video);
  void Notify(int stopped);
  void SetSliderPos(int seconds);
};

/*
 * Loads a file by kind, draws or plays it, and deletes it when it is done with. LoadPreview is the
 * way in: it clears the previous file, takes over the new path and settles m_nKind, which OnPaint
 * then uses to choose how to draw. Playback goes through PlayFile, which starts the position
 * timer, and ends in StopPreview, whether by request, by hiding or at the end of the stream.
 * m_bPlaying and m_nTimer record what StopPreview has to undo, and m_pSlider and m_pfnNotify may
 * be null.
 */
#include "app/preview/PreviewControl.h"

#include <filesystem>
#include <system_error>

#include "app/preview/FitPicture.h"
#include "app/preview/RAWImageHelper.h"
#include "app/ui/FileIcons.h"
#include "app/ui/PictureDecoder.h"

namespace {

// Pictures are decoded no larger than this: enough for a maximised preview window.
constexpr ui::Size kPictureBound{2048, 2048};

// Deleted, or already gone.
bool DeleteTemporaryFile(const std::string& path) {
  std::error_code error;
  std::filesystem::remove(path, error);
  return !error;
}

}  // namespace

CPreviewControl::CPreviewControl() = default;

// Stops and releases the player and deletes the file shown, telling and drawing nothing: the page
// and the window may be going too.
CPreviewControl::~CPreviewControl() {
  m_pfnNotify = nullptr;
  // The player lets go of the file before it is deleted.
  m_player.ReleaseGraph();
  if (!m_strFile.empty()) DeleteTemporaryFile(m_strFile);
}

PreviewFileType CPreviewControl::LoadPreview(const char* path, const char* name, PreviewFileType kind) {
  const std::string file = path ? path : "";
  const std::string shown = name ? name : "";
  // Drops the old picture first, so a failed load leaves a null image, which the drawing methods
  // skip, and not the last file's picture.
  m_pImage = {};
  // Paths are compared as they are: names that differ only in case are different files here.
  if (file != m_strFile) ClearPreview();
  // From here the control owns the file, even if loading fails below. Loading the same path again
  // skips ClearPreview, which would delete the very file about to be shown.
  m_strFile = file;
  m_nKind = kind;
  bool loaded = false;
  switch (kind) {
    case FT_NONE:
      Invalidate();
      return FT_NONE;
    case FT_ICON:
      loaded = LoadShellIcon(shown.c_str());
      break;
    case FT_IMAGE:
      loaded = LoadPicture(file.c_str());
      break;
    case FT_VIDEO:
    case FT_MP4:
    case FT_AVCHD:
      loaded = PlayVideoFile(file.c_str());
      break;
    case FT_AUDIO:
      loaded = PlayAudioFile(file.c_str()) && LoadShellIcon(shown.c_str());
      break;
    case FT_OTHER:
      // An unknown kind is tried as a picture first and as a movie second. The kind is changed to
      // what worked, because OnPaint draws nothing for FT_OTHER.
      if (LoadPicture(file.c_str())) {
        m_nKind = FT_IMAGE;
        loaded = true;
      } else if (PlayVideoFile(file.c_str())) {
        m_nKind = FT_VIDEO;
        loaded = true;
      }
      break;
  }
  if (!loaded && LoadShellIcon(shown.c_str())) m_nKind = FT_ICON;
  Invalidate();
  return m_nKind;
}

bool CPreviewControl::LoadPicture(const char* path) {
  // Three decoders are tried in turn, each only if the one before gave no picture.
  ui::DecodedPicture picture = ui::DecodePictureFile(path, ui::PictureDecoders::Graphics, kPictureBound);
  if (picture.picture.IsNull()) picture = LoadRawPreviewBitmap(path, kPictureBound);
  if (picture.picture.IsNull()) picture = LoadBitmapWithWic(path, kPictureBound);
  m_pImage = picture.picture;
  return !m_pImage.IsNull();
}

bool CPreviewControl::LoadShellIcon(const char* name) {
  // The extension alone decides here; the file itself is not opened. Other names get the system's
  // icon, and a negative index means there is none.
  if (GetFileTypeByExtension(name) == FT_AVCHD) {
    m_pImage = ui::Picture::FromProgramBitmap(kAvchdStreamBitmap);
    return true;
  }
  const int index = ui::GetFileIconIndex(name);
  if (index < 0) return false;
  m_pImage = ui::GetFileIcon(index, ui::kLargeIconSize);
  return true;
}

bool CPreviewControl::PlayVideoFile(const char* path) { return PlayFile(path, true); }

bool CPreviewControl::PlayAudioFile(const char* path) { return PlayFile(path, false); }

// A player that could not be made, or that cannot play the file, is not playing.
bool CPreviewControl::PlayFile(const char* path, bool video) {
  m_player.m_pOwner = this;
  if (!m_player.m_bReady) return false;
  // Each file gets a new graph, so the old one is released first. The playing flag and the timer
  // are set only after the player has accepted the file, so a refused file starts no timer.
  m_player.ReleaseGraph();
  if (!m_player.CreateGraph()) return false;
  if (!(video ? m_player.PlayVideo(path, *this) : m_player.PlayAudio(path))) return false;
  if (video) Invalidate();
  Notify(0);
  if (m_pSlider) m_pSlider->SetRange(0, int(m_player.GetDuration()), false);
  m_bPlaying = true;
  SetTimer(kPositionTimer, kPositionMilliseconds);
  m_nTimer = kPositionTimer;
  return true;
}

void CPreviewControl::OnPaint(ui::Canvas& canvas) {
  const ui::Size size = GetWindowSize();
  switch (m_nKind) {
    case FT_NONE:
      canvas.FillRect({0, 0, size.cx, size.cy}, m_brGrey);
      break;
    case FT_ICON:
    case FT_AUDIO:
      DrawActualSize(canvas);
      break;
    case FT_IMAGE:
      canvas.FillRect({0, 0, size.cx, size.cy}, m_brBlack);
      DrawFitted(canvas);
      break;
    case FT_VIDEO:
    case FT_MP4:
    case FT_AVCHD:
      // The movie is not painted on the canvas; a repaint only fits the video window to the
      // control.
      m_player.FitVideoWindow(*this);
      break;
    case FT_OTHER:
      break;
  }
}

void CPreviewControl::DrawActualSize(ui::Canvas& canvas) {
  if (m_pImage.IsNull()) return;
  const ui::Size box = GetWindowSize();
  const ui::Size own = m_pImage.GetSize();
  // Centres without scaling: a 48 pixel icon in a box 200 wide starts at 100 - 24 = 76. A picture
  // larger than the box gets a negative start and is cut on both sides.
  canvas.DrawPicture(m_pImage, ui::Point{box.cx / 2 - own.cx / 2, box.cy / 2 - own.cy / 2});
}

void CPreviewControl::DrawFitted(ui::Canvas& canvas) {
  if (m_pImage.IsNull()) return;
  canvas.DrawPicture(m_pImage, FitPicture(m_pImage.GetSize(), GetWindowSize()));
}

void CPreviewControl::StopPreview() {
  // Can be called when nothing plays, as ClearPreview does for a picture: the player and timer are
  // then left alone, but the listener is still told and the slider goes to 0.
  if (m_bPlaying) {
    m_player.Stop();
    m_bPlaying = false;
  }
  if (m_nTimer != 0) {
    KillTimer(m_nTimer);
    m_nTimer = 0;
  }
  Notify(1);
  SetSliderPos(0);
  Invalidate();
}

void CPreviewControl::ClearPreview() {
  if (m_strFile.empty()) return;
  // Playback must end before the delete below, so that the player is not still reading the file.
  StopPreview();
  m_pImage = {};
  Invalidate();
  // A file that cannot be deleted yet keeps its name, to be tried again at the next clear.
  if (DeleteTemporaryFile(m_strFile)) {
    m_strFile.clear();
    m_nKind = FT_NONE;
  }
}

void CPreviewControl::OnGraphNotify() {
  m_player.Stop();
  // With the flag already cleared, StopPreview does not stop the player a second time but still
  // ends the timer and tells the listener.
  m_bPlaying = false;
  StopPreview();
}

void CPreviewControl::OnTimer(int id) {
  // The timer is stopped and set again at each tick, so the next interval starts after this one's
  // work. While the user drags, the slider is not moved, or it would jump away from the pointer.
  if (id != m_nTimer) return;
  KillTimer(id);
  if (!m_bPlaying) SetSliderPos(0);
  else if (!m_bDragging) SetSliderPos(int(m_player.GetCurrentPosition()));
  SetTimer(kPositionTimer, kPositionMilliseconds);
}

void CPreviewControl::OnShowWindow(bool show) {
  // Hiding stops playback but keeps the file and its picture, so both are still there when the
  // control is shown again.
  if (!show) StopPreview();
}

void CPreviewControl::SeekTo(int seconds) {
  if (!m_bPlaying) {
    SetSliderPos(0);
    return;
  }
  m_player.SetCurrentPosition(seconds);
  // Reads the position back from the player, so the slider shows where playback really is and not
  // just what was asked for.
  SetSliderPos(int(m_player.GetCurrentPosition()));
}

void CPreviewControl::Notify(int stopped) {
  if (m_pfnNotify) m_pfnNotify(stopped, m_pUser);
}

void CPreviewControl::SetSliderPos(int seconds) {
  if (m_pSlider) m_pSlider->SetPos(seconds);
}

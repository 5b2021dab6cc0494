#pragma once
// A movie or sound played through the toolkit's media player on its GStreamer back end: the sound
// to the default output (there need be none), the pictures into a video window inside a control,
// each frame fitted on black. Everything runs on the GUI thread; the end of the stream is told
// from the message loop, after the player's own call has returned.
#include <functional>
#include <memory>
#include <string>

#include "app/ui/Dialog.h"

namespace ui {

class MediaPlayer {
 public:
  MediaPlayer();
  ~MediaPlayer();
  MediaPlayer(const MediaPlayer&) = delete;
  MediaPlayer& operator=(const MediaPlayer&) = delete;

  // Opens the file and waits (at most a few seconds) until the player has it ready or has failed:
  // false for a file that is missing or holds no movie or sound.
  bool Load(const std::string& path);
  // The video window: a child of the control's window at 0,0 with the control's size, shown and
  // raised; false when the control has no window.
  bool ShowVideoIn(const Control& owner);
  bool Run();
  bool Stop();
  // Seconds; the duration is 0 while the player does not know it, and the position is held within
  // [0, duration] when it does (positions of some streams run past their end).
  double GetDuration() const;
  double GetPosition() const;
  bool SetPosition(double seconds);
  void SetOnComplete(std::function<void()> handler);
  // Whether the video window has drawn a frame of the stream.
  bool HasShownFrame() const;

 private:
  struct Data;
  Data& Made();
  std::unique_ptr<Data> m_data;
  std::function<void()> m_onComplete;  // until the toolkit's player is made
};

}  // namespace ui

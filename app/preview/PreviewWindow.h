#pragma once
// The preview window of the result page (dialog template 1359): the preview control above a
// position slider for movies and sound. It is either a pane docked in the main window's client area
// or a separate tool window with caption and sizing frame, placed beside the main window. The page
// destroys and creates its window anew at every change of mode; the control keeps what it shows.
#include "app/preview/PreviewControl.h"
#include "app/ui/Dialog.h"
#include "app/ui/TrackBar.h"

class CPreviewWindow : public ui::Dialog {
 public:
  static constexpr int kPreviewControl = 1360;
  static constexpr int kSlider = 1353;
  // The separate window's frame, and the control's size when the window is made.
  static constexpr ui::Size kWindowSize{196, 191};
  static constexpr ui::Size kControlSize{196, 162};

  explicit CPreviewWindow(ui::Dialog* owner = nullptr);

  // Makes the window, hidden: a pane of host's client area, or a separate window above host.
  bool CreatePane(ui::Dialog& host);
  bool CreateSeparate(ui::Dialog& host);

  PreviewFileType ShowPreview(const char* path, const char* name, PreviewFileType kind);
  void PlaceBesideMainWindow();
  // Where the separate window's frame goes beside the main window's, within the screen's work area.
  static ui::Point BesideMainWindow(const ui::Rect& main, const ui::Rect& area);

  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  bool PreTranslateMessage(const ui::KeyMessage& message) override;
  void OnClose() override;
  void OnHScroll(int code, int position);
  void OnNMReleasedcaptureSlider();

  ui::TrackBar m_slider;
  CPreviewControl m_preview;
  PreviewFileType m_nKind = FT_NONE;
  int m_bFloating = 0;

 private:
  bool CreateIn(ui::Dialog& host, bool floating);
  // The slider along the bottom; the control above it, leaving the slider's room also while it is
  // hidden in the docked pane.
  void OnSize();
  bool ShowsSlider() const;

  ui::Dialog* m_pMainWindow = nullptr;
};

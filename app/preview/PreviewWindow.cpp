#include "app/preview/PreviewWindow.h"

#include <algorithm>

#include "app/templates/DialogTemplates.h"
#include "app/ui/WindowStyle.h"

namespace {

// The separate window: a tool window with caption, close box, sizing frame and maximise box.
constexpr unsigned kSeparateStyle =
    ui::WS_POPUP | ui::WS_CAPTION | ui::WS_SYSMENU | ui::WS_THICKFRAME | ui::WS_MAXIMIZEBOX |
    ui::WS_EX_TOOLWINDOW;

}  // namespace

CPreviewWindow::CPreviewWindow(ui::Dialog* owner) : ui::Dialog(kPreviewTemplate, owner) {}

bool CPreviewWindow::CreatePane(ui::Dialog& host) { return CreateIn(host, false); }

bool CPreviewWindow::CreateSeparate(ui::Dialog& host) { return CreateIn(host, true); }

// Made as a window of its own, owned by the page, then restyled for its place.
bool CPreviewWindow::CreateIn(ui::Dialog& host, bool floating) {
  m_pMainWindow = &host;
  m_bFloating = floating ? 1 : 0;
  if (!Create(GetParent())) return false;
  if (floating) ui::MakeOwnWindow(*this, kSeparateStyle, &host);
  else ui::MakeChildWindow(*this, host);
  return true;
}

void CPreviewWindow::DoDataExchange(ui::DataExchange& dx) {
  ui::DDX_Control(dx, kPreviewControl, m_preview);
  ui::DDX_Control(dx, kSlider, m_slider);
}

bool CPreviewWindow::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  ShowItem(kPreviewControl, true);
  ShowItem(kSlider, false);
  m_preview.m_pSlider = &m_slider;
  MoveItem(kPreviewControl, {0, 0, kControlSize.cx, kControlSize.cy});
  m_slider.SetScrollHandler([this](int code, int position) { OnHScroll(code, position); });
  m_slider.SetReleaseHandler([this] { OnNMReleasedcaptureSlider(); });
  ui::SetSizeHandler(*this, [this] { OnSize(); });
  return true;
}

PreviewFileType CPreviewWindow::ShowPreview(const char* path, const char* name, PreviewFileType kind) {
  if (m_bFloating && !IsWindowVisible()) {
    ShowWindow(true);
    PlaceBesideMainWindow();
  }
  m_nKind = m_preview.LoadPreview(path, name, kind);
  const ui::Rect client = GetClientRect();
  const int sliderHeight = GetItemRect(kSlider).Height();
  ShowItem(kSlider, ShowsSlider());
  const int bottom = ShowsSlider() || !m_bFloating ? client.bottom - sliderHeight : client.bottom;
  MoveItem(kPreviewControl, {client.left, client.top, client.right, bottom});
  RedrawWindow();
  return m_nKind;
}

bool CPreviewWindow::ShowsSlider() const { return IsPlayedKind(m_nKind); }

void CPreviewWindow::OnSize() {
  if (!HasItem(kSlider)) return;
  const ui::Rect client = GetClientRect();
  const int sliderHeight = GetItemRect(kSlider).Height();
  MoveItem(kSlider, {0, client.bottom - sliderHeight, client.right, client.bottom});
  const int bottom = ShowsSlider() || !m_bFloating ? client.bottom - sliderHeight : client.bottom;
  MoveItem(kPreviewControl, {0, 0, client.right, bottom});
  m_preview.Invalidate();
}

void CPreviewWindow::PlaceBesideMainWindow() {
  if (!m_pMainWindow) return;
  const ui::Point at = BesideMainWindow(m_pMainWindow->GetWindowRect(), ui::GetWorkArea(m_pMainWindow));
  ui::PlaceWindow(*this, {at.x, at.y, at.x + kWindowSize.cx, at.y + kWindowSize.cy});
}

// At the main window's right edge and top; where the work area ends before that, at its edge or
// 191 pixels left of the main window's right edge, and above the main window's top near the
// bottom; always inside the work area.
ui::Point CPreviewWindow::BesideMainWindow(const ui::Rect& main, const ui::Rect& area) {
  int x = main.right;
  if (x > area.right) x = area.right - kWindowSize.cx;
  else if (area.right - x < kWindowSize.cx) x = main.right - 191;
  int y = main.top;
  if (y < area.top) y = area.top;
  else if (area.bottom - y <= 190) y = main.top - 191;
  x = std::clamp(x, area.left, std::max(area.left, area.right - kWindowSize.cx));
  y = std::clamp(y, area.top, std::max(area.top, area.bottom - kWindowSize.cy));
  return {x, y};
}

// The docked pane is a part of the main window: its Enter and Escape do nothing.
bool CPreviewWindow::PreTranslateMessage(const ui::KeyMessage& message) {
  if (!m_bFloating && (message.key == ui::VK_RETURN || message.key == ui::VK_ESCAPE)) return true;
  return ui::Dialog::PreTranslateMessage(message);
}

void CPreviewWindow::OnClose() {
  ui::ShowNormal(*this);
  ui::Dialog::OnClose();
}

void CPreviewWindow::OnHScroll(int code, int position) {
  if (code == ui::TB_THUMBTRACK) {
    m_preview.m_bDragging = true;
    return;
  }
  m_preview.m_bDragging = false;
  m_preview.SeekTo(position);
}

void CPreviewWindow::OnNMReleasedcaptureSlider() {
  m_preview.m_bDragging = false;
  m_preview.SeekTo(m_slider.GetPos());
}

/*
 * Turns the entries of a dialog template into Qt widgets and moves texts and check marks in and
 * out of them. CreateControlWidget picks the widget by control kind, places it in pixels, then
 * sets its focus policy, enabled state, visibility and text. The text and check functions know
 * nothing of the template: they find the widget's class by qobject_cast, so they work on a widget
 * whenever they are called. Texts cross between UTF-8 with "\r\n" line breaks on the dialogs' side
 * and QString with "\n" on Qt's. No state is kept here between calls.
 */
#include "app/ui/ControlWidgets.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>

#include "app/ui/ListViewWidget.h"

namespace ui::detail {

namespace {

// SS_CENTER is tested first and so wins over SS_RIGHT; with neither, the text stands at the left.
// The top is asked for in each case because a QLabel left to itself centres its text vertically.
Qt::Alignment StaticAlignment(unsigned style) {
  if (style & SS_CENTER) return Qt::AlignHCenter | Qt::AlignTop;
  if (style & SS_RIGHT) return Qt::AlignRight | Qt::AlignTop;
  return Qt::AlignLeft | Qt::AlignTop;
}

QWidget* CreateStatic(const ControlTemplate& control, QWidget* client) {
  auto* label = new QLabel(client);
  // By default a QLabel guesses whether its text is rich text; as plain text, a caption holding
  // something like "<b>" is shown literally.
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(StaticAlignment(control.style));
  // Pictures are made here too, but just the text statics wrap their lines.
  label->setWordWrap(control.kind == ControlKind::Static);
  if (control.style & WS_EX_CLIENTEDGE) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  return label;
}

QWidget* CreateLine(QWidget* client) {
  auto* line = new QFrame(client);
  line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
  return line;
}

QWidget* CreatePushButton(const ControlTemplate& control, QWidget* client) {
  auto* button = new QPushButton(client);
  button->setDefault(control.kind == ControlKind::DefPushButton);
  return button;
}

// A read-only field shows the dialog's colour behind its text, as a label would.
void ShowReadOnly(QWidget* edit) {
  // Starting from the widget's present palette keeps its other colours; Base, which a field paints
  // behind its text, is the one role replaced.
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  edit->setPalette(palette);
}

// The multiline and single-line fields are separate Qt classes with differing calls for the frame,
// so the border and read-only styles are applied in each branch and the colour is shared after
// them.
QWidget* CreateEdit(const ControlTemplate& control, QWidget* client) {
  const bool readOnly = control.style & ES_READONLY;
  const bool border = control.style & WS_BORDER;
  QWidget* edit;
  if (control.style & ES_MULTILINE) {
    auto* text = new QPlainTextEdit(client);
    text->setReadOnly(readOnly);
    // Otherwise Tab would type a tab character into the text instead of moving on to the next
    // control.
    text->setTabChangesFocus(true);
    text->setLineWrapMode((control.style & ES_AUTOHSCROLL) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    if (!border) text->setFrameStyle(QFrame::NoFrame);
    edit = text;
  } else {
    auto* line = new QLineEdit(client);
    line->setReadOnly(readOnly);
    line->setFrame(border);
    edit = line;
  }
  if (readOnly) ShowReadOnly(edit);
  return edit;
}

QWidget* CreateProgressBar(QWidget* client) {
  auto* bar = new QProgressBar(client);
  // These hold until ProgressBar::SetRange and SetPos change them.
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setTextVisible(false);
  return bar;
}

// The label is empty until Animation::Open gives it a movie.
QWidget* CreateAnimation(const ControlTemplate& control, QWidget* client) {
  auto* label = new QLabel(client);
  label->setAlignment((control.style & ACS_CENTER) ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignTop));
  return label;
}

QWidget* CreateTrackBar(const ControlTemplate& control, QWidget* client) {
  auto* slider = new QSlider(Qt::Horizontal, client);
  slider->setTickPosition((control.style & TBS_NOTICKS) ? QSlider::NoTicks : QSlider::TicksBelow);
  return slider;
}

QWidget* CreateWidget(const ControlTemplate& control, QWidget* client) {
  switch (control.kind) {
    case ControlKind::Static:
    case ControlKind::Picture:
      return CreateStatic(control, client);
    case ControlKind::Line:
      return CreateLine(client);
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
      return CreatePushButton(control, client);
    case ControlKind::CheckBox:
      return new QCheckBox(client);
    case ControlKind::GroupBox:
      return new QGroupBox(client);
    case ControlKind::Edit:
      return CreateEdit(control, client);
    case ControlKind::ListView:
      return new ListViewWidget(control.style, client);
    case ControlKind::ProgressBar:
      return CreateProgressBar(client);
    case ControlKind::Animation:
      return CreateAnimation(control, client);
    case ControlKind::TrackBar:
      return CreateTrackBar(control, client);
  }
  // Reached by a kind without a case above; CreateControlWidget passes the null on to its caller.
  return nullptr;
}

// Buttons, check boxes and fields are Tab stops as a resource script makes them; list views and
// sliders when their style says so; texts and pictures never take the focus.
Qt::FocusPolicy FocusPolicy(const ControlTemplate& control) {
  switch (control.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
    case ControlKind::CheckBox:
    case ControlKind::Edit:
      return Qt::StrongFocus;
    case ControlKind::ListView:
    case ControlKind::TrackBar:
      // Without WS_TABSTOP a click still gives the control the focus, but
      // Dialog::FocusFirstControl passes over it, as it looks for the Tab bit.
      return (control.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus;
    default:
      return Qt::NoFocus;
  }
}

}  // namespace

// Passing the length keeps a text with an embedded null character whole.
QString ToQString(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

std::string FromQString(const QString& text) { return text.toUtf8().toStdString(); }

QWidget* CreateControlWidget(const ControlTemplate& control, QWidget* client) {
  QWidget* widget = CreateWidget(control, client);
  if (!widget) return nullptr;
  const Rect rect = DialogUnitsToPixels(control.x, control.y, control.cx, control.cy);
  widget->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
  widget->setFocusPolicy(FocusPolicy(control));
  widget->setEnabled(!(control.style & WS_DISABLED));
  // Set explicitly in both directions, because Qt leaves a child hidden when it is added to a
  // parent that is already on screen.
  widget->setVisible(!(control.style & WS_HIDDEN));
  // A null text must be kept from SetControlText, whose std::string parameter cannot be built from
  // a null pointer.
  if (control.text && *control.text) SetControlText(widget, control.text);
  // A group box lies behind the controls it frames, so that they take the clicks.
  if (control.kind == ControlKind::GroupBox) widget->lower();
  return widget;
}

// Answers false for a widget with no text to set, such as a slider, a progress bar or a line.
// QAbstractButton takes in push buttons and check boxes alike.
bool SetControlText(QWidget* widget, const std::string& text) {
  QString shown = ToQString(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(shown);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(shown);
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    group->setTitle(shown);
  } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    line->setText(shown);
  } else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
    edit->setPlainText(shown);
  } else {
    return false;
  }
  return true;
}

std::string GetControlText(const QWidget* widget) {
  QString text;
  if (auto* label = qobject_cast<const QLabel*>(widget)) {
    text = label->text();
  } else if (auto* button = qobject_cast<const QAbstractButton*>(widget)) {
    text = button->text();
  } else if (auto* group = qobject_cast<const QGroupBox*>(widget)) {
    text = group->title();
  } else if (auto* line = qobject_cast<const QLineEdit*>(widget)) {
    text = line->text();
  } else if (auto* edit = qobject_cast<const QPlainTextEdit*>(widget)) {
    text = edit->toPlainText();
  }
  // Undoes the replacement made in SetControlText: "a\r\nb" is held as "a\nb" and comes back as
  // "a\r\nb". A text set with a bare "\n" also comes back with "\r\n", and a widget of another
  // class gives an empty string.
  text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return FromQString(text);
}

bool SetControlChecked(QWidget* widget, bool checked) {
  auto* box = qobject_cast<QCheckBox*>(widget);
  // A push button is turned away as well, since the cast accepts QCheckBox and not its base class.
  if (!box) return false;
  box->setChecked(checked);
  return true;
}

bool IsControlChecked(const QWidget* widget) {
  auto* box = qobject_cast<const QCheckBox*>(widget);
  return box && box->isChecked();
}

}  // namespace ui::detail

#include "app/ui/MediaPlayer.h"

#include <QAudioOutput>
#include <QEventLoop>
#include <QMediaPlayer>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>

#include "app/ui/ControlWidgets.h"
#include "app/ui/HandlerGuard.h"
#include "app/ui/QtAccess.h"

namespace ui {

namespace {

// Missing and foreign files are refused within milliseconds; a movie is ready within a second.
constexpr int kLoadTimeoutMilliseconds = 5000;

// The FFmpeg back end crashes where there is no sound device; it is chosen before the first player.
void ChooseBackEnd() {
  static const bool chosen = [] {
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "gstreamer");
    return true;
  }();
  (void)chosen;
}

// Draws the last frame fitted on black: a plain widget, so that it can be grabbed like any other.
class VideoWindow : public QWidget {
 public:
  explicit VideoWindow(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

  void SetFrame(const QVideoFrame& frame) {
    m_frame = frame;
    m_bShown = m_bShown || frame.isValid();
    update();
  }
  bool HasShownFrame() const { return m_bShown; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_frame.isValid()) return;
    const QSize fitted = m_frame.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    QVideoFrame frame = m_frame;
    frame.paint(&painter, target, QVideoFrame::PaintOptions());
  }

 private:
  QVideoFrame m_frame;
  bool m_bShown = false;
};

}  // namespace

struct MediaPlayer::Data {
  QMediaPlayer player;
  QAudioOutput audio;
  QVideoSink sink;
  QPointer<VideoWindow> video;  // owned by the control's window, or deleted with the player
  std::function<void()> onComplete;
  bool completePosted = false;
};

MediaPlayer::MediaPlayer() = default;

// The sink tells of one more (empty) frame as it goes: nothing may hear it by then.
MediaPlayer::~MediaPlayer() {
  if (!m_data) return;
  QObject::disconnect(&m_data->sink, nullptr, nullptr, nullptr);
  QObject::disconnect(&m_data->player, nullptr, nullptr, nullptr);
  m_data->player.stop();
  delete m_data->video;
}

// The toolkit's player is made for the first file, so that a player that never plays costs nothing.
MediaPlayer::Data& MediaPlayer::Made() {
  if (m_data) return *m_data;
  ChooseBackEnd();
  m_data = std::make_unique<Data>();
  Data* data = m_data.get();
  data->player.setAudioOutput(&data->audio);
  data->player.setVideoSink(&data->sink);
  QObject::connect(&data->sink, &QVideoSink::videoFrameChanged, &data->sink, [data](const QVideoFrame& frame) {
    if (data->video) data->video->SetFrame(frame);
  });
  QObject::connect(&data->player, &QMediaPlayer::mediaStatusChanged, &data->player,
                   [data](QMediaPlayer::MediaStatus status) {
                     if (status != QMediaPlayer::EndOfMedia || data->completePosted) return;
                     data->completePosted = true;
                     // Told from the loop, by a copy of the handler: it may destroy this player.
                     QTimer::singleShot(0, &data->player, [data] {
                       data->completePosted = false;
                       const std::function<void()> handler = data->onComplete;
                       if (handler) detail::Guard(handler);
                     });
                   });
  data->onComplete = std::move(m_onComplete);
  return *data;
}

bool MediaPlayer::Load(const std::string& path) {
  QMediaPlayer& player = Made().player;
  player.setSource(QUrl::fromLocalFile(detail::ToQString(path)));
  const auto settled = [&player] {
    const QMediaPlayer::MediaStatus status = player.mediaStatus();
    return player.error() != QMediaPlayer::NoError ||
           (status != QMediaPlayer::LoadingMedia && status != QMediaPlayer::NoMedia);
  };
  if (!settled()) {
    QEventLoop wait;
    QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &wait, [&] {
      if (settled()) wait.quit();
    });
    QObject::connect(&player, &QMediaPlayer::errorOccurred, &wait, &QEventLoop::quit);
    QTimer::singleShot(kLoadTimeoutMilliseconds, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
  }
  const QMediaPlayer::MediaStatus status = player.mediaStatus();
  return player.error() == QMediaPlayer::NoError &&
         (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferingMedia ||
          status == QMediaPlayer::BufferedMedia);
}

bool MediaPlayer::ShowVideoIn(const Control& owner) {
  if (!m_data) return false;
  Dialog* dialog = owner.GetParent();
  QWidget* control = dialog ? ItemWidgetOf(*dialog, owner.GetDlgCtrlID()) : nullptr;
  if (!control) return false;
  VideoWindow* video = m_data->video;
  if (!video || video->parentWidget() != control) {
    delete video;
    video = new VideoWindow(control);
    m_data->video = video;
  }
  video->setGeometry(control->rect());
  video->show();
  video->raise();
  return true;
}

bool MediaPlayer::Run() {
  if (!m_data) return false;
  m_data->player.play();
  return m_data->player.error() == QMediaPlayer::NoError;
}

bool MediaPlayer::Stop() {
  if (m_data) m_data->player.stop();
  return true;
}

double MediaPlayer::GetDuration() const {
  return m_data ? double(std::max<qint64>(m_data->player.duration(), 0)) / 1000.0 : 0.0;
}

double MediaPlayer::GetPosition() const {
  if (!m_data) return 0.0;
  const double position = double(std::max<qint64>(m_data->player.position(), 0)) / 1000.0;
  const double duration = GetDuration();
  return duration > 0 ? std::min(position, duration) : position;
}

bool MediaPlayer::SetPosition(double seconds) {
  if (!m_data) return false;
  m_data->player.setPosition(qint64(std::max(seconds, 0.0) * 1000.0));
  m_data->player.play();
  return m_data->player.error() == QMediaPlayer::NoError;
}

void MediaPlayer::SetOnComplete(std::function<void()> handler) {
  if (m_data) m_data->onComplete = std::move(handler);
  else m_onComplete = std::move(handler);
}

bool MediaPlayer::HasShownFrame() const { return m_data && m_data->video && m_data->video->HasShownFrame(); }

}  // namespace ui

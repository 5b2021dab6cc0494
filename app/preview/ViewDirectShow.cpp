/*
 * Wraps one media player whose lifetime follows playback. Both play methods go through Render,
 * which loads the file but makes no player, so after a stop CreateGraph must be called before the
 * next play. Position and duration queries answer 0 without a player.
 */
#include "app/preview/ViewDirectShow.h"

#include "app/preview/PreviewControl.h"

CViewDirectShow::CViewDirectShow() { m_bReady = CreateGraph(); }

CViewDirectShow::~CViewDirectShow() { ReleaseGraph(); }

bool CViewDirectShow::CreateGraph() {
  m_player = std::make_unique<ui::MediaPlayer>();
  // The owner is taken when the player is made, so m_pOwner must be set before CreateGraph. The
  // player made by the constructor has no completion callback.
  if (m_pOwner) {
    CPreviewControl* owner = m_pOwner;
    m_player->SetOnComplete([owner] { owner->OnGraphNotify(); });
  }
  return true;
}

void CViewDirectShow::ReleaseGraph() { m_player.reset(); }

bool CViewDirectShow::Stop() {
  // If the player refuses to stop it is kept, and HasGraph stays true.
  if (m_bReady && m_player && !m_player->Stop()) return false;
  ReleaseGraph();
  return true;
}

bool CViewDirectShow::Render(const char* path) {
  m_strFile = path ? path : "";
  if (!m_player || m_strFile.empty() || !m_bReady) return false;
  if (m_player->Load(m_strFile)) return true;
  Stop();
  return false;
}

bool CViewDirectShow::PlayVideo(const char* path, const CPreviewControl& owner) {
  if (!Render(path)) return false;
  if (!m_player->ShowVideoIn(owner)) return false;
  return m_player->Run();
}

bool CViewDirectShow::PlayAudio(const char* path) {
  if (!Render(path)) return false;
  if (m_player->Run()) return true;
  Stop();
  return false;
}

// Without a player there is nothing to fit, which counts as success.
bool CViewDirectShow::FitVideoWindow(const CPreviewControl& owner) { return !m_player || m_player->ShowVideoIn(owner); }

double CViewDirectShow::GetCurrentPosition() const { return m_player ? m_player->GetPosition() : 0.0; }

bool CViewDirectShow::SetCurrentPosition(double seconds) { return !m_player || m_player->SetPosition(seconds); }

double CViewDirectShow::GetDuration() const { return m_player ? m_player->GetDuration() : 0.0; }

/*
 * Runs the toolkit's folder dialog in a nested modal loop and hands the result back as an ordinary
 * return value.
 */
#include "app/ui/FolderBrowser.h"

#include <QDir>
#include <QFileDialog>

#include "app/ui/ControlWidgets.h"
#include "app/ui/Dialog.h"
#include "app/ui/MessageLoop.h"
#include "app/ui/ModalLoop.h"
#include "app/ui/QtAccess.h"

namespace ui {

std::string BrowseForFolder(Dialog* owner, const std::string& title, const std::string& start) {
  if (IsQuitPosted()) return {};
  QWidget* ownerWindow = owner && owner->HasWindow() ? DialogWidgetOf(*owner)->window() : nullptr;
  QFileDialog browser(ownerWindow, detail::ToQString(title));
  browser.setFileMode(QFileDialog::Directory);
  browser.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  const QString folder = detail::ToQString(start);
  browser.setDirectory(!folder.isEmpty() && QDir(folder).exists() ? folder : QDir::rootPath());
  browser.setWindowModality(Qt::ApplicationModal);

  detail::ModalLoop loop;
  bool accepted = false;
  // Finished comes for both choosing and cancelling, and ending the loop is what lets Run return
  // below.
  QObject::connect(&browser, &QDialog::finished, [&](int result) {
    accepted = result == QDialog::Accepted;
    loop.End();
  });
  browser.show();
  loop.Run();
  const QStringList chosen = browser.selectedFiles();
  // The dialog can have a folder selected even when cancelled, so the selection counts only if
  // accepted. The flag also stays false if the loop ends without the dialog finishing.
  return accepted && !chosen.isEmpty() ? detail::FromQString(chosen.first()) : std::string();
}

}  // namespace ui

#pragma once
// The widget of each kind of template control, and the texts and check marks of control widgets.
#include <QString>
#include <QWidget>

#include "app/ui/DialogTemplate.h"

namespace ui::detail {

// A new control widget in client, placed by the template; null for a kind without one.
QWidget* CreateControlWidget(const ControlTemplate& control, QWidget* client);

// Texts in the dialogs' own form, lines broken by "\r\n".
bool SetControlText(QWidget* widget, const std::string& text);
std::string GetControlText(const QWidget* widget);
bool SetControlChecked(QWidget* widget, bool checked);
bool IsControlChecked(const QWidget* widget);

QString ToQString(const std::string& text);
std::string FromQString(const QString& text);

}  // namespace ui::detail

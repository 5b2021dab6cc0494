#pragma once
// The main dialog's frame as the wizard shows it (template 136: the buttons with their texts in bold,
// the banner, the step picture and the menu bar), with pages placed into its page rectangle (1100),
// so that a page is tested and seen as the user sees it. The frame's commands are recorded, not
// acted on.
#include <initializer_list>
#include <vector>

#include "app/base/BaseDialog.h"

class WizardFrame : public CBaseDialog {
 public:
  // The pages are created when the frame is, as its children in the page rectangle, all hidden.
  explicit WizardFrame(std::initializer_list<ui::Dialog*> pages);

  // Focus on Next.
  bool OnInitDialog() override;
  bool OnCommand(int id) override;

  // Shows the page alone, with the step's picture.
  void ShowPage(ui::Dialog& page, int step);

  std::vector<int> m_commands;  // in the order they came

 private:
  std::vector<ui::Dialog*> m_pages;
};

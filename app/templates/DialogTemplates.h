#pragma once
// The wizard's dialog templates, one table each, found by template id.
#include "app/ui/DialogTemplate.h"

enum DialogTemplateId : unsigned {
  IDD_ABOUTBOX = 100,
  IDD_PAGE1 = 128,  // welcome
  IDD_PAGE2 = 129,  // drive selection
  IDD_PAGE3 = 130,  // confirmation
  IDD_PAGE4 = 131,  // progress
  IDD_PAGE5 = 132,  // result list
  IDD_PAGE6 = 133,  // destination
  IDD_PAGE7 = 134,  // finish
  IDD_MAIN = 136,
  IDD_ATTENTION = 138,
  IDD_RESTORE_PROGRESS = 139,
  IDD_PREVIEW = 1359,
};

// The template of id; null for an id that has none.
const ui::DialogTemplate* FindDialogTemplate(unsigned id);

extern const ui::DialogTemplate kAboutTemplate;
extern const ui::DialogTemplate kPage1Template;
extern const ui::DialogTemplate kPage2Template;
extern const ui::DialogTemplate kPage3Template;
extern const ui::DialogTemplate kPage4Template;
extern const ui::DialogTemplate kPage5Template;
extern const ui::DialogTemplate kPage6Template;
extern const ui::DialogTemplate kPage7Template;
extern const ui::DialogTemplate kMainTemplate;
extern const ui::DialogTemplate kAttentionTemplate;
extern const ui::DialogTemplate kRestoreProgressTemplate;
extern const ui::DialogTemplate kPreviewTemplate;

/*
 * Looks a template up by a linear walk over a fixed table of pointers to the constants the
 * template files define.
 */
#include "app/templates/DialogTemplates.h"

const ui::DialogTemplate* FindDialogTemplate(unsigned id) {
  // A new template must be added here as well; declaring it in the header does not make it
  // findable.
  static const ui::DialogTemplate* const kTemplates[] = {
      &kAboutTemplate, &kPage1Template, &kPage2Template, &kPage3Template, &kPage4Template,
      &kPage5Template, &kPage6Template, &kPage7Template, &kMainTemplate, &kAttentionTemplate,
      &kRestoreProgressTemplate, &kPreviewTemplate,
  };
  for (const ui::DialogTemplate* dialogTemplate : kTemplates) {
    if (dialogTemplate->id == id) return dialogTemplate;
  }
  return nullptr;
}

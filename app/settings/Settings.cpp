#include "app/settings/Settings.h"

#include "app/settings/DefaultFolders.h"
#include "app/settings/Registry.h"

namespace {

constexpr char kDefaultSaveFolder[] = "PELK";

// Each read starts from 0, so that a value that is missing never counts as the one read before it.
struct Dword {
  bool present = false;
  uint32_t value = 0;
};

Dword readDword(const char* name) {
  Dword read;
  read.present = ReadRegistryDword(kSettingsKey, name, &read.value);
  if (!read.present) read.value = 0;
  return read;
}

// value 1 sets the member; a missing value is written back as its default.
bool readFlag(const char* name, uint32_t missingDefault) {
  const Dword read = readDword(name);
  if (!read.present) {
    WriteRegistryDword(kSettingsKey, name, missingDefault);
    return missingDefault == 1;
  }
  return read.value == 1;
}

// A text read and not empty replaces the member; otherwise the member is written back.
void readText(const char* name, std::string& member) {
  char text[kRegistryStringSize] = {};
  if (ReadRegistryString(name, text) && text[0] != '\0')
    member = text;
  else
    WriteRegistryString(name, member.c_str());
}

}  // namespace

void LoadSettings(VeskaroSettings& settings) {
  settings.m_strSavePath = GetMyDocumentsPath();
  settings.m_strSaveFolder = kDefaultSaveFolder;
  settings.m_bOperatorMode = readFlag("Operator Mode", 0);
  settings.m_bMenuDisplay = readFlag("Menu Display Mode", 1);
  settings.m_bFloatingPreview = readFlag("Menu Prev Mode", 0);
  settings.m_bListMode = readFlag("Menu List Mode", 0);
  settings.m_bDispFolder = readFlag("Disp Folder", 1);
  readText("Save Path", settings.m_strSavePath);
  readText("Save Folder", settings.m_strSaveFolder);
  settings.m_strTmpPath = GetTempFolderPath();
  readText("Tmp Path", settings.m_strTmpPath);
  settings.m_bHddMode = readDword("HDD Mode").value == 1;
  settings.m_bTimeMode = readDword("Time Mode").value == 1;
  if (!settings.m_bMenuDisplay) {
    settings.m_bFloatingPreview = true;
    settings.m_bListMode = true;
  }
}

void SaveSettings(VeskaroSettings& settings, const ClosingState& closing) {
  WriteRegistryString("Save Path", settings.m_strSavePath.c_str());
  WriteRegistryString("Save Folder", settings.m_strSaveFolder.c_str());
  WriteRegistryDword(kSettingsKey, "Menu Prev Mode", closing.previewMenuChecked ? 1 : 0);
  WriteRegistryDword(kSettingsKey, "Menu List Mode", closing.listMenuChecked ? 1 : 0);
  settings.m_bDispFolder = closing.openFolderTicked;
  WriteRegistryDword(kSettingsKey, "Disp Folder", settings.m_bDispFolder ? 1 : 0);
}

#pragma once
// The names the files of one save get in its numbered folder. A shown name is kept where it can be:
// an empty, overlong or reserved one, and one that could reach out of the folder (".", "..", a path
// separator or a control byte, as names from a damaged card may hold), gets a numbered name
// "%08d" with its extension instead; a name already taken gets the next free numbered one; and
// multi-picture files go into folders MPO/100, MPO/101, ... of 3,901 files each, named TQV00100.MPO
// to TQV04000.MPO. One counter serves every numbered name of a save.
#include <string>

class SaveNaming {
 public:
  // target: the numbered folder; avchd: the save rebuilds AVCHD folders, so "PRIVATE" is reserved.
  SaveNaming(std::string target, bool avchd);

  // The path of the next file, shown under name; a multi-picture file's folder is made here.
  std::string PathFor(const std::string& name);
  int MpoCount() const { return m_nMpoCount; }

 private:
  std::string NumberedPath(const std::string& extension);
  std::string MpoPath();

  std::string m_strTarget;
  bool m_bAvchd;
  int m_nCounter = 1;
  int m_nMpoCount = 0;
  std::string m_strMpoFolder;
};

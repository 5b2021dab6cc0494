#pragma once
// The help file, "Halvomend.chm" beside the program, shown by the help viewer as the invoking user
// and not waited for. Every caller ignores whether it could be shown.
#include <string>

// The topic on the folders of AVCHD movies and multi-picture files, the finish page's help.
inline constexpr unsigned kHelpContextSpecialFolders = 1000;

std::string GetHelpFilePath();

// At the help file's default topic.
void OpenHelp();

// At the topic of a context number.
void OpenHelpContext(unsigned context);

// Starting the program anew, for a change of language.
#pragma once

#include <string>

/// The command line that starts the program at strPath without arguments:
/// the path in double quotes, so that a path with blanks is taken whole.
std::wstring BuildRestartCommandLine(const std::wstring& strPath);

/// Starts the program at pszPath without arguments, with the path as the
/// application name as well, so that Windows never searches for another
/// program along a path with blanks. The path is UTF-16: a folder named
/// with letters outside the ANSI code page is reached all the same. True
/// when the process was created.
bool StartProgram(const wchar_t* pszPath);

/// Starts the running program's own executable anew, found by its UTF-16
/// path; true when it started.
bool RestartProgram();

// Splitting a narrow path in the system's ANSI code page into drive,
// directory, base name and extension. Double-byte characters are taken
// whole, so a trail byte never counts as a separator, a dot or a colon.
// Callers apply their own length limits to the parts.
#pragma once

#include <string>

/// The four parts of a path; put together in order they give the path back.
struct SPathParts {
    std::string strDrive;      ///< an ASCII letter and ':', or empty
    std::string strDirectory;  ///< up to and with the last '\' or '/', or empty
    std::string strBase;       ///< the file name up to its last dot
    std::string strExtension;  ///< from the file name's last dot on, or empty
};

/// Splits the path. Only an ASCII letter followed by ':' at the start is a
/// drive; a ':' anywhere else belongs to the part it stands in.
SPathParts SplitPath(const char* pszPath);

/// True when the last character of the text is '\' or '/'.
bool EndsInSeparator(const std::string& strText);

/*
 * Quotes the path whole, e.g. C:\a b\k.exe becomes "C:\a b\k.exe".
 */
#include "app/Restart.h"

std::wstring BuildRestartCommandLine(const std::wstring& strPath) { return L"\"" + strPath + L"\""; }

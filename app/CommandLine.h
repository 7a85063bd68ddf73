// The program's command line, read without the shell: splitting it into
// arguments (CommandLineToArgvW) needs shell32, which a start without
// arguments, the usual one, never loads.
#pragma once

#include <string>

/// Whether the command line, as GetCommandLineW gives it, holds anything
/// after the program's own name. That name ends at the first blank or tab
/// outside double quotes, as CommandLineToArgvW reads it; only blanks and
/// tabs may follow it in a command line without arguments.
bool CommandLineHasArguments(const std::wstring& strCommandLine);

// A stand-in for the program in the restart tests: it notes the command line
// it was started with, in UTF-8, in a file beside itself, named after its own
// path with ".ran" appended, and ends. Both through the UTF-16 functions, so
// that it also runs from a folder named outside the ANSI code page.
#include <windows.h>

#include <cwchar>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    wchar_t szPath[MAX_PATH + 8] = {};
    const DWORD cch = GetModuleFileNameW(nullptr, szPath, MAX_PATH);
    if (cch == 0 || cch >= MAX_PATH) return 1;
    std::wcscat(szPath, L".ran");
    HANDLE hFile =
        CreateFileW(szPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) return 2;
    char szNote[4 * MAX_PATH] = {};
    const int cbNote =
        WideCharToMultiByte(CP_UTF8, 0, GetCommandLineW(), -1, szNote, sizeof(szNote), nullptr, nullptr);
    DWORD cbWritten = 0;
    if (cbNote > 1) WriteFile(hFile, szNote, static_cast<DWORD>(cbNote - 1), &cbWritten, nullptr);
    CloseHandle(hFile);
    return 0;
}

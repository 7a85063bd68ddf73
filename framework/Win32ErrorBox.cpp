#include <exception>
#include <new>
#include <string>

#include "base/Errors.h"
#include "framework/ErrorBox.h"

const char* FrameworkErrorText(EFrameworkError eError) {
    switch (eError) {
        case EFrameworkError::InvalidArgument:
            return "Encountered an improper argument.";
        case EFrameworkError::OutOfMemory:
            return "Out of memory.";
        case EFrameworkError::Unknown:
            break;
    }
    return "An unknown error has occurred.";
}

namespace {

/// ANSI text in UTF-16, through the ANSI code page it is written in.
std::wstring Widen(const std::string& strText) {
    std::wstring strWide;
    const int cchText = static_cast<int>(strText.size());
    const int cch = cchText > 0 ? MultiByteToWideChar(CP_ACP, 0, strText.data(), cchText, nullptr, 0) : 0;
    if (cch <= 0) return strWide;
    strWide.assign(static_cast<size_t>(cch), L'\0');
    MultiByteToWideChar(CP_ACP, 0, strText.data(), cchText, &strWide[0], cch);
    return strWide;
}

}  // namespace

void ShowFrameworkError(HWND hOwner, EFrameworkError eError, const std::string& strCaption) {
    // The wide-character box, as every other box of the program.
    const std::wstring strWideCaption = Widen(strCaption);
    const std::wstring strText = Widen(FrameworkErrorText(eError));
    MessageBoxW(hOwner, strText.c_str(), strWideCaption.empty() ? nullptr : strWideCaption.c_str(),
                MB_OK | MB_ICONEXCLAMATION);
}

void ReportCurrentException(HWND hOwner, const std::string& strCaption) noexcept {
    EFrameworkError eError = EFrameworkError::Unknown;
    try {
        throw;
    } catch (const CInvalidArgException&) {
        eError = EFrameworkError::InvalidArgument;
    } catch (const std::bad_alloc&) {
        eError = EFrameworkError::OutOfMemory;
    } catch (...) {
    }
    try {
        ShowFrameworkError(hOwner, eError, strCaption);
    } catch (...) {
        // The box itself failed for lack of memory: nothing more can be said.
    }
}

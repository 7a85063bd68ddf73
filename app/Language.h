// The user-interface language of the running program.
#pragma once

#include <cstdint>

/// Windows language identifiers of the two languages of the tool.
constexpr uint32_t kLanguageGerman = 1031;   // 0x0407
constexpr uint32_t kLanguageEnglish = 1033;  // 0x0409

/// The current language; 0 at start-up. Any value but kLanguageGerman counts
/// as English. Written only through SetLanguageID, which the language dialog
/// (CSelectDlg) calls: with the stored value when it opens, with the user's
/// choice on its OK. Read by RunMainDialog (which template), the language
/// dialog in change mode (which button is checked) and the main dialog (which
/// About command its system menu carries, and whether a language command
/// changed the language).
extern uint32_t g_nLanguageID;

/// Sets g_nLanguageID: the one place that writes it.
void SetLanguageID(uint32_t nLanguageID);

/// Whether a language identifier means German; everything else is English.
inline bool IsGerman(uint32_t nLanguageID) { return nLanguageID == kLanguageGerman; }

/*
 * Holds the program's current language identifier, set through SetLanguageID.
 */
#include "app/Language.h"

uint32_t g_nLanguageID = 0;

void SetLanguageID(uint32_t nLanguageID) { g_nLanguageID = nLanguageID; }

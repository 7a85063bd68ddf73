// The wait cursor while a piece of work runs: set on the screen cursor when
// the holder is made, and the arrow again when it goes. Nothing holds the
// shape against later mouse movement.
#pragma once

#include <windows.h>

class CWaitCursor {
public:
    CWaitCursor() { Wait(); }
    ~CWaitCursor() { Arrow(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

    /// The wait cursor, again after a message box in the middle of the work.
    static void Wait() { ::SetCursor(::LoadCursor(nullptr, IDC_WAIT)); }
    /// The arrow, before a message box in the middle of the work.
    static void Arrow() { ::SetCursor(::LoadCursor(nullptr, IDC_ARROW)); }
};

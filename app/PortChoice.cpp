/*
 * Turns a combo's text back into a choice by comparing it first with the fixed entries, then with
 * each offered adapter port's display name.
 */
#include "app/PortChoice.h"

SPortChoice ChoiceFromText(const std::u16string& strText, const SPortEntryTexts& entries,
                           const CPortList<SVirtualCommList>& adapterPorts) {
    SPortChoice choice;
    if (strText == entries.strUnknownPort) return choice;
    if (strText == entries.strDefault) {
        choice.nKind = SPortChoice::kDefault;
        return choice;
    }
    for (int i = 0; i < adapterPorts.GetCount(); ++i) {
        const SVirtualCommList& port = adapterPorts.ElementAt(i);
        if (IsOfferedPort(port) && PortDisplayName(port) == strText) {
            choice.nKind = SPortChoice::kAdapter;
            choice.strDeviceName = port.strDeviceName;
            choice.wstrDeviceName = port.wstrDeviceName;
            return choice;
        }
    }
    // Any text that matches nothing, such as the missing-port entry, stays kKeep.
    return choice;
}

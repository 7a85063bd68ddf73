#include "app/PortChoice.h"

#include "strings/AnsiText.h"

SPortChoice ChoiceFromText(const std::string& strText, const SPortEntryTexts& entries,
                           const CPortList<SVirtualCommList>& adapterPorts) {
    SPortChoice choice;
    if (TextEquals(strText, entries.strUnknownPort)) return choice;
    if (TextEquals(strText, entries.strDefault)) {
        choice.nKind = SPortChoice::kDefault;
        return choice;
    }
    for (int i = 0; i < adapterPorts.GetCount(); ++i) {
        const SVirtualCommList& port = adapterPorts.ElementAt(i);
        if (TextEquals(port.strFriendlyName, strText)) {
            choice.nKind = SPortChoice::kAdapter;
            choice.strDeviceName = port.strDeviceName;
            return choice;
        }
    }
    return choice;
}

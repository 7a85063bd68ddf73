/*
 * Picks the name a port combo shows and finds the offered adapter port for an NT device name:
 * FindOfferedPort scans in list order and keeps only records that IsOfferedPort accepts and whose
 * device name TextEquals the one asked for.
 */
#include "inventory/PortLists.h"

#include "strings/AnsiText.h"

std::u16string PortDisplayName(const SVirtualCommList& port) {
    if (!port.wstrFriendlyName.empty()) return port.wstrFriendlyName;
    // A port name is read through the ANSI code page, which converts it back.
    std::u16string strName;
    if (AnsiCodePage().NarrowToWide(port.strPortName, strName)) return strName;
    // When the ANSI conversion fails, each byte becomes the code unit of equal value, so "COM5"
    // still shows as "COM5".
    for (unsigned char ch : port.strPortName) strName += static_cast<char16_t>(ch);
    return strName;
}

bool IsOfferedPort(const SVirtualCommList& port) { return !port.strPortName.empty() && port.bFound; }

const SVirtualCommList* FindOfferedPort(const CPortList<SVirtualCommList>& adapterPorts,
                                        const std::string& strDeviceName) {
    for (int i = 0; i < adapterPorts.GetCount(); ++i) {
        const SVirtualCommList& port = adapterPorts.ElementAt(i);
        if (IsOfferedPort(port) && TextEquals(port.strDeviceName, strDeviceName)) return &port;
    }
    return nullptr;
}

// The one rule that turns a port combo's text back into a choice, for OK and
// for the device refresh.
#include <gtest/gtest.h>

#include <string>

#include "app/PortChoice.h"

namespace {

/// Narrow text of the test in UTF-16.
std::u16string U16(const char* psz) {
    std::u16string str;
    for (; *psz != '\0'; ++psz) str += static_cast<char16_t>(static_cast<unsigned char>(*psz));
    return str;
}

std::string Narrow(const std::u16string& str) {
    std::string strNarrow;
    for (char16_t ch : str) strNarrow += ch < 0x80 ? static_cast<char>(ch) : '?';
    return strNarrow;
}

CPortList<SVirtualCommList> AdapterPorts() {
    // Display names as the adapter's driver gives them; two ports share one,
    // and one is named like an entry of the dialog. Two Polish names differ
    // only in letters that a German code page lacks, so that their ANSI forms
    // are the same; one port has an empty friendly name and shows its port
    // name; the last one is not offered (no port name).
    const struct {
        std::u16string strFriendly;
        const char* pszPort;
        const char* pszDevice;
    } ports[] = {
        {u"USB Serial Port (COM5)", "COM5", "\\Device\\VCP0"},
        {u"USB Serial Port (COM6)", "COM6", "\\Device\\VCP1"},
        {u"USB Serial Port (COM6)", "COM6", "\\Device\\VCP2"},
        {u"Unknown port", "COM7", "\\Device\\VCP3"},
        {u"- Default -", "COM8", "\\Device\\VCP4"},
        {u"Port szeregowy \u0141\u0105cze (COM9)", "COM9", "\\Device\\VCP5"},
        {u"Port szeregowy \u0141\u0119cze (COM10)", "COM10", "\\Device\\VCP6"},
        {u"", "COM11", "\\Device\\VCP7"},
        {u"Half entered", "", "\\Device\\VCP8"},
    };
    CPortList<SVirtualCommList> list;
    for (const auto& port : ports) {
        SVirtualCommList& record = list.Append();
        record.wstrFriendlyName = port.strFriendly;
        record.strFriendlyName = Narrow(port.strFriendly);
        record.strDeviceName = port.pszDevice;
        record.wstrDeviceName = U16(port.pszDevice);
        record.strPortName = port.pszPort;
        record.bFound = true;
    }
    return list;
}

TEST(PortChoice, EachTextStandsForItsChoiceByTheFirstRuleThatMatches) {
    const SPortEntryTexts entries = {u"- Default -", u"Unknown port"};
    const CPortList<SVirtualCommList> adapterPorts = AdapterPorts();
    struct SCase {
        std::u16string strText;
        SPortChoice::EKind nKind;
        const char* pszDevice;
    };
    const SCase cases[] = {
        {u"USB Serial Port (COM5)", SPortChoice::kAdapter, "\\Device\\VCP0"},
        {u"USB Serial Port (COM6)", SPortChoice::kAdapter, "\\Device\\VCP1"},  // the lower position
        {u"- Default -", SPortChoice::kDefault, ""},                           // before the adapter so named
        {u"Unknown port", SPortChoice::kKeep, ""},                             // likewise
        {u"Port not available", SPortChoice::kKeep, ""},
        {u"", SPortChoice::kKeep, ""},
        {u"usb serial port (com5)", SPortChoice::kKeep, ""},  // letter case counts
        {u"USB Serial Port", SPortChoice::kKeep, ""},         // a beginning is not the name
        {u"USB Serial Port (COM5) ", SPortChoice::kKeep, ""},
        // Names compare in UTF-16: the two that the ANSI code page cannot
        // tell apart stay apart.
        {u"Port szeregowy \u0141\u0105cze (COM9)", SPortChoice::kAdapter, "\\Device\\VCP5"},
        {u"Port szeregowy \u0141\u0119cze (COM10)", SPortChoice::kAdapter, "\\Device\\VCP6"},
        {u"Port szeregowy ??cze (COM9)", SPortChoice::kKeep, ""},
        // A port without a friendly name shows, and is chosen by, its port name.
        {u"COM11", SPortChoice::kAdapter, "\\Device\\VCP7"},
        // A port that the lists do not offer is never chosen.
        {u"Half entered", SPortChoice::kKeep, ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE("\"" + Narrow(c.strText) + "\"");
        const SPortChoice choice = ChoiceFromText(c.strText, entries, adapterPorts);
        EXPECT_EQ(c.nKind, choice.nKind);
        EXPECT_EQ(c.pszDevice, choice.strDeviceName);
        EXPECT_EQ(U16(c.pszDevice), choice.wstrDeviceName);
    }
}

TEST(PortChoice, WithoutAdapterPortsOnlyTheDefaultEntryIsAChoice) {
    const SPortEntryTexts entries = {u"- Standard -", u"Unbekannte Schnittstelle"};
    const CPortList<SVirtualCommList> none;
    EXPECT_EQ(SPortChoice::kDefault, ChoiceFromText(u"- Standard -", entries, none).nKind);
    EXPECT_EQ(SPortChoice::kKeep, ChoiceFromText(u"USB Serial Port (COM5)", entries, none).nKind);
    EXPECT_EQ(SPortChoice::kKeep, ChoiceFromText(u"- Default -", entries, none).nKind);
}

}  // namespace

// The one rule that turns a port combo's text back into a choice, for OK and
// for the device refresh.
#include <gtest/gtest.h>

#include <string>

#include "app/PortChoice.h"

namespace {

CPortList<SVirtualCommList> AdapterPorts() {
    // Display names as the adapter's driver gives them; two ports share one,
    // and one is named like an entry of the dialog.
    const struct {
        const char* pszFriendly;
        const char* pszDevice;
    } ports[] = {
        {"USB Serial Port (COM5)", "\\Device\\VCP0"},
        {"USB Serial Port (COM6)", "\\Device\\VCP1"},
        {"USB Serial Port (COM6)", "\\Device\\VCP2"},
        {"Unknown port", "\\Device\\VCP3"},
        {"- Default -", "\\Device\\VCP4"},
    };
    CPortList<SVirtualCommList> list;
    for (const auto& port : ports) {
        SVirtualCommList& record = list.Append();
        record.strFriendlyName = port.pszFriendly;
        record.strDeviceName = port.pszDevice;
        record.strPortName = "COM";
    }
    return list;
}

TEST(PortChoice, EachTextStandsForItsChoiceByTheFirstRuleThatMatches) {
    const SPortEntryTexts entries = {"- Default -", "Unknown port"};
    const CPortList<SVirtualCommList> adapterPorts = AdapterPorts();
    struct SCase {
        const char* pszText;
        SPortChoice::EKind nKind;
        const char* pszDevice;
    };
    const SCase cases[] = {
        {"USB Serial Port (COM5)", SPortChoice::kAdapter, "\\Device\\VCP0"},
        {"USB Serial Port (COM6)", SPortChoice::kAdapter, "\\Device\\VCP1"},  // the lower position
        {"- Default -", SPortChoice::kDefault, ""},                           // before the adapter so named
        {"Unknown port", SPortChoice::kKeep, ""},                             // likewise
        {"Port not available", SPortChoice::kKeep, ""},
        {"", SPortChoice::kKeep, ""},
        {"usb serial port (com5)", SPortChoice::kKeep, ""},  // letter case counts
        {"USB Serial Port", SPortChoice::kKeep, ""},         // a beginning is not the name
        {"USB Serial Port (COM5) ", SPortChoice::kKeep, ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.pszText + "\"");
        const SPortChoice choice = ChoiceFromText(c.pszText, entries, adapterPorts);
        EXPECT_EQ(c.nKind, choice.nKind);
        EXPECT_EQ(c.pszDevice, choice.strDeviceName);
    }
}

TEST(PortChoice, WithoutAdapterPortsOnlyTheDefaultEntryIsAChoice) {
    const SPortEntryTexts entries = {"- Standard -", "Unbekannte Schnittstelle"};
    const CPortList<SVirtualCommList> none;
    EXPECT_EQ(SPortChoice::kDefault, ChoiceFromText("- Standard -", entries, none).nKind);
    EXPECT_EQ(SPortChoice::kKeep, ChoiceFromText("USB Serial Port (COM5)", entries, none).nKind);
    EXPECT_EQ(SPortChoice::kKeep, ChoiceFromText("- Default -", entries, none).nKind);
}

}  // namespace

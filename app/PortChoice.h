// What a port combo's text stands for. The combos are filled, selected and
// read by text (their entries carry no data), so OK and the device refresh
// both turn the text that a combo shows back into a choice, by this one rule.
#pragma once

#include <string>

#include "inventory/PortLists.h"

/// The texts of the two entries that name no adapter port, as the dialog's
/// template spells them, in UTF-16.
struct SPortEntryTexts {
    std::u16string strDefault;      ///< the default entry
    std::u16string strUnknownPort;  ///< the unrecognised-port entry
};

/// A port combo's choice.
struct SPortChoice {
    enum EKind {
        kKeep,     ///< no port of its own: the port keeps the device name it has
        kDefault,  ///< the default entry: the port's default device name
        kAdapter,  ///< an adapter port: strDeviceName
    };
    EKind nKind = kKeep;
    std::string strDeviceName;      ///< the adapter port's NT device name; empty for the other kinds
    std::u16string wstrDeviceName;  ///< the same in UTF-16, as the serial-port map holds it
};

/// The choice that a combo's text stands for, the first rule that matches
/// deciding: the unrecognised-port entry keeps the port's device name; the
/// default entry is the default; otherwise the first adapter port that the
/// lists offer, from position 0, whose display name (PortDisplayName) equals
/// the text. A text that names none (the missing-port entry, an empty text)
/// keeps the port's device name. Texts are compared in UTF-16, unit by unit,
/// so that names the ANSI code page cannot tell apart stay apart.
SPortChoice ChoiceFromText(const std::u16string& strText, const SPortEntryTexts& entries,
                           const CPortList<SVirtualCommList>& adapterPorts);

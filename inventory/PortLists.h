// The serial port inventory: the ports that the system's serial-port map
// names, and the ports of the adapter among them. Both lists exist once per
// process and are filled by EnumerateCommPorts at start; when the adapter is
// plugged in or out, RebuildCommPorts puts a new inventory in their place.
#pragma once

#include <climits>
#include <new>
#include <string>
#include <vector>

#include "base/Errors.h"

/// One port as the serial-port map names it.
struct SSerialCommList {
    std::string strDeviceName;      ///< NT device name, the value's name, e.g. "\Device\Serial0"
    std::string strPortName;        ///< DOS name, the value's data, e.g. "COM1"
    std::u16string wstrDeviceName;  ///< the same device name in UTF-16, as the registry holds it;
                                    ///< empty when it could not be read so
};

/// One port of the adapter.
struct SVirtualCommList {
    std::string strDeviceKey;         ///< where the port was found: device key name or fixed path text
    std::string strPortName;          ///< DOS name, as the device's own registry entries give it
    std::string strDeviceName;        ///< NT device name of the matching serial port; empty until matched
    std::string strFriendlyName;      ///< display name, shown in the port combos
    bool bFound = false;              ///< true once a serial port with the same port name was found
    std::string strInstance;          ///< the device's instance key that was read, e.g. "0000"
    std::u16string wstrFriendlyName;  ///< the display name in UTF-16, as the registry holds it
    std::u16string wstrDeviceName;    ///< strDeviceName in UTF-16, as the serial-port map holds it
};

/// What a port combo shows for the adapter port: its friendly name, as the
/// registry spells it, or, when that is empty, its port name, e.g. "COM5".
std::u16string PortDisplayName(const SVirtualCommList& port);

/// Whether the lists offer the adapter port to choose: it has a port name and
/// a serial port of the serial-port map matched it.
bool IsOfferedPort(const SVirtualCommList& port);

/// An ordered list of records, stored by value. Positions count from 0; a
/// position outside the list raises CInvalidArgException, out of memory
/// std::bad_alloc (the records stored before stay).
template <class TRecord>
class CPortList {
public:
    /// The number of records, never negative.
    int GetCount() const { return static_cast<int>(m_arRecords.size()); }

    TRecord& ElementAt(int nIndex) {
        CheckIndex(nIndex);
        return m_arRecords[static_cast<size_t>(nIndex)];
    }
    const TRecord& ElementAt(int nIndex) const {
        CheckIndex(nIndex);
        return m_arRecords[static_cast<size_t>(nIndex)];
    }

    /// Adds a new record with empty texts at the end and returns it for the
    /// caller to fill. The reference is good until the list changes again.
    TRecord& Append() {
        CheckRoom();
        m_arRecords.emplace_back();
        return m_arRecords.back();
    }

    /// Copies a whole record to the end of the list.
    void StoreAtEnd(const TRecord& record) {
        CheckRoom();
        m_arRecords.push_back(record);
    }

    /// Removes the record at nIndex; the later ones move down in their order.
    void RemoveAt(int nIndex) {
        CheckIndex(nIndex);
        m_arRecords.erase(m_arRecords.begin() + nIndex);
    }

private:
    void CheckIndex(int nIndex) const {
        if (nIndex < 0 || nIndex >= GetCount()) throw CInvalidArgException("port list position out of range");
    }
    // The count is an int, so the list stops growing where it could no longer
    // be counted, as it would when memory ran out.
    void CheckRoom() const {
        if (m_arRecords.size() >= static_cast<size_t>(INT_MAX)) throw std::bad_alloc();
    }

    std::vector<TRecord> m_arRecords;
};

/// The adapter port that the lists offer under the NT device name: the first
/// offered record with exactly that name, or null. A record with the name that is not
/// offered is passed over, as the port combos pass it over.
const SVirtualCommList* FindOfferedPort(const CPortList<SVirtualCommList>& adapterPorts,
                                        const std::string& strDeviceName);

// The two lists are stored in inventory/CommEnum.cpp, private to it, and
// written in one place only, SwapWithProcessLists there, through which the
// routines of CommEnum.h put what they read in place: EnumerateCommPorts at
// start, RebuildCommPorts after a device change. Everyone else reads them
// through the const references below: the main dialog's checks (the two
// counts), its combos (the adapter ports' display names, both lists' device
// names) and its OK (a display name back to a device name).

/// Every serial port of the serial-port map, in the registry's order.
extern const CPortList<SSerialCommList>& g_arSerialComm;
/// The adapter's ports that the serial-port map also names.
extern const CPortList<SVirtualCommList>& g_arVirtualComm;

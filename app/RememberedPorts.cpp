/*
 * Reads and writes three machine-wide text values per STEP 5 port. Each value's name is built from
 * the port number and a field suffix. kFields pairs each suffix with the SRememberedPort member it
 * fills, so reading and writing walk the same fields in the same order.
 */
#include "app/RememberedPorts.h"

#include <cstring>

#include "app/Settings.h"

namespace {

/// Each of an entry's three texts, and the end of its value's name.
const struct {
    std::string SRememberedPort::*pText;
    const char* pszSuffix;
} kFields[3] = {{&SRememberedPort::strDeviceKey, "AdapterDeviceKey"},
                {&SRememberedPort::strInstance, "AdapterInstance"},
                {&SRememberedPort::strDeviceName, "AdapterDeviceName"}};

// nPort counts from 0: port 1 with field 2 gives "Com2AdapterDeviceName".
std::string ValueName(int nPort, int nField) {
    return "Com" + std::to_string(nPort + 1) + kFields[nField].pszSuffix;
}

bool ReadText(const std::string& strKeyPath, const std::string& strName, std::string& strText) {
    char szData[256];
    std::memset(szData, 0, sizeof szData);
    uint32_t cbData = sizeof szData - 1;  // the last byte stays zero
    if (SettingsStore().ReadValue(ESettingsScope::kMachine, strKeyPath.c_str(), strName.c_str(), szData,
                                  cbData) != kSettingsSuccess)
        return false;
    // strnlen bounds the length all the same, and an empty value counts as absent.
    strText.assign(szData, strnlen(szData, sizeof szData));
    return !strText.empty();
}

}  // namespace

void ReadRememberedPorts(const std::string& strKeyPath, SRememberedPort (&remembered)[4]) {
    for (int nPort = 0; nPort < 4; ++nPort) {
        SRememberedPort entry;
        bool bComplete = true;
        // Reading stops at the first field that fails, and a partial entry is replaced by an empty
        // one.
        for (int nField = 0; nField < 3 && bComplete; ++nField)
            bComplete = ReadText(strKeyPath, ValueName(nPort, nField), entry.*kFields[nField].pText);
        remembered[nPort] = bComplete ? entry : SRememberedPort();
    }
}

bool WriteRememberedPorts(const std::string& strKeyPath, const SRememberedPort (&remembered)[4]) {
    ISettingsStore& store = SettingsStore();
    bool bAll = true;
    for (int nPort = 0; nPort < 4; ++nPort) {
        const SRememberedPort& entry = remembered[nPort];
        for (int nField = 0; nField < 3; ++nField) {
            const std::string strName = ValueName(nPort, nField);
            long lResult = kSettingsSuccess;
            if (entry.IsSet()) {
                const std::string& strText = entry.*kFields[nField].pText;
                lResult = store.WriteValue(ESettingsScope::kMachine, strKeyPath.c_str(), strName.c_str(),
                                           kSettingTypeString, strText.c_str(),
                                           static_cast<uint32_t>(strText.size() + 1));
            } else {
                // An unset entry deletes all three values, so a later read finds nothing rather
                // than stale text.
                lResult = store.DeleteValue(ESettingsScope::kMachine, strKeyPath.c_str(), strName.c_str());
            }
            // A failure does not stop the loop: every value is tried, and any failure makes the
            // result false.
            bAll &= lResult == kSettingsSuccess;
        }
    }
    return bAll;
}

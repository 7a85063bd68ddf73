#include "app/RememberedPorts.h"

#include <cstring>

#include "app/Settings.h"

namespace {

const char* const kValueSuffixes[3] = {"AdapterDeviceKey", "AdapterInstance", "AdapterDeviceName"};

std::string ValueName(int nPort, int nField) {
    return "Com" + std::to_string(nPort + 1) + kValueSuffixes[nField];
}

/// The three texts of an entry, in the order of kValueSuffixes.
std::string* Fields(SRememberedPort& entry, int nField) {
    std::string* const fields[3] = {&entry.strDeviceKey, &entry.strInstance, &entry.strDeviceName};
    return fields[nField];
}

bool ReadText(const std::string& strKeyPath, const std::string& strName, std::string& strText) {
    char szData[256];
    std::memset(szData, 0, sizeof szData);
    uint32_t cbData = sizeof szData - 1;  // the last byte stays zero
    if (SettingsStore().ReadValue(ESettingsScope::kMachine, strKeyPath.c_str(), strName.c_str(), szData,
                                  cbData) != kSettingsSuccess)
        return false;
    strText.assign(szData, strnlen(szData, sizeof szData));
    return !strText.empty();
}

}  // namespace

void ReadRememberedPorts(const std::string& strKeyPath, SRememberedPort (&remembered)[4]) {
    for (int nPort = 0; nPort < 4; ++nPort) {
        SRememberedPort entry;
        bool bComplete = true;
        for (int nField = 0; nField < 3 && bComplete; ++nField)
            bComplete = ReadText(strKeyPath, ValueName(nPort, nField), *Fields(entry, nField));
        remembered[nPort] = bComplete ? entry : SRememberedPort();
    }
}

bool WriteRememberedPorts(const std::string& strKeyPath, const SRememberedPort (&remembered)[4]) {
    ISettingsStore& store = SettingsStore();
    bool bAll = true;
    for (int nPort = 0; nPort < 4; ++nPort) {
        SRememberedPort entry = remembered[nPort];
        for (int nField = 0; nField < 3; ++nField) {
            const std::string strName = ValueName(nPort, nField);
            long lResult = kSettingsSuccess;
            if (entry.IsSet()) {
                const std::string& strText = *Fields(entry, nField);
                lResult = store.WriteValue(ESettingsScope::kMachine, strKeyPath.c_str(), strName.c_str(),
                                           kSettingTypeString, strText.c_str(),
                                           static_cast<uint32_t>(strText.size() + 1));
            } else {
                lResult = store.DeleteValue(ESettingsScope::kMachine, strKeyPath.c_str(), strName.c_str());
            }
            bAll &= lResult == kSettingsSuccess;
        }
    }
    return bAll;
}

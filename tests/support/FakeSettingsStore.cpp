/*
 * Backs the fake store's reads and writes with two maps: one of the key paths that exist and one
 * from (key path, value name) to type and bytes. Put marks the key as existing and stores or
 * replaces the value. WriteValue counts the call, applies any planned write failure, and then goes
 * through Put. ReadValue counts the call, applies any planned read failure, reports a missing key
 * or value as not found, and copies the bytes only when they fit.
 */
#include "tests/support/FakeSettingsStore.h"

#include <cstring>

void CFakeSettingsStore::Put(const std::string& strKeyPath, const std::string& strName, uint32_t dwType,
                             const std::string& strBytes) {
    m_keys[strKeyPath] = true;
    m_values[{strKeyPath, strName}] = SValue{dwType, strBytes};
}

const CFakeSettingsStore::SValue* CFakeSettingsStore::Find(const std::string& strKeyPath,
                                                           const std::string& strName) const {
    const auto it = m_values.find({strKeyPath, strName});
    return it == m_values.end() ? nullptr : &it->second;
}

long CFakeSettingsStore::ReadValue(const char* pszKeyPath, const char* pszName, void* pData,
                                   uint32_t& cbData) {
    ++m_nReads;
    if (m_lReadFailure != 0) return m_lReadFailure;
    if (m_keys.find(pszKeyPath) == m_keys.end()) return kFileNotFound;
    const SValue* pValue = Find(pszKeyPath, pszName);
    if (pValue == nullptr) return kFileNotFound;
    const uint32_t cbValue = static_cast<uint32_t>(pValue->strBytes.size());
    // As RegQueryValueExA: a buffer that is too small gets nothing and learns the size.
    const bool bFits = cbValue <= cbData;
    // The size is reported whether or not the value fits. For example, a 6-byte value asked for
    // with cbData 4 sets cbData to 6, returns kMoreData and leaves the buffer untouched.
    cbData = cbValue;
    if (!bFits) return kMoreData;
    // A zero-length value copies nothing, so a null pData is never passed to memcpy.
    if (cbValue != 0) std::memcpy(pData, pValue->strBytes.data(), cbValue);
    return 0;
}

long CFakeSettingsStore::WriteValue(const char* pszKeyPath, const char* pszName, uint32_t dwType,
                                    const void* pData, uint32_t cbData) {
    ++m_nWrites;
    if (m_lWriteFailure != 0) return m_lWriteFailure;
    // Exactly cbData bytes are taken, so zeros inside the data are kept; a refused write returns
    // before this line and stores nothing.
    Put(pszKeyPath, pszName, dwType, std::string(static_cast<const char*>(pData), cbData));
    return 0;
}

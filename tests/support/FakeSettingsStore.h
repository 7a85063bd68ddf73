// An in-memory settings store for tests: keys by path, each with its values
// (type and bytes). It answers like the registry functions on missing keys
// and values and on buffers that are too small, counts its calls, and can be
// told to refuse every read or every write.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "app/Settings.h"

class CFakeSettingsStore final : public ISettingsStore {
public:
    static constexpr long kFileNotFound = 2;  // ERROR_FILE_NOT_FOUND
    static constexpr long kAccessDenied = 5;  // ERROR_ACCESS_DENIED
    static constexpr long kMoreData = 234;    // ERROR_MORE_DATA

    struct SValue {
        uint32_t dwType = 0;
        std::string strBytes;
    };

    /// Sets a value; its key is made with it.
    void Put(const std::string& strKeyPath, const std::string& strName, uint32_t dwType,
             const std::string& strBytes);
    /// The value, or null when there is none.
    const SValue* Find(const std::string& strKeyPath, const std::string& strName) const;
    /// How many values are stored in all.
    size_t ValueCount() const { return m_values.size(); }

    /// From now on every read fails with lResult (0: reads work again).
    void FailReads(long lResult) { m_lReadFailure = lResult; }
    /// From now on every write fails with lResult, storing nothing (0: writes work again).
    void FailWrites(long lResult) { m_lWriteFailure = lResult; }

    int ReadCount() const { return m_nReads; }
    int WriteCount() const { return m_nWrites; }

    long ReadValue(const char* pszKeyPath, const char* pszName, void* pData, uint32_t& cbData) override;
    long WriteValue(const char* pszKeyPath, const char* pszName, uint32_t dwType, const void* pData,
                    uint32_t cbData) override;

private:
    // Key path and value name; the registry compares both without regard to
    // letter case, which the tests never rely on.
    std::map<std::pair<std::string, std::string>, SValue> m_values;
    std::map<std::string, bool> m_keys;
    long m_lReadFailure = 0;
    long m_lWriteFailure = 0;
    int m_nReads = 0;
    int m_nWrites = 0;
};

/*
 * Keeps an in-memory registry tree for tests. A test builds keys and values by path, may deny
 * opens or arm a planned failure, and then the code under test opens keys from MachineRoot,
 * enumerates or reads them, and closes them. Open handles are heap objects listed in
 * m_openHandles, so unknown and closed handles are detected. Each read counts its call, so a
 * planned failure can hit a chosen call. Each read also checks that the caller passed zeroed
 * buffers of the expected size. Values keep narrow bytes and UTF-16 forms, so the ANSI and wide
 * reads can see different text.
 */
#include "tests/support/FakeRegistry.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Registry names compare without regard to ASCII letter case.
bool NameEquals(const std::string& strA, const std::string& strB) {
    // Only a to z are folded, so "Software" equals "SOFTWARE" but non-ASCII letters must match
    // exactly.
    return strA.size() == strB.size() &&
           std::equal(strA.begin(), strA.end(), strB.begin(), [](char a, char b) {
               auto fold = [](char ch) {
                   return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
               };
               return fold(a) == fold(b);
           });
}

/// Narrow text as the UTF-16 functions see it: each byte one unit.
std::u16string WidenBytes(const std::string& strBytes) {
    // Each byte becomes the code unit of the same value, so byte 0xE9 becomes U+00E9.
    std::u16string str;
    for (unsigned char ch : strBytes) str += static_cast<char16_t>(ch);
    return str;
}

/// UTF-16 text as the ANSI functions see it: ASCII stays, the rest is "?".
std::string NarrowLossy(const std::u16string& str) {
    std::string strNarrow;
    // Each unit from 0x80 up becomes one "?", so u"café" becomes "caf?".
    for (char16_t ch : str) strNarrow += ch < 0x80 ? static_cast<char>(ch) : '?';
    return strNarrow;
}

// Empty parts are kept: "A\\B" gives "A", "", "B"; "A\" gives "A", ""; an empty path gives one
// empty part.
std::vector<std::string> SplitPath(const std::string& strPath) {
    std::vector<std::string> arParts;
    size_t nStart = 0;
    for (;;) {
        const size_t nSep = strPath.find('\\', nStart);
        arParts.push_back(
            strPath.substr(nStart, nSep == std::string::npos ? std::string::npos : nSep - nStart));
        if (nSep == std::string::npos) break;
        nStart = nSep + 1;
    }
    return arParts;
}

}  // namespace

CFakeRegistry::CFakeRegistry() = default;

CFakeRegistry::~CFakeRegistry() {
    // Frees handles that the code under test never closed.
    for (SHandle* pHandle : m_openHandles) delete pHandle;
}

// Missing components are created and an empty path means the root. Subkeys are owned through
// unique_ptr, so key addresses held by open handles stay valid as more keys are added.
CFakeRegistry::SKey& CFakeRegistry::MakeKey(const std::string& strPath) {
    SKey* pKey = &m_root;
    if (strPath.empty()) return *pKey;
    for (const std::string& strPart : SplitPath(strPath)) {
        auto it =
            std::find_if(pKey->arSubKeys.begin(), pKey->arSubKeys.end(),
                         [&](const std::unique_ptr<SKey>& sub) { return NameEquals(sub->strName, strPart); });
        if (it == pKey->arSubKeys.end()) {
            auto sub = std::make_unique<SKey>();
            sub->strName = strPart;
            // A subkey's stored path uses the spelling of its first creation, with no prefix below
            // the root.
            sub->strPath = pKey == &m_root ? strPart : pKey->strPath + "\\" + strPart;
            pKey->arSubKeys.push_back(std::move(sub));
            pKey = pKey->arSubKeys.back().get();
        } else {
            pKey = it->get();
        }
    }
    return *pKey;
}

void CFakeRegistry::AddKey(const std::string& strPath) { MakeKey(strPath); }

void CFakeRegistry::SetValue(const std::string& strPath, const std::string& strName, std::uint32_t dwType,
                             const std::string& strBytes) {
    SKey& key = MakeKey(strPath);
    // A value with the same name in any case is overwritten in place, keeping its position and its
    // stored name.
    for (SValue& value : key.arValues) {
        if (NameEquals(value.strName, strName)) {
            value.dwType = dwType;
            value.strBytes = strBytes;
            return;
        }
    }
    // A new value's wide name is its narrow name widened byte by byte, and it has no wide data.
    key.arValues.push_back(SValue{strName, dwType, strBytes, WidenBytes(strName), std::u16string(), false});
}

void CFakeRegistry::SetWideString(const std::string& strPath, const std::u16string& strName,
                                  const std::u16string& strText) {
    // The lossy narrow form goes in first so that ANSI reads see "?" for non-ASCII characters; the
    // loop then adds the exact UTF-16 name and text for the wide reads. Both forms end with a
    // zero.
    const std::string strNarrowName = NarrowLossy(strName);
    SetValue(strPath, strNarrowName, kString, NarrowLossy(strText) + std::string(1, '\0'));
    SKey& key = MakeKey(strPath);
    for (SValue& value : key.arValues) {
        if (NameEquals(value.strName, strNarrowName)) {
            value.wstrName = strName;
            value.wstrBytes = strText + std::u16string(1, u'\0');
            value.bWideData = true;
        }
    }
}

void CFakeRegistry::SetString(const std::string& strPath, const std::string& strName,
                              const std::string& strText) {
    // The zero is part of the data, so "ab" is stored as 3 bytes.
    SetValue(strPath, strName, kString, strText + std::string(1, '\0'));
}

// Only opening this key fails; enumeration of its parent still lists it.
void CFakeRegistry::DenyOpen(const std::string& strPath) { MakeKey(strPath).bDenyOpen = true; }

// nCall counts calls from 1 since the last reset, and 0 disarms.
void CFakeRegistry::FailCall(int nCall, long lResult, bool bThrow) {
    m_nFailCall = nCall;
    m_lFailResult = lResult;
    m_bFailThrows = bThrow;
}

void CFakeRegistry::ArmFault(ECallFault eFault, int nCall) {
    // Counters are reset first so nCall counts from now. With Crash every call from nCall on
    // fails; with Throw the planned call throws std::bad_alloc instead of returning.
    ResetCounters();
    FailCall(nCall, kAccessDenied, eFault == ECallFault::Throw);
    m_bFailFrom = eFault == ECallFault::Crash;
}

void CFakeRegistry::ResetCounters() {
    m_nCalls = m_nOpens = m_nCloses = m_nBadCloses = m_nUnpreparedBuffers = 0;
    // Resetting also disarms any planned failure.
    m_nFailCall = 0;
    m_bFailFrom = false;
    m_arOpenedPaths.clear();
}

// The root's own address serves as its handle and is never in m_openHandles, so closing it counts
// as a bad close.
RegistryKeyHandle CFakeRegistry::MachineRoot() { return reinterpret_cast<RegistryKeyHandle>(&m_root); }

CFakeRegistry::SKey* CFakeRegistry::KeyOf(RegistryKeyHandle hKey) {
    if (hKey == MachineRoot()) return &m_root;
    SHandle* pHandle = reinterpret_cast<SHandle*>(hKey);
    // Only handles still open resolve; closed or made-up ones give null, which callers report as
    // kInvalidHandle.
    if (m_openHandles.count(pHandle) == 0) return nullptr;
    return pHandle->pKey;
}

bool CFakeRegistry::PlannedFailure(long& lResult) {
    ++m_nCalls;
    // Every call counts even when nothing is armed. With nCall 3 and no Crash, only call 3 fails;
    // with Crash, calls 3, 4 and so on fail.
    if (m_nFailCall == 0 || (m_bFailFrom ? m_nCalls < m_nFailCall : m_nCalls != m_nFailCall)) return false;
    if (m_bFailThrows) throw std::bad_alloc();
    lResult = m_lFailResult;
    return true;
}

void CFakeRegistry::CheckBuffer(const void* pBuffer, std::uint32_t cb) {
    const unsigned char* p = static_cast<const unsigned char*>(pBuffer);
    // A prepared buffer is non-null, exactly kRegistryBufferSize long and all zero; anything else
    // is only counted, and the call goes on.
    if (p == nullptr || cb != kRegistryBufferSize ||
        std::any_of(p, p + kRegistryBufferSize, [](unsigned char ch) { return ch != 0; }))
        ++m_nUnpreparedBuffers;
}

void CFakeRegistry::CheckWideBuffer(const char16_t* pBuffer, std::uint32_t cUnits) {
    if (pBuffer == nullptr || cUnits != kRegistryWideBufferUnits ||
        std::any_of(pBuffer, pBuffer + kRegistryWideBufferUnits, [](char16_t ch) { return ch != 0; }))
        ++m_nUnpreparedBuffers;
}

const CFakeRegistry::SValue* CFakeRegistry::FindValue(const SKey& key, const std::string& strName) const {
    auto it = std::find_if(key.arValues.begin(), key.arValues.end(),
                           [&](const SValue& value) { return NameEquals(value.strName, strName); });
    return it == key.arValues.end() ? nullptr : &*it;
}

long CFakeRegistry::OpenToRead(RegistryKeyHandle hParent, const char* pszPath, RegistryKeyHandle& hKey) {
    // Cleared first so that every failure leaves the caller with a null handle.
    hKey = nullptr;
    long lResult = 0;
    if (PlannedFailure(lResult)) return lResult;
    SKey* pKey = KeyOf(hParent);
    if (pKey == nullptr) return kInvalidHandle;
    // A null or empty path opens the parent key itself under a new handle.
    const std::string strPath = pszPath != nullptr ? pszPath : "";
    if (!strPath.empty()) {
        // Every component must name a subkey: an empty one (a doubled or a
        // leading backslash) names none.
        for (const std::string& strPart : SplitPath(strPath)) {
            auto it = std::find_if(
                pKey->arSubKeys.begin(), pKey->arSubKeys.end(),
                [&](const std::unique_ptr<SKey>& sub) { return NameEquals(sub->strName, strPart); });
            if (strPart.empty() || it == pKey->arSubKeys.end()) return kFileNotFound;
            pKey = it->get();
        }
    }
    // Only the final key is checked, so a denied key can still be passed through on the way to its
    // subkeys.
    if (pKey->bDenyOpen) return kAccessDenied;
    SHandle* pHandle = new SHandle{pKey};
    m_openHandles.insert(pHandle);
    ++m_nOpens;
    m_arOpenedPaths.push_back(pKey->strPath);
    hKey = reinterpret_cast<RegistryKeyHandle>(pHandle);
    return 0;
}

long CFakeRegistry::ReadEntryAt(RegistryKeyHandle hKey, std::uint32_t nIndex, char* pszName,
                                std::uint32_t& cchName, std::uint32_t& dwType, unsigned char* pData,
                                std::uint32_t& cbData) {
    // Buffers are checked before the planned failure, so a failing call still records unprepared
    // buffers.
    CheckBuffer(pszName, cchName);
    CheckBuffer(pData, cbData);
    long lResult = 0;
    if (PlannedFailure(lResult)) return lResult;
    SKey* pKey = KeyOf(hKey);
    if (pKey == nullptr) return kInvalidHandle;
    if (nIndex >= pKey->arValues.size()) return kNoMoreItems;
    const SValue& value = pKey->arValues[nIndex];
    // The name needs room for its terminating zero, the data only for itself.
    if (value.strName.size() + 1 > cchName) return kMoreData;
    // When the name does not fit, cchName is left unchanged; when the data does not fit, cbData
    // gets the needed size: 5 bytes of data against cbData 4 sets it to 5.
    if (value.strBytes.size() > cbData) {
        cbData = static_cast<std::uint32_t>(value.strBytes.size());
        return kMoreData;
    }
    std::memcpy(pszName, value.strName.c_str(), value.strName.size() + 1);
    // The returned length leaves out the terminator.
    cchName = static_cast<std::uint32_t>(value.strName.size());
    dwType = value.dwType;
    // The data gets no added zero; string values carry the zero stored with them.
    std::memcpy(pData, value.strBytes.data(), value.strBytes.size());
    cbData = static_cast<std::uint32_t>(value.strBytes.size());
    return 0;
}

long CFakeRegistry::ReadSubKeyNameAt(RegistryKeyHandle hKey, std::uint32_t nIndex, char* pszName,
                                     std::uint32_t& cchName) {
    CheckBuffer(pszName, cchName);
    long lResult = 0;
    if (PlannedFailure(lResult)) return lResult;
    SKey* pKey = KeyOf(hKey);
    if (pKey == nullptr) return kInvalidHandle;
    if (nIndex >= pKey->arSubKeys.size()) return kNoMoreItems;
    const std::string& strName = pKey->arSubKeys[nIndex]->strName;
    if (strName.size() + 1 > cchName) return kMoreData;
    std::memcpy(pszName, strName.c_str(), strName.size() + 1);
    cchName = static_cast<std::uint32_t>(strName.size());
    return 0;
}

long CFakeRegistry::ReadValue(RegistryKeyHandle hKey, const char* pszValueName, std::uint32_t& dwType,
                              unsigned char* pData, std::uint32_t& cbData) {
    CheckBuffer(pData, cbData);
    long lResult = 0;
    if (PlannedFailure(lResult)) return lResult;
    SKey* pKey = KeyOf(hKey);
    if (pKey == nullptr) return kInvalidHandle;
    // A null name reads the value whose name is empty.
    const std::string strName = pszValueName != nullptr ? pszValueName : "";
    auto it = std::find_if(pKey->arValues.begin(), pKey->arValues.end(),
                           [&](const SValue& value) { return NameEquals(value.strName, strName); });
    if (it == pKey->arValues.end()) return kFileNotFound;
    if (it->strBytes.size() > cbData) {
        cbData = static_cast<std::uint32_t>(it->strBytes.size());
        return kMoreData;
    }
    std::memcpy(pData, it->strBytes.data(), it->strBytes.size());
    dwType = it->dwType;
    cbData = static_cast<std::uint32_t>(it->strBytes.size());
    return 0;
}

long CFakeRegistry::ReadEntryNameAtWide(RegistryKeyHandle hKey, std::uint32_t nIndex, char16_t* pszName,
                                        std::uint32_t& cchName) {
    CheckWideBuffer(pszName, cchName);
    long lResult = 0;
    if (PlannedFailure(lResult)) return lResult;
    SKey* pKey = KeyOf(hKey);
    if (pKey == nullptr) return kInvalidHandle;
    if (nIndex >= pKey->arValues.size()) return kNoMoreItems;
    // Values set through SetValue give their name widened byte by byte.
    const std::u16string& strName = pKey->arValues[nIndex].wstrName;
    if (strName.size() + 1 > cchName) return kMoreData;
    std::copy(strName.begin(), strName.end(), pszName);
    pszName[strName.size()] = 0;
    cchName = static_cast<std::uint32_t>(strName.size());
    return 0;
}

long CFakeRegistry::ReadValueWide(RegistryKeyHandle hKey, const char* pszValueName, std::uint32_t& dwType,
                                  char16_t* pData, std::uint32_t& cbData) {
    // cbData counts bytes, so it is halved to units; an odd byte count also counts as unprepared.
    CheckWideBuffer(pData, cbData / 2);
    if (cbData % 2 != 0) ++m_nUnpreparedBuffers;
    long lResult = 0;
    if (PlannedFailure(lResult)) return lResult;
    SKey* pKey = KeyOf(hKey);
    if (pKey == nullptr) return kInvalidHandle;
    const SValue* pValue = FindValue(*pKey, pszValueName != nullptr ? pszValueName : "");
    if (pValue == nullptr) return kFileNotFound;
    // Texts arrive in UTF-16; any other data as its bytes.
    std::string strBytes;
    // Texts become little-endian UTF-16, low byte first: 'A' gives 0x41, 0x00, so a string set as
    // "ab" (3 bytes) reads as 6 bytes.
    if (pValue->bWideData || pValue->dwType == kString || pValue->dwType == kExpandString ||
        pValue->dwType == kMultiString) {
        const std::u16string strText = pValue->bWideData ? pValue->wstrBytes : WidenBytes(pValue->strBytes);
        for (char16_t ch : strText) {
            strBytes += static_cast<char>(ch & 0xFF);
            strBytes += static_cast<char>(ch >> 8);
        }
    } else {
        strBytes = pValue->strBytes;
    }
    // The needed size reported is the byte size of the converted form, not the stored one.
    if (strBytes.size() > cbData) {
        cbData = static_cast<std::uint32_t>(strBytes.size());
        return kMoreData;
    }
    std::memcpy(pData, strBytes.data(), strBytes.size());
    dwType = pValue->dwType;
    cbData = static_cast<std::uint32_t>(strBytes.size());
    return 0;
}

long CFakeRegistry::Close(RegistryKeyHandle hKey) {
    SHandle* pHandle = reinterpret_cast<SHandle*>(hKey);
    // The handle is removed from the set before it is deleted, so closing an unknown, closed or
    // root handle is only counted and never frees anything twice.
    if (m_openHandles.erase(pHandle) == 0) {
        ++m_nBadCloses;
        return kInvalidHandle;
    }
    delete pHandle;
    ++m_nCloses;
    return 0;
}

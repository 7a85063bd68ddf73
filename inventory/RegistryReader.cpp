/*
 * Sends every registry access through one replaceable reader, and adds a key owner and a text read
 * on top of it. CRegistryKey::Open closes any key it holds first and keeps the reader it opened
 * with, so Close hands the handle back to that same reader even if SetRegistryReader has installed
 * another in the meantime.
 */
#include "inventory/RegistryReader.h"

#include <cstring>

#include "base/Seam.h"

namespace {

CSeam<IRegistryReader> g_registryReader(DefaultRegistryReader);

}  // namespace

IRegistryReader& RegistryReader() { return g_registryReader.Get(); }

void SetRegistryReader(IRegistryReader* pReader) { g_registryReader.Install(pReader); }

bool CRegistryKey::Open(RegistryKeyHandle hParent, const char* pszSubKey) {
    Close();
    IRegistryReader& reader = RegistryReader();
    RegistryKeyHandle hKey = nullptr;
    // A null handle is refused even when the code is success, so a null m_hKey always means no key
    // is held.
    if (reader.OpenToRead(hParent, pszSubKey, hKey) != kRegistrySuccess || hKey == nullptr) return false;
    m_hKey = hKey;
    m_pReader = &reader;
    return true;
}

void CRegistryKey::Close() {
    if (m_hKey == nullptr) return;
    m_pReader->Close(m_hKey);
    m_hKey = nullptr;
    m_pReader = nullptr;
}

std::string TextFromRegistryBuffer(const void* pBuffer) {
    const char* psz = static_cast<const char*>(pBuffer);
    const void* pZero = std::memchr(psz, '\0', kRegistryBufferSize);
    const size_t cch = pZero != nullptr ? static_cast<size_t>(static_cast<const char*>(pZero) - psz)
                                        : static_cast<size_t>(kRegistryBufferSize);
    return std::string(psz, cch);
}

bool ReadTextValue(RegistryKeyHandle hKey, const char* pszValueName, std::string& strText) {
    unsigned char data[kRegistryBufferSize];
    // Zeroing the buffer first makes data shorter than the buffer end at a zero, even when the
    // stored string has no terminator.
    std::memset(data, 0, sizeof data);
    std::uint32_t dwType = kRegistryTypeString;
    std::uint32_t cbData = kRegistryBufferSize;
    if (RegistryReader().ReadValue(hKey, pszValueName, dwType, data, cbData) != kRegistrySuccess)
        return false;
    strText = TextFromRegistryBuffer(data);
    return true;
}

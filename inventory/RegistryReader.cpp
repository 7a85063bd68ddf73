#include "inventory/RegistryReader.h"

namespace {

IRegistryReader* g_pRegistryReader = nullptr;

}  // namespace

IRegistryReader& RegistryReader() {
    return g_pRegistryReader != nullptr ? *g_pRegistryReader : DefaultRegistryReader();
}

void SetRegistryReader(IRegistryReader* pReader) { g_pRegistryReader = pReader; }

bool CRegistryKey::Open(RegistryKeyHandle hParent, const char* pszSubKey) {
    Close();
    IRegistryReader& reader = RegistryReader();
    RegistryKeyHandle hKey = nullptr;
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

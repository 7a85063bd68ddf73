#include "inventory/RegistryReader.h"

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

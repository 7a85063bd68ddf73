// Reading the registry below HKEY_LOCAL_MACHINE, in the operations that the
// inventory asks for. The Windows build reads the real registry; tests put a
// tree of their own in its place.
#pragma once

#include <cstdint>
#include <string>

/// An open key, or the root. Opaque: only the reader that returned it knows it.
using RegistryKeyHandle = struct SOpaqueRegistryKey*;

/// Result of every operation: 0 is success, anything else a system error code.
constexpr long kRegistrySuccess = 0;
/// The value type of a string (REG_SZ).
constexpr std::uint32_t kRegistryTypeString = 1;
/// The value type of a 32-bit number (REG_DWORD), little-endian.
constexpr std::uint32_t kRegistryTypeDword = 4;
/// Size of every name and data buffer that the inventory hands to the reader.
constexpr std::uint32_t kRegistryBufferSize = 128;
/// Size, in UTF-16 units, of every name and data buffer of the UTF-16 reads:
/// the same 128 characters as the ANSI buffers hold.
constexpr std::uint32_t kRegistryWideBufferUnits = 128;

/// What the inventory reads of the registry: keys opened by path for
/// reading, the entries of a map key (each a named value) and the subkeys of
/// a bus key listed by position, and single values of a device key read by
/// name. Buffer lengths go in as the buffer's size and come back as the
/// registry functions set them; a name or data that does not fit gives a
/// non-zero result. The Windows build maps each operation onto one
/// registry function, named in its description: ANSI, apart from the two
/// that read names as the registry holds them, in UTF-16.
class IRegistryReader {
public:
    virtual ~IRegistryReader() = default;

    /// The root that every path of the inventory starts from,
    /// HKEY_LOCAL_MACHINE. Never closed.
    virtual RegistryKeyHandle MachineRoot() = 0;

    /// Opens the key at the path pszPath below hParent for reading
    /// (RegOpenKeyExA with KEY_READ): on success hKey is open and must be
    /// closed with Close.
    virtual long OpenToRead(RegistryKeyHandle hParent, const char* pszPath, RegistryKeyHandle& hKey) = 0;

    /// The entry of a map key at nIndex, for listing them all (RegEnumValueA):
    /// its name (cchName in characters, out without the terminating zero), its
    /// type and its data (cbData bytes).
    virtual long ReadEntryAt(RegistryKeyHandle hKey, std::uint32_t nIndex, char* pszName,
                             std::uint32_t& cchName, std::uint32_t& dwType, unsigned char* pData,
                             std::uint32_t& cbData) = 0;

    /// The name of the subkey at nIndex, for listing the devices of a bus
    /// (RegEnumKeyExA, without class or time).
    virtual long ReadSubKeyNameAt(RegistryKeyHandle hKey, std::uint32_t nIndex, char* pszName,
                                  std::uint32_t& cchName) = 0;

    /// The type and data of the value of a device key named pszValueName
    /// (RegQueryValueExA).
    virtual long ReadValue(RegistryKeyHandle hKey, const char* pszValueName, std::uint32_t& dwType,
                           unsigned char* pData, std::uint32_t& cbData) = 0;

    /// The name of the entry of a map key at nIndex in UTF-16 (RegEnumValueW
    /// without type or data): cchName in units, out without the terminating zero.
    virtual long ReadEntryNameAtWide(RegistryKeyHandle hKey, std::uint32_t nIndex, char16_t* pszName,
                                     std::uint32_t& cchName) = 0;

    /// The type and data of the value named pszValueName, a text read in
    /// UTF-16 (RegQueryValueExW); cbData in bytes.
    virtual long ReadValueWide(RegistryKeyHandle hKey, const char* pszValueName, std::uint32_t& dwType,
                               char16_t* pData, std::uint32_t& cbData) = 0;

    /// Closes a key that OpenToRead opened (RegCloseKey).
    virtual long Close(RegistryKeyHandle hKey) = 0;
};

/// The installed reader. Windows builds start with the real registry, other
/// builds with an empty one in which no key exists.
IRegistryReader& RegistryReader();

/// Installs a reader, or with null the start-up one again. Not owned.
void SetRegistryReader(IRegistryReader* pReader);

/// The platform's own: defined by Win32RegistryReader.cpp in Windows builds,
/// by EmptyRegistryReader.cpp elsewhere.
IRegistryReader& DefaultRegistryReader();

/// The text in a buffer of kRegistryBufferSize bytes, up to its first zero.
/// A string value need not be stored with its terminating zero, so a buffer
/// filled to the last byte ends at the buffer's end.
std::string TextFromRegistryBuffer(const void* pBuffer);

/// Reads value pszValueName of the open key hKey and takes its data as text,
/// whatever its type (TextFromRegistryBuffer); false when it cannot be read.
bool ReadTextValue(RegistryKeyHandle hKey, const char* pszValueName, std::string& strText);

/// An open key of the installed reader, closed when the holder goes.
class CRegistryKey {
public:
    CRegistryKey() = default;
    ~CRegistryKey() { Close(); }
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;

    /// Opens pszSubKey below hParent for reading; false when it is absent or
    /// cannot be read. Closes whatever the holder held before.
    bool Open(RegistryKeyHandle hParent, const char* pszSubKey);

    /// Closes the key now; the holder is empty afterwards.
    void Close();

    bool IsOpen() const { return m_hKey != nullptr; }
    RegistryKeyHandle Get() const { return m_hKey; }

private:
    RegistryKeyHandle m_hKey = nullptr;
    IRegistryReader* m_pReader = nullptr;  ///< the reader that opened the key
};

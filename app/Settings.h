// The tool's per-user settings: two values of the key below
// HKEY_CURRENT_USER whose path is string resource IDS_SETTINGS_KEY. The
// language dialog keeps the language there, the main dialog its window
// placement. Both reach the key only through the installed settings store:
// in Windows builds the real registry, in tests an in-memory fake.
#pragma once

#include <cstdint>
#include <string>

/// The user-interface language, REG_DWORD, 1031 or 1033.
constexpr const char* kSettingLanguageID = "LanguageID";
/// The main dialog's window placement, REG_BINARY, 44 bytes.
constexpr const char* kSettingWindowPlacement = "WindowPlacement";
/// The company key that the framework is given for its own settings.
constexpr const char* kSettingsCompany = "Velkor Sandrel GmbH";

/// Result of the store's operations: 0 is success, anything else a system error code.
constexpr long kSettingsSuccess = 0;
/// The registry value types of the two settings.
constexpr uint32_t kSettingTypeBinary = 3;  // REG_BINARY
constexpr uint32_t kSettingTypeDword = 4;   // REG_DWORD
/// The stored window placement: the platform's WINDOWPLACEMENT record, eleven
/// little-endian 32-bit fields.
constexpr uint32_t kWindowPlacementSize = 44;

/// What the tool does with its settings key: read one value, write one value.
/// Each operation opens the key and closes it again before it returns. The
/// Windows build maps them onto the ANSI registry functions named below.
class ISettingsStore {
public:
    virtual ~ISettingsStore() = default;

    /// Opens the key at pszKeyPath below HKEY_CURRENT_USER for reading
    /// (RegOpenKeyExA, KEY_READ) and reads the data of the value pszName
    /// (RegQueryValueExA, its type not asked for): cbData goes in as the
    /// buffer's size and comes back as the value's. A value that does not
    /// fit gives a non-zero result.
    virtual long ReadValue(const char* pszKeyPath, const char* pszName, void* pData, uint32_t& cbData) = 0;

    /// Creates the key at pszKeyPath below HKEY_CURRENT_USER with the missing
    /// keys on its path, or opens it (RegCreateKeyExA, non-volatile,
    /// KEY_WRITE), and sets the value pszName (RegSetValueExA).
    virtual long WriteValue(const char* pszKeyPath, const char* pszName, uint32_t dwType, const void* pData,
                            uint32_t cbData) = 0;
};

/// The installed store. Windows builds start with the real registry, other
/// builds with one in which nothing is stored and nothing can be.
ISettingsStore& SettingsStore();

/// Installs a store, or with null the start-up one again. Not owned.
void SetSettingsStore(ISettingsStore* pStore);

/// The platform's own: defined by Win32SettingsStore.cpp in Windows builds,
/// by EmptySettingsStore.cpp elsewhere.
ISettingsStore& DefaultSettingsStore();

/// Reads "LanguageID" into nLanguageID. Any value whose data fits four bytes
/// counts, whatever its type, as a little-endian number (a shorter one with
/// its missing high bytes zero). False, with nLanguageID unchanged, when the
/// key or the value is missing or the value is longer.
bool ReadLanguageSetting(const std::string& strKeyPath, uint32_t& nLanguageID);

/// Stores nLanguageID as "LanguageID", REG_DWORD; true when it was stored.
bool WriteLanguageSetting(const std::string& strKeyPath, uint32_t nLanguageID);

/// Reads "WindowPlacement" into record. False when it is missing or is not
/// exactly kWindowPlacementSize bytes long: a shorter record would leave the
/// window without a normal position.
bool ReadWindowPlacementSetting(const std::string& strKeyPath, uint8_t (&record)[kWindowPlacementSize]);

/// Stores record as "WindowPlacement", REG_BINARY.
void WriteWindowPlacementSetting(const std::string& strKeyPath,
                                 const uint8_t (&record)[kWindowPlacementSize]);

/// Whether a stored placement may be applied on screens of this size: its
/// normal position has a width and a height, its left edge lies left of
/// nMonitors times the primary screen's width and its top edge above the
/// primary screen's height (negative edges pass). Never with no monitor.
bool IsPlacementOnScreen(const uint8_t (&record)[kWindowPlacementSize], int nMonitors, int cxScreen,
                         int cyScreen);

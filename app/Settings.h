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

/// The registry value type of text settings.
constexpr uint32_t kSettingTypeString = 1;  // REG_SZ

/// Whose settings a key holds: the user's, below HKEY_CURRENT_USER (the
/// language, the window placement), or the machine's, below
/// HKEY_LOCAL_MACHINE (what was assigned to STEP 5's ports, which are the
/// machine's as its driver file is).
enum class ESettingsScope { kUser, kMachine };

/// What the tool does with its settings keys: read one value, write one
/// value, delete one value. Each operation opens the key and closes it again
/// before it returns. The Windows build maps them onto the ANSI registry
/// functions named below.
class ISettingsStore {
public:
    virtual ~ISettingsStore() = default;

    /// Opens the key at pszKeyPath below the scope's root for reading
    /// (RegOpenKeyExA, KEY_READ) and reads the data of the value pszName
    /// (RegQueryValueExA, its type not asked for): cbData goes in as the
    /// buffer's size and comes back as the value's. A value that does not
    /// fit gives a non-zero result.
    virtual long ReadValue(ESettingsScope scope, const char* pszKeyPath, const char* pszName, void* pData,
                           uint32_t& cbData) = 0;

    /// Creates the key at pszKeyPath below the scope's root with the missing
    /// keys on its path, or opens it (RegCreateKeyExA, non-volatile,
    /// KEY_WRITE), and sets the value pszName (RegSetValueExA).
    virtual long WriteValue(ESettingsScope scope, const char* pszKeyPath, const char* pszName,
                            uint32_t dwType, const void* pData, uint32_t cbData) = 0;

    /// Opens the key at pszKeyPath below the scope's root (RegOpenKeyExA,
    /// KEY_SET_VALUE) and deletes the value pszName (RegDeleteValueA). A key
    /// or value that is not there counts as deleted; the key itself stays.
    virtual long DeleteValue(ESettingsScope scope, const char* pszKeyPath, const char* pszName) = 0;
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

/// A rectangle in screen coordinates, right and bottom edges exclusive.
struct SScreenRect {
    int32_t nLeft = 0;
    int32_t nTop = 0;
    int32_t nRight = 0;
    int32_t nBottom = 0;
};

/// Where a window of cx by cy goes by a stored placement: at the top-left
/// corner of its normal position, in the coordinates the record holds. The
/// stored size is not used: the size the dialog needs follows its template
/// and the display's DPI now, not those of the run that stored it. Corners
/// far beyond any screen are pulled in first, so that nothing overflows.
SScreenRect StoredWindowRect(const uint8_t (&record)[kWindowPlacementSize], int32_t cx, int32_t cy);

/// rcWindow moved as little as needed for its title bar, its top cyTitleBar
/// rows, to lie wholly on rcWorkArea (a monitor's area less its task bars),
/// where the user can grab it. A window wider than the work area keeps its
/// left end, with the system menu, on it; its size never changes.
SScreenRect KeepTitleBarOnWorkArea(const SScreenRect& rcWindow, int32_t cyTitleBar,
                                   const SScreenRect& rcWorkArea);

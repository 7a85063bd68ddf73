// Short constant texts that the program keeps out of its image as plain
// strings: path components of the driver file, the checksum library and
// function, the STEP 5 executable's name, registry key fragments and device
// names. Each is assembled from one character table during static
// initialisation, before any code of the application runs.
#pragma once

extern const char* const DriverDirSuffix;          ///< "\drivers", appended to the system directory
extern const char* const Step5ModuleName;          ///< file name of the STEP 5 executable
extern const char* const ChecksumLibraryName;      ///< system library with the image checksum function
extern const char* const ChecksumFunctionName;     ///< name of the image checksum function
extern const char* const DriverBaseName;           ///< base name of the driver file and its copies
extern const char* const DriverExtension;          ///< extension of the driver file
extern const char* const BackupExtension;          ///< extension of the backup copy
extern const char* const SpareExtension;           ///< extension of the spare copy
extern const char* const DefaultDeviceNamePrefix;  ///< default device name without its port digit
extern const char* const PortPreset1;              ///< default device name of COM 1
extern const char* const PortPreset2;              ///< default device name of COM 2
extern const char* const PortPreset3;              ///< default device name of COM 3
extern const char* const PortPreset4;              ///< default device name of COM 4
extern const char* const EnumDeviceNameA;          ///< device-key text of the record of Enum path A
extern const char* const EnumKeyA;                 ///< Enum path A below SYSTEM\CurrentControlSet\Enum
extern const char* const EnumKeyB;                 ///< Enum path B, also its record's device-key text
extern const char* const EnumDeviceNameB;          ///< device name shown as the unknown-port entry

// The support report over in-memory machines: the reasons each adapter key
// is offered or left out, the diagnosis of each situation, the facts of the
// driver files, and that making a report reads only.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "base/SystemLibraries.h"
#include "driverfile/DriverFile.h"
#include "driverfile/DriverFileSystem.h"
#include "inventory/PortLists.h"
#include "inventory/RegistryReader.h"
#include "report/SupportReport.h"
#include "tests/support/CommEnumParts.h"
#include "tests/support/DriverImage.h"
#include "tests/support/FakeChecksumLibrary.h"
#include "tests/support/FakeDriverFileSystem.h"
#include "tests/support/FakeProcessSystem.h"
#include "tests/support/FakeRegistry.h"
#include "tests/support/FakeSettingsStore.h"
#include "tests/support/ProcessState.h"

namespace {

// Ends in a backslash so that a file name can be appended directly.
const char kDrivers[] = "C:\\WINDOWS\\system32\\drivers\\";
// Maps device names such as \Device\VCP0 to COM names; the report's "Serial port map" section
// shows it.
const char kSerialComm[] = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
// One subkey per adapter device, each with instance subkeys; AddBusPort fills it.
const char kBus[] = "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS";
// A Count DWORD and values "0", "1", ... each naming "FTDIBUS\key\instance" as present.
const char kPresentList[] = "SYSTEM\\CurrentControlSet\\Services\\FTDIBUS\\Enum";
// Passed in m_input; the Com2Adapter... values that the report shows as "COM 2 remembered" are
// read from here.
const char kSettingsKey[] = "SOFTWARE\\Velkor\\Config";

// Searches only inside the section, up to the next line starting with "[" or the text's end, and
// skips leading blanks, so indented keys are found. Example: "S5AS511.sys|size" looks for
// "[S5AS511.sys]\r\n", then a line starting "size: ". Only the first bar splits, so keys may hold
// backslashes, as "Serial port map|\Device\VCP1" does.
std::string At(const std::string& strLinesKey, const std::string& strText) {
    // The value of the first line "key: value" after the section heading
    // "[section]", given as "section|key".
    const size_t nBar = strLinesKey.find('|');
    const std::string strHeading = "[" + strLinesKey.substr(0, nBar) + "]\r\n";
    const std::string strKey = strLinesKey.substr(nBar + 1) + ": ";
    size_t nPos = strText.find(strHeading);
    if (nPos == std::string::npos) return "<no section>";
    // npos when the section is the last, and then only the text's size bounds the loop.
    const size_t nEnd = strText.find("\r\n[", nPos + strHeading.size());
    for (nPos += strHeading.size(); nPos < nEnd && nPos < strText.size();) {
        const size_t nLineEnd = strText.find("\r\n", nPos);
        std::string strLine = strText.substr(nPos, nLineEnd - nPos);
        strLine.erase(0, strLine.find_first_not_of(' '));
        // Returns the rest of the line after "key: ", so a value may itself contain ": ".
        if (strLine.compare(0, strKey.size(), strKey) == 0) return strLine.substr(strKey.size());
        nPos = nLineEnd + 2;
    }
    return "<missing>";
}

/// The reason given for a device below the bus ("KEY\INSTANCE").
std::string ReasonOf(const std::string& strDevice, const std::string& strText) {
    // The whole device line must match up to its CRLF, so "…+A" does not match "…+A\0000"; the
    // reason is the first "reason: " line after it, and 8 is the length of "reason: ".
    const size_t nPos = strText.find("device: " + strDevice + "\r\n");
    if (nPos == std::string::npos) return "<no device>";
    const size_t nReason = strText.find("reason: ", nPos);
    return strText.substr(nReason + 8, strText.find("\r\n", nReason) - nReason - 8);
}

// Installs fakes for the file system, registry, checksum library, processes and settings store as
// the globals that the report code reads.
class CSupportReportTest : public ::testing::Test {
public:
    // Public, so that the cases' seeding functions can change the machine.
    void SetUp() override { Reset(); }

    /// The standard machine: a known driver file without copies, the PC's own
    /// port and the adapter's two ports, all in the map.
    void Reset() {
        // The file system and registry are made anew and installed on each call, so every case's
        // seed starts from the standard machine whatever the previous case changed; the checksum,
        // process and settings fakes are kept and installed again.
        ResetProcessState();
        m_pFs = std::make_unique<CFakeDriverFileSystem>();
        m_pRegistry = std::make_unique<CFakeRegistry>();
        SetDriverFileSystem(m_pFs.get());
        SetSystemLibraries(&m_checksum);
        m_processes.Install();
        SetRegistryReader(m_pRegistry.get());
        SetSettingsStore(&m_settings);
        m_pFs->SetSystemDirectory("C:\\WINDOWS\\system32");

        SDriverImageOptions options;
        // With no backup copy, this field gives the "in order" diagnosis, while an image built
        // with its true checksum and no copy gives the unknown-driver one.
        options.dwChecksumField = 0x13385;
        m_pFs->PutFile(std::string(kDrivers) + "S5AS511.sys", MakeDriverImage(options));
        // COM1 is the PC's own port, not below the bus; VCP0 and VCP1 map the adapter's COM5 and
        // COM6.
        m_pRegistry->SetString(kSerialComm, "\\Device\\Serial0", "COM1");
        AddBusPort("VID_0403+PID_6010+A", "0000", "USB Serial Port (COM5)", "COM5");
        AddBusPort("VID_0403+PID_6010+B", "0000", "USB Serial Port (COM6)", "COM6");
        m_pRegistry->SetString(kSerialComm, "\\Device\\VCP0", "COM5");
        m_pRegistry->SetString(kSerialComm, "\\Device\\VCP1", "COM6");

        // Texts "Diagnosis 0", "Diagnosis 1", ... let a test tell from the report's head which
        // diagnoses were chosen, and in what order.
        for (int i = 0; i < kDiagnosisCount; ++i)
            m_input.astrDiagnosisUtf8[i] = "Diagnosis " + std::to_string(i);
        m_input.strTitleUtf8 = "Title";
        m_input.strTime = "now";
        m_input.strSettingsKey = kSettingsKey;
    }

    void TearDown() override {
        // Undoes what Reset installed, so no later test reaches these fakes after they are
        // destroyed.
        CFakeProcessSystem::Uninstall();
        SetDriverFileSystem(nullptr);
        SetSystemLibraries(nullptr);
        SetRegistryReader(nullptr);
        SetSettingsStore(nullptr);
        ResetProcessState();
    }

    /// A device below the bus; a null text leaves its value out.
    void AddBusPort(const std::string& strKey, const std::string& strInstance, const char* pszFriendly,
                    const char* pszPort) {
        // The instance key is made even when both values are left out.
        const std::string strPath = std::string(kBus) + "\\" + strKey + "\\" + strInstance;
        m_pRegistry->AddKey(strPath);
        if (pszFriendly) m_pRegistry->SetString(strPath, "FriendlyName", pszFriendly);
        // PortName lives in the instance's "Device Parameters" subkey, FriendlyName in the
        // instance itself.
        if (pszPort) m_pRegistry->SetString(strPath + "\\Device Parameters", "PortName", pszPort);
    }

    SSupportReport Make() {
        // Clears the recorded file calls first, so Calls() afterwards holds only what the report
        // did.
        m_pFs->ClearCalls();
        return MakeSupportReport(m_input);
    }

    /// A new, empty registry in place of the standard one.
    void EmptyRegistry() {
        // Replacing the pointer destroys the old registry, so the reader is pointed at the new one
        // at once.
        m_pRegistry = std::make_unique<CFakeRegistry>();
        SetRegistryReader(m_pRegistry.get());
    }

    std::unique_ptr<CFakeDriverFileSystem> m_pFs;
    std::unique_ptr<CFakeRegistry> m_pRegistry;
    CFakeChecksumLibrary m_checksum;
    CFakeProcessSystem m_processes;
    CFakeSettingsStore m_settings;
    SReportInput m_input;
};

TEST_F(CSupportReportTest, EachSituationGetsItsDiagnosisAndItsText) {
    struct SCase {
        const char* pszName;
        // A captureless lambda converts to this plain function pointer; it changes the freshly
        // reset machine.
        void (*seed)(CSupportReportTest&);
        // In the order the report lists them.
        std::vector<int> arDiagnoses;
    };
    const SCase cases[] = {
        {"everything in order", [](CSupportReportTest&) {}, {kDiagnosisInOrder}},
        {"no key below the bus",
         [](CSupportReportTest& t) {
             // Only COM1 is left: with no key below the bus, the no-adapter diagnosis follows.
             t.EmptyRegistry(), t.m_pRegistry->SetString(kSerialComm, "\\Device\\Serial0", "COM1");
         },
         {kDiagnosisNoAdapterDriver}},
        {"the adapter's ports not in the map",
         [](CSupportReportTest& t) {
             t.EmptyRegistry();
             t.m_pRegistry->SetString(kSerialComm, "\\Device\\Serial0", "COM1");
             // The key with COM5 exists but COM5 is not in the map.
             t.AddBusPort("VID_0403+PID_6010+A", "0000", "USB Serial Port (COM5)", "COM5");
         },
         {kDiagnosisAdapterUnplugged}},
        {"a key without its port name, one at another instance",
         [](CSupportReportTest& t) {
             t.EmptyRegistry();
             t.m_pRegistry->SetString(kSerialComm, "\\Device\\VCP0", "COM5");
             // One key lacks PortName, and the other has its port at instance 0001 instead of
             // 0000.
             t.AddBusPort("VID_0403+PID_6010+A", "0000", "USB Serial Port (COM5)", nullptr);
             t.AddBusPort("VID_0403+PID_6010+B", "0001", "USB Serial Port (COM5)", "COM5");
         },
         {kDiagnosisIncompleteKeys}},
        {"the driver file missing, and no adapter",
         [](CSupportReportTest& t) {
             t.m_pFs->EraseFile(std::string(kDrivers) + "S5AS511.sys");
             // Two faults at once give both diagnoses, the driver file one first.
             t.EmptyRegistry();
         },
         {kDiagnosisNoDriverFile, kDiagnosisNoAdapterDriver}},
        {"a driver file of another size",
         [](CSupportReportTest& t) {
             t.m_pFs->PutFile(std::string(kDrivers) + "S5AS511.sys", std::vector<uint8_t>(300, 1));
         },
         {kDiagnosisUnknownDriver}},
        {"an unknown driver file with its true checksum and no copy",
         [](CSupportReportTest& t) {
             SDriverImageOptions options;
             options.bTrueChecksum = true;
             t.m_pFs->PutFile(std::string(kDrivers) + "S5AS511.sys", MakeDriverImage(options));
         },
         {kDiagnosisUnknownDriver}},
        {"a patched driver file with its backup copy",
         [](CSupportReportTest& t) {
             SDriverImageOptions options;
             options.bTrueChecksum = true;
             t.m_pFs->PutFile(std::string(kDrivers) + "S5AS511.sys", MakeDriverImage(options));
             SDriverImageOptions original;
             // With the original image kept beside it as S5AS511.bak, a file built with its true
             // checksum counts as in order, unlike the case above.
             t.m_pFs->PutFile(std::string(kDrivers) + "S5AS511.bak", MakeDriverImage(original), 0x27);
         },
         {kDiagnosisInOrder}},
        {"a driver file whose checksum is not its own",
         [](CSupportReportTest& t) {
             SDriverImageOptions options;
             // The field no longer fits the image, although a backup copy is there.
             options.dwChecksumField = 0x4711;
             t.m_pFs->PutFile(std::string(kDrivers) + "S5AS511.sys", MakeDriverImage(options));
             t.m_pFs->PutFile(std::string(kDrivers) + "S5AS511.bak", MakeDriverImage(SDriverImageOptions()),
                              0x27);
         },
         {kDiagnosisWrongChecksum}},
        {"a backup copy of another installation",
         [](CSupportReportTest& t) {
             SDriverImageOptions other;
             other.dwSeed = 9;
             t.m_pFs->PutFile(std::string(kDrivers) + "S5AS511.bak", MakeDriverImage(other), 0x27);
         },
         {kDiagnosisForeignBackup}},
        {"no system directory",
         [](CSupportReportTest& t) { t.m_pFs->FailOn(EFakeFileOp::SystemDirectory); },
         {kDiagnosisNoSystemDirectory}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        // SetUp ran once for the whole table, so each case resets the machine itself.
        Reset();
        c.seed(*this);
        const SSupportReport report = Make();
        EXPECT_EQ(report.arDiagnoses, c.arDiagnoses) << report.strText;
        // The report opens with the title, a blank line and each diagnosis text on its own line,
        // in order.
        std::string strHead = "Title\r\n\r\n";
        std::string strCodes;
        for (int n : c.arDiagnoses) {
            strHead += "Diagnosis " + std::to_string(n) + "\r\n";
            // The codes joined with ", ", as the diagnosis line of the [Report] section shows
            // them.
            strCodes += (strCodes.empty() ? "" : ", ") + std::string(DiagnosisCode(n));
        }
        EXPECT_EQ(report.strText.compare(0, strHead.size(), strHead), 0) << report.strText;
        EXPECT_EQ(At("Report|diagnosis", report.strText), strCodes);
    }
}

TEST_F(CSupportReportTest, EachAdapterKeyHasTheReasonItIsOfferedOrLeftOut) {
    // A REG_DWORD of 4 as four little-endian bytes; the length argument keeps the three zero bytes
    // that a plain C string would cut off.
    m_pRegistry->SetValue(kPresentList, "Count", CFakeRegistry::kDword, std::string("\x04\0\0\0", 4));
    m_pRegistry->SetString(kPresentList, "0", "FTDIBUS\\VID_0403+PID_6010+A\\0000");
    m_pRegistry->SetString(kPresentList, "1", "FTDIBUS\\VID_0403+PID_6010+B\\0000");
    m_pRegistry->SetString(kPresentList, "2", "FTDIBUS\\VID_0403+PID_6010+C\\0000");
    m_pRegistry->SetString(kPresentList, "3", "FTDIBUS\\VID_0403+PID_6010+D\\0000");
    AddBusPort("VID_0403+PID_6010+C", "0000", "USB Serial Port (COM7)", "COM7");  // listed, not in the map
    AddBusPort("VID_0403+PID_6010+D", "0000", "USB Serial Port (COM8)", nullptr);
    // E is also absent from the present list, yet the reason given is its missing friendly name.
    AddBusPort("VID_0403+PID_6010+E", "0000", nullptr, "COM9");
    // Same port as A, but at instance 0001.
    AddBusPort("VID_0403+PID_6010+F", "0001", "USB Serial Port (COM5)", "COM5");
    AddBusPort("VID_0403+PID_6010+G", "0000", "USB Serial Port (COM10)",
               "COM10");  // neither listed nor mapped
    // A key without any instance subkey.
    m_pRegistry->AddKey(std::string(kBus) + "\\VID_0403+PID_6010+H");
    // A device outside the bus with only a friendly name; the report lists it under "single-device
    // path A" as offered.
    m_pRegistry->SetString("SYSTEM\\CurrentControlSet\\Enum\\ACPI\\PNP0501\\0000", "FriendlyName",
                           "Communications Port (COM6)");
    const SSupportReport report = Make();
    const struct {
        const char* pszDevice;
        const char* pszReason;
    } expected[] = {
        {"VID_0403+PID_6010+A\\0000", kReasonOffered},
        {"VID_0403+PID_6010+B\\0000", kReasonOffered},
        {"VID_0403+PID_6010+C\\0000", kReasonNotInMap},
        {"VID_0403+PID_6010+D\\0000", kReasonNoPortName},
        {"VID_0403+PID_6010+E\\0000", kReasonNoFriendlyName},
        {"VID_0403+PID_6010+F\\0001", kReasonOtherInstance},
        {"VID_0403+PID_6010+G\\0000", kReasonNotPresent},
        {"VID_0403+PID_6010+H", kReasonNoInstance},
    };
    // Each reason is checked on its own, so a wrong one names its device in the trace.
    for (const auto& device : expected) {
        SCOPED_TRACE(device.pszDevice);
        EXPECT_EQ(ReasonOf(device.pszDevice, report.strText), device.pszReason);
    }
    EXPECT_NE(
        report.strText.find("single-device path A: SYSTEM\\CurrentControlSet\\Enum\\ACPI\\PNP0501\\0000\r\n"
                            "  present: yes\r\n  friendly name: Communications Port (COM6)\r\n"
                            "  port name: COM6\r\n  reason: offered\r\n"),
        std::string::npos)
        << report.strText;
    // The raw Count value, shown with its registry type.
    EXPECT_EQ(At("Present adapter devices|Count", report.strText), "4 (REG_DWORD)");
    // Some ports are offered, so the incomplete ones do not make the diagnosis.
    EXPECT_EQ(report.arDiagnoses, std::vector<int>{kDiagnosisInOrder});
}

TEST_F(CSupportReportTest, ShowsTheDriverFilesTheTablesAndWhatEachPortShows) {
    SDriverImageOptions options;
    // This field makes the file a known version; it is printed as eight hex digits.
    options.dwChecksumField = 0x9D5A;
    // Index i is COM i+1: index 3 shows as "table 1, COM 4", and the second copy's index 3 as
    // "table 2, COM 4"; index 0 keeps its default.
    options.astrFirstCopy[1] = u"\\Device\\VCP1";
    options.astrFirstCopy[2] = u"\\Device\\Serial0";
    options.astrFirstCopy[3] = u"\\Device\\VCP9";
    options.astrSecondCopy[3] = u"\\Device\\Other";
    SFakeFile driver;
    driver.content = MakeDriverImage(options);
    // 0x21 is FILE_ATTRIBUTE_READONLY (0x01) plus FILE_ATTRIBUTE_ARCHIVE (0x20), each shown by
    // name.
    driver.dwAttributes = 0x21;
    driver.qwLastWriteTime = 125963012960000000ull;  // 2000-02-29 12:34:56
    m_pFs->PutFileEntry(std::string(kDrivers) + "S5AS511.sys", driver);
    // A kept backup copy of five bytes; its line begins with path and size, the rest is matched
    // loosely below.
    m_pFs->PutFile(std::string(kDrivers) + "S5AS511.bak.old3", std::vector<uint8_t>(5, 0));
    // The values hold their terminating NUL as REG_SZ data does: 19 characters plus NUL make 20
    // bytes.
    m_settings.Put(kSettingsKey, "Com2AdapterDeviceKey", kSettingTypeString,
                   std::string("VID_0403+PID_6010+B\0", 20), ESettingsScope::kMachine);
    m_settings.Put(kSettingsKey, "Com2AdapterInstance", kSettingTypeString, std::string("0000\0", 5),
                   ESettingsScope::kMachine);
    m_settings.Put(kSettingsKey, "Com2AdapterDeviceName", kSettingTypeString,
                   std::string("\\Device\\VCP1\0", 13), ESettingsScope::kMachine);
    // The remembered COM 2 adapter B\0000 has port COM6, which the map gives as \Device\VCP1, so
    // COM 2 is named after that port.
    const std::string strText = Make().strText;

    const struct {
        const char* pszAt;
        const char* pszValue;
    } expected[] = {
        {"Driver files|folder", "C:\\WINDOWS\\system32\\drivers"},
        {"S5AS511.sys|present", "yes"},
        {"S5AS511.sys|size", "15360"},
        {"S5AS511.sys|attributes", "0x00000021 (read-only, archive)"},
        {"S5AS511.sys|last write", "2000-02-29 12:34:56 UTC"},
        {"S5AS511.sys|checksum field", "0x00009D5A"},
        {"S5AS511.sys|known version", "yes"},
        {"S5AS511.sys|table 1, COM 4", "\\Device\\VCP9"},
        {"S5AS511.sys|table 2, COM 4", "\\Device\\Other"},
        {"S5AS511.bak|present", "no"},
        {"Kept and temporary files|kept backup copy",
         "C:\\WINDOWS\\system32\\drivers\\S5AS511.bak.old3, 5 bytes, *"},
        {"STEP 5 ports|COM 1", "default (\\Device\\Serial0 is the default name)"},
        {"STEP 5 ports|COM 2", "adapter port USB Serial Port (COM6) (\\Device\\VCP1)"},
        {"STEP 5 ports|COM 2 remembered", "VID_0403+PID_6010+B\\0000 as \\Device\\VCP1"},
        {"STEP 5 ports|COM 3", "unknown port (\\Device\\Serial0 is a serial port, not one of the adapter)"},
        {"STEP 5 ports|COM 4", "port not available (\\Device\\VCP9 is not in the serial port map)"},
        {"STEP 5 ports|COM 1 remembered", "none"},
        {"Serial port map|\\Device\\VCP1", "COM6"},
    };
    for (const auto& line : expected) {
        SCOPED_TRACE(line.pszAt);
        const std::string strValue = line.pszValue;
        const std::string strActual = At(line.pszAt, strText);
        // A value ending in "*" is compared as a prefix without the "*", for lines whose tail
        // varies.
        if (strValue.back() == '*')
            EXPECT_EQ(strActual.compare(0, strValue.size() - 1, strValue, 0, strValue.size() - 1), 0)
                << strActual;
        else
            EXPECT_EQ(strActual, strValue);
    }
}

TEST_F(CSupportReportTest, LastWriteTimesAreCalendarDates) {
    // Times are Windows file times, counts of 100 ns; 10000000 ticks is one second after the
    // origin of the count, as the first case shows.
    const struct {
        uint64_t qwTime;
        const char* pszText;
    } cases[] = {
        {10000000ull, "1601-01-01 00:00:01 UTC"},
        {125963012960000000ull, "2000-02-29 12:34:56 UTC"},
        {157520160010000000ull, "2100-03-01 00:00:01 UTC"},
        {134432351990000000ull, "2026-12-31 23:59:59 UTC"},
    };
    // Each round replaces the same file entry and makes a new report; only the time changes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszText);
        SFakeFile driver;
        driver.content = MakeDriverImage();
        driver.qwLastWriteTime = c.qwTime;
        m_pFs->PutFileEntry(std::string(kDrivers) + "S5AS511.sys", driver);
        EXPECT_EQ(At("S5AS511.sys|last write", Make().strText), c.pszText);
    }
}

TEST_F(CSupportReportTest, NamesEachRunningStep5WithThePathOfItsExecutable) {
    // Only process 8 runs step5v7.exe, and the program line gives its full path.
    m_processes.AddProcess(4, "C:\\WINDOWS\\explorer.exe");
    m_processes.AddProcess(8, "D:\\Siemens\\STEP5\\S5_ST\\step5v7.exe",
                           {"C:\\WINDOWS\\system32\\kernel32.dll"});
    m_processes.AddProcess(12, "C:\\Tools\\NotSTEP5V7.EXE");
    const std::string strText = Make().strText;
    EXPECT_EQ(At("STEP 5|running", strText), "yes");
    EXPECT_EQ(At("STEP 5|program", strText), "D:\\Siemens\\STEP5\\S5_ST\\step5v7.exe");
    // The whole file name must match: NotSTEP5V7.EXE must not appear anywhere in the report.
    EXPECT_EQ(strText.find("NotSTEP5V7"), std::string::npos);

    // Once the process is gone, a new report says STEP 5 is not running.
    m_processes.RemoveProcess(8);
    EXPECT_EQ(At("STEP 5|running", Make().strText), "no");
}

TEST_F(CSupportReportTest, ReadsOnlyAndLeavesTheDialogsListsAlone) {
    // The dialog's lists as the start-up read left them.
    ReadSerialCommMap();
    const int nSerialBefore = g_arSerialComm.GetCount();
    ASSERT_GT(nSerialBefore, 0);
    // A backup copy and a temporary file that the report lists but must not touch.
    m_pFs->PutFile(std::string(kDrivers) + "S5AS511.bak", MakeDriverImage(), 0x27);
    m_pFs->PutFile(std::string(kDrivers) + "S5AS511.sys.lintra.tmp", std::vector<uint8_t>(3, 0));
    // The whole file set before the report, compared afterwards.
    const auto before = m_pFs->Files();
    const int nSettingsWrites = m_settings.WriteCount();

    const std::string strText = Make().strText;
    EXPECT_FALSE(m_pFs->ChangedAnything());
    EXPECT_EQ(m_pFs->Files(), before);
    // Every recorded call must be one of the five read operations; any other names its operation
    // and path in the failure.
    for (const SFakeFileCall& call : m_pFs->Calls()) {
        const bool bRead = call.op == EFakeFileOp::SystemDirectory || call.op == EFakeFileOp::FileExists ||
                           call.op == EFakeFileOp::LookUp || call.op == EFakeFileOp::ReadBytes ||
                           call.op == EFakeFileOp::GetAttributes;
        EXPECT_TRUE(bRead) << FakeFileOpName(call.op) << " " << call.strPath;
    }
    EXPECT_EQ(m_settings.WriteCount(), nSettingsWrites);
    // Every registry key that the report opened is closed again.
    EXPECT_EQ(m_pRegistry->GetOpenKeyCount(), 0);
    EXPECT_EQ(At("Kept and temporary files|temporary file", strText),
              "C:\\WINDOWS\\system32\\drivers\\S5AS511.sys.lintra.tmp");
    EXPECT_EQ(g_arSerialComm.GetCount(), nSerialBefore);
    // The dialog's list of virtual ports stays empty here and must remain so.
    EXPECT_EQ(g_arVirtualComm.GetCount(), 0);
}

TEST_F(CSupportReportTest, ConvertsWhatItReadsButNotWhatItIsGivenInUtf8) {
    // A converter from Latin-1, whose 0xE4 is "a umlaut" (as 1252's is): it
    // would garble UTF-8 text given to it a second time.
    m_input.ansiToUtf8 = [](const std::string& strAnsi) {
        std::string strOut;
        for (unsigned char ch : strAnsi) {
            if (ch < 0x80) {
                strOut += static_cast<char>(ch);
            } else {
                strOut += static_cast<char>(0xC0 | (ch >> 6));
                strOut += static_cast<char>(0x80 | (ch & 0x3F));
            }
        }
        return strOut;
    };
    // Already UTF-8; converted again its 0xC3 0xA4 would become four bytes, so the expected value
    // equals the input.
    m_input.toolFacts = {{"exe", "C:\\Tr\xC3\xA4ger\\LintraConfig.exe"}};
    // Read from the registry in the ANSI code page, so the report converts it: the byte 0xE4 comes
    // out as 0xC3 0xA4.
    m_pRegistry->SetString(kSerialComm, "\\Device\\VCP2", "COM\xE4");
    const std::string strText = Make().strText;
    EXPECT_EQ(At("Tool|exe", strText), "C:\\Tr\xC3\xA4ger\\LintraConfig.exe");
    EXPECT_EQ(At("Serial port map|\\Device\\VCP2", strText), "COM\xC3\xA4");
}

TEST_F(CSupportReportTest, ListsTheMessagesShownOneLineEach) {
    // A line break inside a text becomes one blank, so each message fills one "code: text" line.
    m_input.shownStatuses = {{124, "No adaptor!"}, {127, "Line one\nline two"}};
    const std::string strText = Make().strText;
    EXPECT_EQ(At("Messages shown|124", strText), "No adaptor!");
    EXPECT_EQ(At("Messages shown|127", strText), "Line one line two");
}

TEST_F(CSupportReportTest, WrapsTheTextsInTheUsersLanguageByCharacters) {
    // 30 words of four characters and six bytes: 15 of them make a line of
    // 74 characters (104 bytes), which fits the width of 76; a 16th would not.
    std::string strLong;
    // Thirty words make exactly two full lines of 15.
    for (int i = 0; i < 30; ++i) strLong += (i ? " " : "") + std::string("gr\xC3\xBC\xC3\x9F");
    const std::string strWord = "gr\xC3\xBC\xC3\x9F";
    m_input.strTitleUtf8 = strLong;
    // A 90-character word is wider than the line; it stays whole on its own line and "tail" moves
    // to the next.
    m_input.astrDiagnosisUtf8[kDiagnosisInOrder] = std::string(90, 'x') + " tail";
    const std::string strText = Make().strText;
    std::string strLine15;
    for (int i = 0; i < 15; ++i) strLine15 += (i ? " " : "") + strWord;
    // Title lines, a blank line, the wrapped diagnosis, a blank line, then the [Report] heading.
    const std::string strExpected =
        strLine15 + "\r\n" + strLine15 + "\r\n\r\n" + std::string(90, 'x') + "\r\ntail\r\n\r\n[Report]";
    EXPECT_EQ(strText.compare(0, strExpected.size(), strExpected), 0) << strText;
}

}  // namespace

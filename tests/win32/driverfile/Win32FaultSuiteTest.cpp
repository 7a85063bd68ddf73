// Every file call of the first backup, an apply, a restore and a restore
// beside a backup copy of another release fails in turn, on real files in the prefix's driver directory: the
// 1st, the 2nd, the 3rd call... until the operation completes without reaching the fault. In the error
// variant only that call fails and the routine goes on; in the crash variant every call from there on fails,
// as after a power loss, and a normal start and apply must then recover. In the dropped-bits variant every
// call from there on that sets attributes reports success but leaves hidden and system unset, as Wine does
// when it cannot store them.
//
// In the held variants the failing calls look like calls on a file that
// another program holds open, so that the writer pauses and tries again: the
// held-once variant fails only the Nth call, the held-from variant every
// call from the Nth on. The retries must stay bounded and sound.
//
// After every run: the driver file holds its old or its new content, the
// backup copy is byte for byte the unpatched file with read-only, hidden
// and system set, success means the new content and a good backup are in
// place, and no temporary file is left; other files in the directory are
// never touched. A backup copy of another release is never the new content:
// whatever call fails, it is not copied over the driver file.
#include <map>
#include <sstream>

#include "driverfile/FileReplacement.h"
#include "driverfile/PeImage.h"
#include "tests/support/DriverImage.h"
#include "tests/support/FaultingFileSystem.h"
#include "tests/win32/driverfile/Win32DriverFiles.h"

namespace {

constexpr DWORD kRhs = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
constexpr int kMaxPoints = 500;  // far beyond any operation; stops a runaway loop

const char* const kDefaultNames[4] = {"\\Device\\Serial0", "\\Device\\Serial1", "\\Device\\Serial2",
                                      "\\Device\\Serial3"};
const char* const kAdapterNames[4] = {"\\Device\\VCP0", "\\Device\\VCP1", "\\Device\\Serial2",
                                      "\\Device\\Serial3"};

enum class EOperation { FirstBackup, Apply, Restore, ForeignRestore };

const char* OperationName(EOperation op) {
    switch (op) {
        case EOperation::FirstBackup:
            return "first backup";
        case EOperation::Apply:
            return "apply";
        case EOperation::Restore:
            return "restore";
        case EOperation::ForeignRestore:
            return "restore beside a foreign copy";
    }
    return "?";
}

/// A file's content and attributes, or its absence.
struct SFileState {
    bool bExists = false;
    std::vector<uint8_t> content;
    DWORD dwAttributes = 0;
    bool operator==(const SFileState& other) const {
        return bExists == other.bExists && content == other.content && dwAttributes == other.dwAttributes;
    }
};

SFileState StateOf(const std::string& strPath) {
    SFileState state;
    state.bExists = RealFileExists(strPath);
    if (state.bExists) {
        state.content = ReadRealFile(strPath);
        state.dwAttributes = RealAttributes(strPath);
    }
    return state;
}

void SetAssignments(const char* const (&apszNames)[4]) {
    for (int i = 0; i < 4; ++i) SetPortAssignment(i, apszNames[i]);
}

class Win32FaultSuiteTest : public CRealDriverDirectoryTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CRealDriverDirectoryTest::SetUp());
        RemoveOurs();
        // Neighbours that must never be touched, among them names close to
        // ours and the temporary file of an older build.
        for (const char* pszName : {"lcf1A2B.tmp", "S5AS511.org.lintra.tmp", "S5AS511.sys.lintra.tmp.keep",
                                    "S5AS511.lintra.tmp", "OTHER.sys"}) {
            const std::string strPath = m_strDirectory + "\\" + pszName;
            WriteRealFile(strPath, PseudoRandomBytes(300, static_cast<uint32_t>(strPath.size())),
                          FILE_ATTRIBUTE_ARCHIVE | kRhs);
            m_neighbours[strPath] = StateOf(strPath);
        }
        m_listingBefore = DirectoryListing(m_strDirectory);
    }

    void TearDown() override {
        SetDriverFileSystem(nullptr);
        RemoveOurs();
        for (const auto& neighbour : m_neighbours) RemoveRealFile(neighbour.first);
        ResetProcessState();
    }

    void RemoveOurs() {
        for (const std::string& strPath : {m_strDriver, m_strBackup}) {
            RemoveRealFile(strPath);
            RemoveRealFile(TemporaryPathOf(strPath));
        }
    }

    /// The files before the operation, and the driver contents it may leave.
    void Prepare(EOperation op) {
        RemoveOurs();
        SDriverImageOptions options;
        options.dwSeed = 3;
        if (op == EOperation::FirstBackup) {
            options.dwChecksumField = 0x13385;  // a known, unpatched version
            m_driver = MakeDriverImage(options);
            WriteRealFile(m_strDriver, m_driver, FILE_ATTRIBUTE_ARCHIVE);
            m_backup = m_driver;
            SetAssignments(kAdapterNames);
        } else {
            options.dwChecksumField = 0x4711;  // patched earlier
            options.astrFirstCopy[0] = options.astrSecondCopy[0] = u"\\Device\\VCP9";
            m_driver = MakeDriverImage(options);
            WriteRealFile(m_strDriver, m_driver, FILE_ATTRIBUTE_ARCHIVE);
            // The original of the driver (its section bytes), or another release's.
            SDriverImageOptions backupOptions;
            backupOptions.dwChecksumField = kRestoreChecksum;
            backupOptions.dwSeed = op == EOperation::ForeignRestore ? 8 : options.dwSeed;
            m_backup = MakeDriverImage(backupOptions);
            WriteRealFile(m_strBackup, m_backup, FILE_ATTRIBUTE_ARCHIVE | kRhs);
            SetAssignments(op == EOperation::Apply ? kAdapterNames : kDefaultNames);
        }
        m_newContents.clear();
        if (op == EOperation::Restore) m_newContents.push_back(m_backup);
        // The patch, also the restore's fallback when the backup cannot be copied.
        if (op != EOperation::FirstBackup) m_newContents.push_back(Patched(m_driver));
    }

    /// The image with the current assignments in both tables and its checksum.
    static std::vector<uint8_t> Patched(std::vector<uint8_t> image) {
        for (size_t i = 0; i < 4; ++i) {
            const std::u16string strName = Widen(g_strPortAssignment[i]);
            PutSlotName(image, kNameTableOffset + kNameSlotBytes * i, strName);
            PutSlotName(image, kNameTableCopyOffset + kNameSlotBytes * i, strName);
        }
        EXPECT_TRUE(UpdateImageChecksum(image.data(), static_cast<uint32_t>(image.size())));
        return image;
    }

    static bool Run(EOperation op) {
        return op == EOperation::FirstBackup ? CheckDriverVersion() == kDriverVersionBackupPresent
                                             : WriteDeviceNameTable();
    }

    bool BackupIsGood() const {
        const SFileState backup = StateOf(m_strBackup);
        return backup.bExists && backup.content == m_backup && (backup.dwAttributes & kRhs) == kRhs;
    }

    bool DriverIsOneOf(const std::vector<std::vector<uint8_t>>& contents) const {
        const std::vector<uint8_t> driver = ReadRealFile(m_strDriver);
        for (const std::vector<uint8_t>& content : contents) {
            if (driver == content) return true;
        }
        return false;
    }

    /// What must hold after every run, faulted or not. Right after a crash
    /// the temporary file may still be there; the next start removes it.
    void ExpectSound(EOperation op, bool bSucceeded, bool bCrashed) {
        std::vector<std::vector<uint8_t>> allowed = m_newContents;
        allowed.push_back(m_driver);
        EXPECT_TRUE(DriverIsOneOf(allowed)) << "the driver file is neither old nor new";
        if (op == EOperation::FirstBackup) {
            EXPECT_TRUE(!RealFileExists(m_strBackup) || BackupIsGood())
                << "a backup copy that is not the whole, protected, unpatched file";
            if (bSucceeded) {
                EXPECT_TRUE(BackupIsGood()) << "success without a good backup copy";
            }
        } else {
            EXPECT_TRUE(BackupIsGood()) << "the backup copy changed";
            if (bSucceeded) {
                EXPECT_TRUE(DriverIsOneOf(m_newContents)) << "success without the new content";
            }
        }
        if (!bCrashed) ExpectNoDebris();
    }

    void ExpectNoDebris() {
        std::set<std::string> listing = DirectoryListing(m_strDirectory);
        listing.erase("S5AS511.sys");
        listing.erase("S5AS511.bak");
        EXPECT_EQ(m_listingBefore, listing) << "files appeared or went in the driver directory";
        for (const auto& neighbour : m_neighbours)
            EXPECT_TRUE(neighbour.second == StateOf(neighbour.first)) << neighbour.first << " was touched";
    }

    /// A normal start and an apply after the crash, without faults.
    void ExpectRecovery(EOperation op) {
        SetDriverFileSystem(nullptr);
        EXPECT_EQ(kDriverVersionBackupPresent, CheckDriverVersion()) << "the next start fails";
        ExpectNoDebris();
        EXPECT_TRUE(BackupIsGood()) << "no good backup copy after the next start";
        std::vector<std::vector<uint8_t>> allowed = m_newContents;
        allowed.push_back(m_driver);
        EXPECT_TRUE(DriverIsOneOf(allowed)) << "the driver file is neither old nor new";

        EXPECT_TRUE(WriteDeviceNameTable()) << "the apply after the next start fails";
        const std::vector<std::vector<uint8_t>> expected =
            op == EOperation::FirstBackup ? std::vector<std::vector<uint8_t>>{Patched(m_driver)}
                                          : m_newContents;
        EXPECT_TRUE(DriverIsOneOf(expected)) << "the apply after the next start wrote something else";
        EXPECT_TRUE(BackupIsGood());
        ExpectNoDebris();
    }

    /// Runs the operation with call 1, 2, 3... failing until it completes
    /// without reaching the fault; returns how many calls it has.
    int FailEveryCall(EOperation op, CFaultingFileSystem::EMode mode, bool bInUse) {
        CFaultingFileSystem faulting(DriverFileSystem());
        faulting.FailAsInUse(bInUse);
        for (int nCall = 1; nCall <= kMaxPoints; ++nCall) {
            Prepare(op);
            faulting.Arm(mode, nCall);
            SetDriverFileSystem(&faulting);
            const bool bSucceeded = Run(op);
            SetDriverFileSystem(nullptr);
            EXPECT_LE(faulting.Pauses(), kInUseRetries) << "the retries are not bounded";
            if (!bInUse) {
                EXPECT_EQ(0, faulting.Pauses()) << "a failure of another kind was tried again";
            }
            if (!faulting.FaultReached()) {
                ExpectSound(op, bSucceeded, false);
                EXPECT_TRUE(bSucceeded) << "fails without a fault:\n" << faulting.Log();
                return nCall - 1;
            }
            SCOPED_TRACE(std::string(OperationName(op)) + ", call " + std::to_string(nCall) + " fails\n" +
                         faulting.Log());
            if (bInUse && mode == CFaultingFileSystem::EMode::FailOne && op != EOperation::FirstBackup) {
                EXPECT_TRUE(bSucceeded) << "a file held for one call was not written after the pause";
            }
            const bool bCrashed = mode == CFaultingFileSystem::EMode::FailFrom;
            ExpectSound(op, bSucceeded, bCrashed);
            if (bCrashed) ExpectRecovery(op);
            if (HasFailure()) return nCall;
        }
        ADD_FAILURE() << "no end after " << kMaxPoints << " calls";
        return kMaxPoints;
    }

    void RunSuite(CFaultingFileSystem::EMode mode, const char* pszVariant, bool bInUse = false) {
        std::ostringstream report;
        report << pszVariant << " variant:";
        for (EOperation op :
             {EOperation::FirstBackup, EOperation::Apply, EOperation::Restore, EOperation::ForeignRestore}) {
            const int nPoints = FailEveryCall(op, mode, bInUse);
            report << (op == EOperation::FirstBackup ? " " : ", ") << OperationName(op) << " " << nPoints
                   << " points";
            if (HasFailure()) break;
        }
        report << (HasFailure() ? ", FAILING" : ", 0 failing");
        RecordProperty("report", report.str());
        std::printf("%s\n", report.str().c_str());
    }

    std::set<std::string> m_listingBefore;
    std::map<std::string, SFileState> m_neighbours;
    std::vector<uint8_t> m_driver, m_backup;
    std::vector<std::vector<uint8_t>> m_newContents;
};

}  // namespace

TEST_F(Win32FaultSuiteTest, EveryCallFailsOnceAsAnIoError) {
    RunSuite(CFaultingFileSystem::EMode::FailOne, "error");
}

TEST_F(Win32FaultSuiteTest, EveryCallFromOneOnFailsAsAPowerLoss) {
    RunSuite(CFaultingFileSystem::EMode::FailFrom, "crash");
}

TEST_F(Win32FaultSuiteTest, EveryCallFailsOnceAsOnAFileHeldForAMoment) {
    RunSuite(CFaultingFileSystem::EMode::FailOne, "held-once", true);
}

TEST_F(Win32FaultSuiteTest, EveryCallFromOneOnFailsAsOnAFileHeldForGood) {
    RunSuite(CFaultingFileSystem::EMode::FailFrom, "held-from", true);
}

TEST_F(Win32FaultSuiteTest, EveryCallFromOneOnDropsHiddenAndSystemWithoutAnError) {
    RunSuite(CFaultingFileSystem::EMode::DropFrom, "dropped-bits");
}

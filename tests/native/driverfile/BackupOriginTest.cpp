// A backup copy that is not the original of the installed driver file: when
// it is recognised, what is kept, and that the old copy is never lost.
#include <gtest/gtest.h>

#include <functional>

#include "tests/native/driverfile/DriverFileFixture.h"
#include "tests/support/FailingCalls.h"
#include "tests/support/FaultingFileSystem.h"

namespace {

class BackupOriginTest : public CDriverFileFixture {
protected:
    /// An unpatched driver of a known version, of the installed release.
    static std::vector<uint8_t> Installed() { return MakeDriverImage(); }
    /// The driver of another release: other bytes in its sections.
    static std::vector<uint8_t> OtherRelease() {
        SDriverImageOptions options;
        options.dwSeed = 2;
        return MakeDriverImage(options);
    }
    /// The installed release, patched: other names and checksum.
    static std::vector<uint8_t> Patched() {
        SDriverImageOptions options;
        options.dwChecksumField = 0x4242;
        options.astrFirstCopy[0] = options.astrSecondCopy[0] = u"\\Device\\VCP0";
        return MakeDriverImage(options);
    }
    std::string Kept(const char* pszSuffix) const { return m_strBackup + pszSuffix; }
};

TEST_F(BackupOriginTest, ABackupCopyIsJudgedByTheBytesThatAPatchLeavesAlone) {
    struct SCase {
        const char* pszName;
        std::vector<uint8_t> driver;
        std::vector<uint8_t> backup;
        int nExpected;
    };
    std::vector<uint8_t> oneByteOff = Installed();
    oneByteOff[kDriverFileSize - 1] ^= 1;
    std::vector<uint8_t> namesOnly = Installed();
    PutSlotName(namesOnly, kNameTableCopyOffset + 3 * kNameSlotBytes, u"\\Device\\XYZ");
    std::vector<uint8_t> shortDriver = Installed();
    shortDriver.pop_back();
    std::vector<uint8_t> longBackup = Installed();
    longBackup.push_back(0);
    const SCase cases[] = {
        {"the same file", Installed(), Installed(), kBackupOriginal},
        {"driver patched since", Patched(), Installed(), kBackupOriginal},
        {"only a table copy differs", Installed(), namesOnly, kBackupOriginal},
        {"another release", Installed(), OtherRelease(), kBackupForeign},
        {"the last byte differs", Installed(), oneByteOff, kBackupForeign},
        {"backup one byte longer", Installed(), longBackup, kBackupForeign},
        {"backup empty", Installed(), {}, kBackupForeign},
        {"driver not driver-sized", shortDriver, OtherRelease(), kBackupNotCompared},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_fs.PutFile(m_strDriver, c.driver);
        m_fs.PutFile(m_strBackup, c.backup, kAttributesProtected);
        EXPECT_EQ(c.nExpected, CompareBackupWithDriver());
        EXPECT_FALSE(m_fs.ChangedAnything());
    }
    m_fs.EraseFile(m_strBackup);
    EXPECT_EQ(kBackupNotCompared, CompareBackupWithDriver()) << "no backup copy";
    m_fs.PutFile(m_strBackup, OtherRelease());
    m_fs.SetLocked(m_strBackup, true);
    EXPECT_EQ(kBackupNotCompared, CompareBackupWithDriver()) << "unreadable backup copy";
}

TEST_F(BackupOriginTest, AForeignCopyBesideAnUnpatchedDriverIsKeptAndANewOneMade) {
    const std::vector<uint8_t> foreign = OtherRelease();
    m_fs.PutFile(m_strDriver, Installed());
    m_fs.PutFile(m_strBackup, foreign, kAttributesProtected | 0x20);
    const SFakeFile oldBackup = m_fs.File(m_strBackup);

    std::string strKept;
    EXPECT_EQ(kBackupRenewed, CheckBackupOrigin(strKept));
    EXPECT_EQ(Kept(".old"), strKept);
    EXPECT_TRUE(m_fs.File(strKept) == oldBackup)
        << "the old copy is kept unchanged, attributes and times too";
    EXPECT_TRUE(Installed() == m_fs.File(m_strBackup).content);
    EXPECT_EQ(kAttributesProtected, m_fs.File(m_strBackup).dwAttributes & kAttributesProtected);
    EXPECT_TRUE(Installed() == m_fs.File(m_strDriver).content) << "the driver file is only read";
    EXPECT_EQ(std::vector<std::string>({strKept}), StrayFiles());

    // The next start finds the fresh copy and changes nothing.
    const auto before = Snapshot();
    EXPECT_EQ(kBackupOriginal, CheckBackupOrigin(strKept));
    EXPECT_EQ(before, Snapshot());
}

TEST_F(BackupOriginTest, AForeignCopyBesideAPatchedOrUnknownDriverStaysAsItIs) {
    std::vector<uint8_t> knownButRenamed = Installed();
    PutSlotName(knownButRenamed, kNameTableOffset, u"\\Device\\VCP0");
    std::vector<uint8_t> secondCopyRenamed = Installed();
    PutSlotName(secondCopyRenamed, kNameTableCopyOffset + kNameSlotBytes, u"\\Device\\VCP0");
    SDriverImageOptions unknown;
    unknown.dwChecksumField = 0x3385;
    const std::vector<uint8_t> drivers[] = {Patched(), knownButRenamed, secondCopyRenamed,
                                            MakeDriverImage(unknown)};
    for (const std::vector<uint8_t>& driver : drivers) {
        SCOPED_TRACE(&driver - drivers);
        m_fs.PutFile(m_strDriver, driver);
        m_fs.PutFile(m_strBackup, OtherRelease(), kAttributesProtected);
        m_fs.ClearCalls();
        const auto before = Snapshot();
        std::string strKept = "x";
        EXPECT_EQ(kBackupForeign, CheckBackupOrigin(strKept));
        EXPECT_EQ("", strKept);
        EXPECT_EQ(before, Snapshot());
    }
}

TEST_F(BackupOriginTest, ATakenKeptNameMovesOnToTheNextAndNoneFreeChangesNothing) {
    m_fs.PutFile(m_strDriver, Installed());
    m_fs.PutFile(m_strBackup, OtherRelease(), kAttributesProtected);
    m_fs.PutFile(Kept(".old"), {1});
    std::string strKept;
    EXPECT_EQ(kBackupRenewed, CheckBackupOrigin(strKept));
    EXPECT_EQ(Kept(".old2"), strKept);
    EXPECT_TRUE(std::vector<uint8_t>({1}) == m_fs.File(Kept(".old")).content);

    m_fs.PutFile(m_strBackup, OtherRelease(), kAttributesProtected);
    for (const char* pszSuffix : {".old3", ".old4", ".old5", ".old6", ".old7", ".old8", ".old9"})
        m_fs.PutFile(Kept(pszSuffix), {2});
    const auto before = Snapshot();
    EXPECT_EQ(kBackupRenewFailed, CheckBackupOrigin(strKept));
    EXPECT_EQ(before, Snapshot());
}

// The start's check guards every later write: whichever call fails, a
// foreign copy is never answered "original". A comparison that could not be
// made answers kBackupNotCompared and leaves every file as it was; only a
// driver file that is not driver-sized, which the table read refuses, lets
// the start go on without an answer.
TEST_F(BackupOriginTest, AStartCheckThatCannotCompareNeverAnswersOriginal) {
    CFaultingFileSystem faulting(m_fs);
    SetDriverFileSystem(&faulting);
    const struct {
        const char* pszCase;
        std::vector<uint8_t> driver;
    } cases[] = {
        {"unpatched driver", Installed()},
        {"patched driver", Patched()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        ForEachFailingCall(
            ECallFault::Error,
            [&]() -> ICallFaults& {
                for (const std::string& strPath : m_fs.FilePaths()) m_fs.EraseFile(strPath);
                m_fs.PutFile(m_strDriver, c.driver);
                m_fs.PutFile(m_strBackup, OtherRelease(), kAttributesProtected);
                return faulting;
            },
            [&] {
                const auto before = Snapshot();
                std::string strKept;
                const int nResult = CheckBackupOrigin(strKept);
                SCOPED_TRACE(faulting.Log());
                EXPECT_NE(kBackupOriginal, nResult);
                if (nResult == kBackupNotCompared) {
                    EXPECT_EQ(before, Snapshot());
                    EXPECT_EQ("", strKept);
                }
            });
    }

    SetDriverFileSystem(&m_fs);
    std::vector<uint8_t> shortDriver = Installed();
    shortDriver.pop_back();
    m_fs.PutFile(m_strDriver, shortDriver);
    std::string strKept;
    EXPECT_EQ(kBackupOriginal, CheckBackupOrigin(strKept)) << "the table read refuses this driver file";
}

// Every file call of the renewal fails in turn, once as an I/O error and
// once as the machine stopping there: the old copy always survives, under
// its own name or the kept one, and a file at the backup path is either the
// old copy or a complete, protected new one.
TEST_F(BackupOriginTest, EveryFailedCallLeavesTheOldCopyAndNoHalfMadeBackup) {
    const std::vector<uint8_t> foreign = OtherRelease();
    CFaultingFileSystem faulting(m_fs);
    SetDriverFileSystem(&faulting);
    std::string strKept;
    faulting.Arm(CFaultingFileSystem::EMode::Off, 0);
    m_fs.PutFile(m_strDriver, Installed());
    m_fs.PutFile(m_strBackup, foreign, kAttributesProtected);
    ASSERT_EQ(kBackupRenewed, CheckBackupOrigin(strKept));
    const int nCalls = faulting.Calls();
    ASSERT_GT(nCalls, 5);

    for (const ECallFault eFault : {ECallFault::Error, ECallFault::Crash}) {
        ForEachFailingCall(
            eFault,
            [&]() -> ICallFaults& {
                for (const std::string& strPath : m_fs.FilePaths()) m_fs.EraseFile(strPath);
                m_fs.PutFile(m_strDriver, Installed());
                m_fs.PutFile(m_strBackup, foreign, kAttributesProtected);
                return faulting;
            },
            [&] {
                const int nResult = CheckBackupOrigin(strKept);
                SCOPED_TRACE(faulting.Log());

                int nOldCopies = 0;
                for (const std::string& strPath : m_fs.FilePaths()) {
                    if (m_fs.File(strPath).content == foreign) ++nOldCopies;
                }
                EXPECT_EQ(1, nOldCopies) << "the old copy is kept, once";
                if (m_fs.HasFile(m_strBackup) && m_fs.File(m_strBackup).content != foreign) {
                    EXPECT_TRUE(Installed() == m_fs.File(m_strBackup).content);
                    EXPECT_EQ(kAttributesProtected,
                              m_fs.File(m_strBackup).dwAttributes & kAttributesProtected);
                }
                EXPECT_TRUE(Installed() == m_fs.File(m_strDriver).content);
                if (nResult == kBackupRenewed) {
                    EXPECT_TRUE(foreign == m_fs.File(strKept).content);
                    EXPECT_TRUE(m_fs.HasFile(m_strBackup));
                } else {
                    EXPECT_EQ("", strKept);
                }
                // Only a temporary file of ours may be left, for the next start.
                for (const std::string& strPath : StrayFiles()) {
                    EXPECT_TRUE(strPath == Kept(".old") || strPath == m_strBackup + ".lintra.tmp") << strPath;
                }
            });
    }
}

}  // namespace

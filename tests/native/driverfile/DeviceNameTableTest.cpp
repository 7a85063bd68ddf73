/*
 * Tests the reading, comparing and patching of the four COM port device names stored twice in a
 * fixed-size driver image, run against a fake file system (m_fs) and a fake checksum library
 * (m_checksum) that the fixture installs. ReadDeviceNameTable fills the global g_strPortAssignment
 * from the first table copy, and CheckDeviceNameTableUnchanged later compares the file against
 * what the last successful read stored, so a read must come first. WriteDeviceNameTable either
 * copies an original backup copy back, when all four names are the defaults and the backup holds
 * kRestoreChecksum, or patches both table copies and stores a recomputed PE checksum. Refusals,
 * failures injected at each file call, files held in use, interrupted writes and the checksum
 * library's loading are each checked to leave files as they were or fully written. The last tests
 * check each port's default name and which names can be written into a slot.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "base/Errors.h"
#include "driverfile/PeImage.h"
#include "strings/AssembledStrings.h"
#include "tests/native/driverfile/DriverFileFixture.h"
#include "tests/support/FaultingFileSystem.h"
#include "tests/support/PeChecksum.h"

namespace {

// Both times have nonzero low 32 bits, so a written driver file that carries them shows that the
// times were taken from the backup copy.
constexpr uint64_t kBackupCreation = 0x01D2000012345678ull;
constexpr uint64_t kBackupLastWrite = 0x01D2000087654321ull;

// Builds a patched driver file and an original backup copy of one release in the fake file system;
// the code under test reads and writes the global port assignments that these tests set and check.
class DeviceNameTableTest : public CDriverFileFixture {
protected:
    /// The seed of the section bytes of the installed release.
    static constexpr uint32_t kReleaseSeed = 11;

    /// A patched driver file beside an unpatched backup copy (restore value
    /// 0x3385), both with protecting attributes.
    void PutDriverAndBackup(const std::vector<uint8_t>& driver, uint32_t dwBackupChecksum = kRestoreChecksum,
                            uint32_t dwDriverAttributes = 0x27) {
        // The default 0x27 is 0x20 plus the three low bits 0x7 that a written driver file is
        // expected to lose, so each write test shows whether that protection was cleared.
        m_fs.PutFile(m_strDriver, driver, dwDriverAttributes);
        SFakeFile backup;
        SDriverImageOptions options;
        // This field decides the restore shortcut: only kRestoreChecksum lets the backup be copied
        // back, while 0x13385 or 0x3386 send the default names down the patch path instead.
        options.dwChecksumField = dwBackupChecksum;
        // The same release as the driver file (its seed); its default names
        // tell a restored file from a patched one.
        options.dwSeed = kReleaseSeed;
        // Left at its default names and sharing kReleaseSeed with Driver(), this image differs
        // from the driver file only in its names and checksum field.
        backup.content = MakeDriverImage(options);
        backup.dwAttributes = 0x27;
        backup.qwCreationTime = kBackupCreation;
        backup.qwLastWriteTime = kBackupLastWrite;
        // PutFileEntry stores the whole entry, attributes and times included, so a later
        // operator== on the backup shows that none of it changed.
        m_fs.PutFileEntry(m_strBackup, backup);
    }

    // Both table copies get the same four names, and the checksum field 0x4711 is not
    // kRestoreChecksum, so the result is a patched driver of the installed release.
    static std::vector<uint8_t> Driver(const std::u16string (&astrNames)[4]) {
        SDriverImageOptions options;
        options.dwChecksumField = 0x4711;
        options.dwSeed = kReleaseSeed;
        for (int i = 0; i < 4; ++i) options.astrFirstCopy[i] = options.astrSecondCopy[i] = astrNames[i];
        return MakeDriverImage(options);
    }

    // Two adapter names and two defaults, so these four names are never the full default set and
    // writing them never takes the restore shortcut.
    static std::vector<uint8_t> Driver() {
        const std::u16string astrNames[4] = {u"\\Device\\VCP0", u"\\Device\\VCP1", u"\\Device\\Serial2",
                                             u"\\Device\\Serial3"};
        return Driver(astrNames);
    }

    // EXPECT_EQ of a const char* against the std::string element compares text, not pointers.
    void ExpectAssignments(const char* a, const char* b, const char* c, const char* d) {
        EXPECT_EQ(a, g_strPortAssignment[0]);
        EXPECT_EQ(b, g_strPortAssignment[1]);
        EXPECT_EQ(c, g_strPortAssignment[2]);
        EXPECT_EQ(d, g_strPortAssignment[3]);
    }
};

// --- Reading ---------------------------------------------------------------

TEST_F(DeviceNameTableTest, ReadsNamesOfFirstCopy) {
    // "\\Device\\" is 8 units and "Serial10" 8 more, so this name fills all 16 units of a 32-byte
    // slot and leaves no terminating zero; the read has to stop at the slot's end.
    const std::u16string strFull = u"\\Device\\Serial10";  // 16 units, no zero unit in its slot
    // case, first copy, second copy, expected names
    const struct {
        const char* pszCase;
        std::u16string astrFirst[4];
        std::u16string astrSecond[4];
        const char* apszExpected[4];
    } cases[] = {
        {"defaults",
         {u"\\Device\\Serial0", u"\\Device\\Serial1", u"\\Device\\Serial2", u"\\Device\\Serial3"},
         {u"\\Device\\Serial0", u"\\Device\\Serial1", u"\\Device\\Serial2", u"\\Device\\Serial3"},
         {"\\Device\\Serial0", "\\Device\\Serial1", "\\Device\\Serial2", "\\Device\\Serial3"}},
        {"copies differ",
         {u"\\Device\\VCP0", u"\\Device\\VCP1", u"\\Device\\VCP2", u"\\Device\\VCP3"},
         {u"\\Device\\X0", u"\\Device\\X1", u"\\Device\\X2", u"\\Device\\X3"},
         {"\\Device\\VCP0", "\\Device\\VCP1", "\\Device\\VCP2", "\\Device\\VCP3"}},
        {"empty slots",
         {u"", u"\\Device\\VCP1", u"", u""},
         {u"A", u"B", u"C", u"D"},
         {"", "\\Device\\VCP1", "", ""}},
        {"full slots stop at 16 units",
         {strFull, strFull, strFull, strFull},
         {strFull, u"", u"", u""},
         {"\\Device\\Serial10", "\\Device\\Serial10", "\\Device\\Serial10", "\\Device\\Serial10"}},
        {"full last slot before the second copy",
         {u"a", u"b", u"c", u"0123456789abcdef"},
         {u"\\Device\\Serial0", u"b", u"c", u"d"},
         {"a", "b", "c", "0123456789abcdef"}},
        {"unconvertible name gives empty",
         {u"\\Device\\\u00e9", u"\\Device\\VCP1", u"a", u"b"},
         {u"", u"", u"", u""},
         {"", "\\Device\\VCP1", "a", "b"}},
    };
    // In the "full last slot before the second copy" case the fourth slot is full, so a read that
    // ran past it would pick up the next slot's "\\Device\\Serial0".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        SDriverImageOptions options;
        for (int i = 0; i < 4; ++i) {
            options.astrFirstCopy[i] = c.astrFirst[i];
            options.astrSecondCopy[i] = c.astrSecond[i];
        }
        m_fs.PutFile(m_strDriver, MakeDriverImage(options));
        // Every assignment is set to "x" first, so a slot that the read did not store shows up as
        // "x" rather than as the expected name.
        SetAssignments("x", "x", "x", "x");
        // The read still succeeds for an empty or unconvertible name: that slot yields "", as the
        // "empty slots" and "unconvertible name gives empty" cases expect, and the other slots are
        // read normally.
        ASSERT_TRUE(ReadDeviceNameTable());
        ExpectAssignments(c.apszExpected[0], c.apszExpected[1], c.apszExpected[2], c.apszExpected[3]);
    }
    // A read only looks: after all six cases the fake records no change to any file.
    EXPECT_FALSE(m_fs.ChangedAnything());
}

TEST_F(DeviceNameTableTest, ReadFailureKeepsAssignments) {
    // The image has kDriverFileSize bytes, which the cases below name as 15360 by calling the
    // image one byte shorter 15359 and one byte longer 15361; both must be refused.
    const std::vector<uint8_t> image = MakeDriverImage();
    // case, set-up of the driver file
    const struct {
        const char* pszCase;
        std::function<void(CFakeDriverFileSystem&, const std::string&)> prepare;
    } cases[] = {
        {"missing", [](CFakeDriverFileSystem&, const std::string&) {}},
        {"0 bytes", [](CFakeDriverFileSystem& fs, const std::string& d) { fs.PutFile(d, {}); }},
        {"216 bytes",
         [&](CFakeDriverFileSystem& fs, const std::string& d) {
             // The file ends right before the four-byte checksum field at offset 216.
             fs.PutFile(d, {image.begin(), image.begin() + 216});
         }},
        {"15359 bytes",
         [&](CFakeDriverFileSystem& fs, const std::string& d) {
             fs.PutFile(d, {image.begin(), image.end() - 1});
         }},
        {"15361 bytes",
         [&](CFakeDriverFileSystem& fs, const std::string& d) {
             std::vector<uint8_t> longer = image;
             longer.push_back(0);
             fs.PutFile(d, longer);
         }},
        {"locked",
         [&](CFakeDriverFileSystem& fs, const std::string& d) {
             fs.PutFile(d, image);
             fs.SetLocked(d, true);
         }},
        {"cannot be opened",
         [&](CFakeDriverFileSystem& fs, const std::string& d) {
             fs.PutFile(d, image);
             fs.FailOn(EFakeFileOp::ReadBytes);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        // Each case gets a new fake, so one case's lock or FailOn does not carry into the next;
        // SetDriverFileSystem points the code under test at it.
        CFakeDriverFileSystem fs;
        SetDriverFileSystem(&fs);
        c.prepare(fs, m_strDriver);
        // Each port gets a distinct value, so the check below also shows that no assignment was
        // cleared or shifted to another port.
        SetAssignments("a", "b", "c", "d");
        EXPECT_FALSE(ReadDeviceNameTable());
        ExpectAssignments("a", "b", "c", "d");
        EXPECT_FALSE(fs.ChangedAnything());
    }
}

TEST_F(DeviceNameTableTest, TheTableIsComparedAgainWithWhatWasRead) {
    const std::vector<uint8_t> read = Driver();
    // case, what another program did to the driver file after the read, the result
    const struct {
        const char* pszCase;
        std::function<void(CFakeDriverFileSystem&, const std::string&)> change;
        int nExpected;
    } cases[] = {
        {"nothing", [](CFakeDriverFileSystem&, const std::string&) {}, kTableUnchanged},
        {"checksum field and section bytes only",
         [&](CFakeDriverFileSystem& fs, const std::string& d) {
             std::vector<uint8_t> other = read;
             // Byte 1000 lies outside the tables, which occupy bytes 12328 to 12583, and neither
             // it nor the checksum field counts in the comparison, so the answer stays
             // kTableUnchanged.
             other[kChecksumFieldOffset] ^= 0xFF;
             other[1000] ^= 0xFF;
             fs.PutFile(d, other);
         },
         kTableUnchanged},
        {"a name of the first copy",
         [&](CFakeDriverFileSystem& fs, const std::string& d) {
             std::vector<uint8_t> other = read;
             PutSlotName(other, kNameTableOffset + kNameSlotBytes * 2, u"\\Device\\VCP7");
             fs.PutFile(d, other);
         },
         kTableChanged},
        {"a name of the second copy only",
         [&](CFakeDriverFileSystem& fs, const std::string& d) {
             std::vector<uint8_t> other = read;
             // Only the second copy is changed, yet the answer is kTableChanged: both copies are
             // compared, not just the first one that the read takes names from.
             PutSlotName(other, kNameTableCopyOffset + kNameSlotBytes * 3, u"\\Device\\VCP7");
             fs.PutFile(d, other);
         },
         kTableChanged},
        {"a byte after a name's end",
         [&](CFakeDriverFileSystem& fs, const std::string& d) {
             std::vector<uint8_t> other = read;
             // The first slot holds "\\Device\\VCP0", 12 units or 24 bytes, so its last byte is a
             // padding zero; setting it to 0x41 leaves the name as read, but it still counts as a
             // change, because whole slots are compared.
             other[kNameTableOffset + kNameSlotBytes - 1] = 0x41;
             fs.PutFile(d, other);
         },
         kTableChanged},
        {"removed", [](CFakeDriverFileSystem& fs, const std::string& d) { fs.RemoveFile(d.c_str()); },
         kTableUnreadable},
        {"cut short",
         [&](CFakeDriverFileSystem& fs, const std::string& d) {
             // A file one byte short cannot be compared at all, so the answer is kTableUnreadable
             // and not kTableChanged.
             fs.PutFile(d, {read.begin(), read.end() - 1});
         },
         kTableUnreadable},
        {"locked", [](CFakeDriverFileSystem& fs, const std::string& d) { fs.SetLocked(d, true); },
         kTableUnreadable},
        {"cannot be opened",
         [](CFakeDriverFileSystem& fs, const std::string&) { fs.FailOn(EFakeFileOp::ReadBytes); },
         kTableUnreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        CFakeDriverFileSystem fs;
        SetDriverFileSystem(&fs);
        fs.PutFile(m_strDriver, read);
        // The comparison measures the file against the tables stored by this read, so the read has
        // to succeed first.
        ASSERT_TRUE(ReadDeviceNameTable());
        c.change(fs, m_strDriver);
        // The file set is recorded before the comparison, so the check below catches any write it
        // makes, whatever it answers.
        const auto before = fs.Files();
        EXPECT_EQ(c.nExpected, CheckDeviceNameTableUnchanged());
        EXPECT_TRUE(before == fs.Files()) << "the comparison changed a file";
    }
}

TEST_F(DeviceNameTableTest, AFailedReadKeepsWhatTheLastReadSaw) {
    m_fs.PutFile(m_strDriver, Driver());
    ASSERT_TRUE(ReadDeviceNameTable());
    // A read that fails (the file cut short) leaves the lists as they were,
    // so the comparison must go on against what they show.
    const std::vector<uint8_t> full = Driver();
    m_fs.PutFile(m_strDriver, {full.begin(), full.begin() + 100});
    EXPECT_FALSE(ReadDeviceNameTable());
    m_fs.PutFile(m_strDriver, full);
    // Unchanged here only holds if the failed 100-byte read left the tables stored by the first
    // read, rather than replacing them with empty or partial ones.
    EXPECT_EQ(kTableUnchanged, CheckDeviceNameTableUnchanged());
}

TEST_F(DeviceNameTableTest, ReadOfRandomBytesDoesNotFail) {
    // Twenty pseudo-random files of the right size are each read successfully, whatever their
    // bytes.
    for (uint32_t dwSeed = 1; dwSeed <= 20; ++dwSeed) {
        SCOPED_TRACE(dwSeed);
        m_fs.PutFile(m_strDriver, PseudoRandomBytes(kDriverFileSize, dwSeed));
        EXPECT_TRUE(ReadDeviceNameTable());
        // Each narrow name stays at or under 16 characters, the slot's size, even where random
        // units hold no terminating zero.
        for (const std::string& strName : g_strPortAssignment) EXPECT_LE(strName.size(), 16u);
    }
    EXPECT_FALSE(m_fs.ChangedAnything());
}

// --- Patching --------------------------------------------------------------

TEST_F(DeviceNameTableTest, PatchWritesBothCopiesAndTrueChecksum) {
    // case, assignments, expected slot units (16 each)
    const std::u16string kZeros(16, u'\0');
    // Pads a name with zero units to the slot's 16; a name of 16 units, such as
    // "\\Device\\Serial16", gets no padding and so no terminating zero.
    auto slot = [](const std::u16string& strName) {
        return strName + std::u16string(16 - strName.size(), u'\0');
    };
    const struct {
        const char* pszCase;
        const char* apszNames[4];
        std::u16string astrSlots[4];
    } cases[] = {
        {"adapter ports",
         {"\\Device\\VCP0", "\\Device\\VCP1", "\\Device\\Serial2", "\\Device\\Serial3"},
         {slot(u"\\Device\\VCP0"), slot(u"\\Device\\VCP1"), slot(u"\\Device\\Serial2"),
          slot(u"\\Device\\Serial3")}},
        {"COM 2 on Serial0 is no restore",
         {"\\Device\\Serial0", "\\Device\\Serial0", "\\Device\\Serial2", "\\Device\\Serial3"},
         {slot(u"\\Device\\Serial0"), slot(u"\\Device\\Serial0"), slot(u"\\Device\\Serial2"),
          slot(u"\\Device\\Serial3")}},
        {"empty and 16 characters",
         {"", "\\Device\\Serial16", "\\Device\\VCP2", "\\Device\\Serial17"},
         {kZeros, u"\\Device\\Serial16", slot(u"\\Device\\VCP2"), u"\\Device\\Serial17"}},
        {"byte above 0x7F keeps its value",
         {"\\Device\\\xE4", "a", "b", "c"},
         {slot(u"\\Device\\\u00E4"), slot(u"a"), slot(u"b"), slot(u"c")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        // In "COM 2 on Serial0" the four names are not each port's own default, so the write
        // patches instead of restoring; in "byte above 0x7F", the byte 0xE4 is written as the unit
        // 0x00E4.
        const std::vector<uint8_t> before = Driver();
        PutDriverAndBackup(before);
        SetAssignments(c.apszNames[0], c.apszNames[1], c.apszNames[2], c.apszNames[3]);

        ASSERT_TRUE(WriteDeviceNameTable());
        const std::vector<uint8_t>& after = m_fs.File(m_strDriver).content;
        ASSERT_EQ(kDriverFileSize, after.size());
        for (uint32_t i = 0; i < 4; ++i) {
            // Slot i starts 32 * i bytes into its table, and both copies must hold the same 16
            // units, padding zeros included.
            EXPECT_EQ(c.astrSlots[i], SlotUnits(after, kNameTableOffset + 32 * i))
                << "first copy, COM " << i + 1;
            EXPECT_EQ(c.astrSlots[i], SlotUnits(after, kNameTableCopyOffset + 32 * i))
                << "second copy, COM " << i + 1;
        }
        // The stored field must equal the checksum the test computes on its own, so the write
        // recomputed it after patching and did not keep 0x4711.
        EXPECT_EQ(ComputeImageChecksum(after.data(), after.size()), StoredChecksum(after));
        for (size_t n = 0; n < after.size(); ++n) {
            // Bytes 216 to 219 are the checksum field, and bytes 12328 to 12583 are the 256 bytes
            // of both tables (2 copies × 4 slots × 32 bytes); every other byte must stay as it
            // was.
            const bool bMayChange = (n >= 216 && n < 220) || (n >= 12328 && n < 12584);
            if (!bMayChange && after[n] != before[n]) {
                ADD_FAILURE() << "byte " << n << " changed";
                break;
            }
        }
        // No file other than the fixture's own is left, so the temporary file used for the write
        // is gone after success.
        EXPECT_TRUE(StrayFiles().empty());
    }
}

TEST_F(DeviceNameTableTest, PatchedNamesReadBack) {
    PutDriverAndBackup(Driver());
    // An empty name for COM 2 and two 16-character names must read back exactly as they were set.
    SetAssignments("\\Device\\Serial16", "", "\\Device\\VCP0", "\\Device\\Serial17");
    ASSERT_TRUE(WriteDeviceNameTable());
    SetAssignments("x", "x", "x", "x");
    ASSERT_TRUE(ReadDeviceNameTable());
    ExpectAssignments("\\Device\\Serial16", "", "\\Device\\VCP0", "\\Device\\Serial17");
}

TEST_F(DeviceNameTableTest, PatchedFileTakesBackupTimesAndLosesProtection) {
    // backup creation time, times copied
    const struct {
        uint64_t qwCreation;
        bool bCopied;
    } cases[] = {
        {kBackupCreation, true},
        {0x01D2000000000000ull, false},  // only the low 32 bits are tested
        {0x0000000000000001ull, true},
    };
    // Only the low 32 bits of the creation time are looked at: 0x1 is copied, while
    // 0x01D2000000000000, whose low half is zero, is not.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.qwCreation);
        PutDriverAndBackup(Driver());
        SFakeFile backup = m_fs.File(m_strBackup);
        backup.qwCreationTime = c.qwCreation;
        m_fs.PutFileEntry(m_strBackup, backup);
        m_fs.SetAttributes(m_strDriver.c_str(), 0x27);
        SetAssignments("\\Device\\VCP0", "\\Device\\Serial1", "\\Device\\Serial2", "\\Device\\Serial3");

        ASSERT_TRUE(WriteDeviceNameTable());
        const SFakeFile& driver = m_fs.File(m_strDriver);
        // 0x27 with its three low bits cleared leaves 0x20.
        EXPECT_EQ(0x20u, driver.dwAttributes);
        if (c.bCopied) {
            EXPECT_EQ(c.qwCreation, driver.qwCreationTime);
            EXPECT_EQ(kBackupLastWrite, driver.qwLastWriteTime);
        } else {
            // When the times are not copied, the last-write time is whatever the write leaves,
            // which must not be the backup's.
            EXPECT_NE(kBackupLastWrite, driver.qwLastWriteTime);
        }
        // The backup copy is left as it was: same content, attributes and times.
        EXPECT_EQ(backup, m_fs.File(m_strBackup));
    }
}

TEST_F(DeviceNameTableTest, PatchSucceedsWhenTimesCannotBeSet) {
    PutDriverAndBackup(Driver());
    // Every SetTimes call fails, yet the write succeeds and the new name is in place: setting
    // times does not decide the result.
    m_fs.FailOn(EFakeFileOp::SetTimes);
    SetAssignments("\\Device\\VCP0", "\\Device\\Serial1", "\\Device\\Serial2", "\\Device\\Serial3");
    EXPECT_TRUE(WriteDeviceNameTable());
    EXPECT_EQ(u"\\Device\\VCP0", SlotName(m_fs.File(m_strDriver).content, kNameTableOffset));
}

// --- The restore shortcut --------------------------------------------------

TEST_F(DeviceNameTableTest, DefaultNamesPutBackupBack) {
    PutDriverAndBackup(Driver());
    const SFakeFile backup = m_fs.File(m_strBackup);
    SetAssignments("\\Device\\Serial0", "\\Device\\Serial1", "\\Device\\Serial2", "\\Device\\Serial3");

    ASSERT_TRUE(WriteDeviceNameTable());
    const SFakeFile& driver = m_fs.File(m_strDriver);
    // The driver file equals the backup byte for byte, so the backup was copied back rather than
    // the names patched in.
    EXPECT_EQ(backup.content, driver.content);
    // The restored file takes the backup's attributes with the low three bits cleared, so 0x27
    // becomes 0x20.
    EXPECT_EQ(backup.dwAttributes & ~0x7u, driver.dwAttributes);
    // The restore path makes no SetTimes call.
    EXPECT_EQ(0, m_fs.CallCount(EFakeFileOp::SetTimes));
    EXPECT_EQ(backup, m_fs.File(m_strBackup));
    EXPECT_TRUE(StrayFiles().empty());
}

TEST_F(DeviceNameTableTest, DefaultNamesWithoutRestorableBackupArePatched) {
    // case, backup checksum, how the shortcut fails
    const struct {
        const char* pszCase;
        uint32_t dwBackupChecksum;
        std::function<void(CFakeDriverFileSystem&)> breakShortcut;
    } cases[] = {
        {"backup is a known version", 0x13385, [](CFakeDriverFileSystem&) {}},
        {"backup holds another value", 0x3386, [](CFakeDriverFileSystem&) {}},
        {"copy fails", kRestoreChecksum, [](CFakeDriverFileSystem& fs) { fs.FailOn(EFakeFileOp::Copy); }},
        {"first move fails", kRestoreChecksum,
         [](CFakeDriverFileSystem& fs) { fs.FailOnce(EFakeFileOp::MoveIntoPlace); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        // m_fs persists across the cases, so without this the copy failure of one case would still
        // be set for the next.
        m_fs.ClearFailures();
        PutDriverAndBackup(Driver(), c.dwBackupChecksum);
        // In "first move fails", the restore's move is the one that fails; the patch's move that
        // follows it succeeds.
        c.breakShortcut(m_fs);
        SetAssignments("\\Device\\Serial0", "\\Device\\Serial1", "\\Device\\Serial2", "\\Device\\Serial3");

        ASSERT_TRUE(WriteDeviceNameTable());
        const std::vector<uint8_t>& after = m_fs.File(m_strDriver).content;
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(g_apszDefaultDeviceNames[i], SlotName(after, kNameTableOffset + 32 * i));
            EXPECT_EQ(g_apszDefaultDeviceNames[i], SlotName(after, kNameTableCopyOffset + 32 * i));
        }
        EXPECT_EQ(ComputeImageChecksum(after.data(), after.size()), StoredChecksum(after));
        // The patch that follows a failed or refused restore still takes the backup copy's
        // last-write time.
        EXPECT_EQ(kBackupLastWrite, m_fs.File(m_strDriver).qwLastWriteTime);
        EXPECT_TRUE(StrayFiles().empty());
    }
}

TEST_F(DeviceNameTableTest, ABackupCopyOfAnotherReleaseIsNeverCopiedBack) {
    PutDriverAndBackup(Driver());
    SFakeFile foreign = m_fs.File(m_strBackup);
    SDriverImageOptions options;
    // The backup holds the restore value but is of another release (seed 2), so the checksum alone
    // does not allow the copy back; the release bytes must match too.
    options.dwChecksumField = kRestoreChecksum;
    options.dwSeed = 2;
    foreign.content = MakeDriverImage(options);
    m_fs.PutFileEntry(m_strBackup, foreign);
    SetAssignments("\\Device\\Serial0", "\\Device\\Serial1", "\\Device\\Serial2", "\\Device\\Serial3");

    ASSERT_TRUE(WriteDeviceNameTable());
    const std::vector<uint8_t> after = m_fs.File(m_strDriver).content;
    std::vector<uint8_t> expected = Driver();
    for (uint32_t i = 0; i < 4; ++i) {
        PutSlotName(expected, kNameTableOffset + 32 * i, g_apszDefaultDeviceNames[i]);
        PutSlotName(expected, kNameTableCopyOffset + 32 * i, g_apszDefaultDeviceNames[i]);
    }
    // The four checksum bytes are taken from the result, so the comparison below covers every
    // other byte; the checksum is checked on its own next.
    expected[216] = after[216], expected[217] = after[217], expected[218] = after[218],
    expected[219] = after[219];
    EXPECT_TRUE(expected == after) << "the default names are patched into the installed driver";
    EXPECT_EQ(ComputeImageChecksum(after.data(), after.size()), StoredChecksum(after));
    EXPECT_TRUE(foreign == m_fs.File(m_strBackup));
}

// A comparison that cannot be made is no "original": whichever of its calls
// fails, the backup copy is not copied back; the default names are patched
// into the installed driver, or, when that write fails too, nothing changes.
TEST_F(DeviceNameTableTest, ARestoreThatCannotCompareNeverCopiesTheBackupCopyBack) {
    SDriverImageOptions foreignOptions;
    foreignOptions.dwChecksumField = kRestoreChecksum;
    foreignOptions.dwSeed = 2;  // another release: other section bytes
    const std::vector<uint8_t> foreign = MakeDriverImage(foreignOptions);
    // case, the call of the comparison that fails (path: the driver file or
    // not; calls on that path let through first), backup of another
    // release, patch write fails too
    const struct {
        const char* pszCase;
        EFakeFileOp op;
        bool bOnDriver;
        int nSkip;
        bool bForeign;
        bool bWriteFails;
    } cases[] = {
        // The restore reads the backup copy's checksum and looks it up before comparing.
        {"driver file read", EFakeFileOp::ReadBytes, true, 0, true, false},
        {"backup copy read", EFakeFileOp::ReadBytes, false, 1, true, false},
        {"driver file look-up", EFakeFileOp::LookUp, true, 0, true, false},
        {"backup copy look-up", EFakeFileOp::LookUp, false, 1, true, false},
        {"driver file read, then the patch write", EFakeFileOp::ReadBytes, true, 0, true, true},
        {"backup copy read, then the patch write", EFakeFileOp::ReadBytes, false, 1, true, true},
        {"driver file read, the original beside it", EFakeFileOp::ReadBytes, true, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        // Each case gets a new fake, which drops the failures and call counts of the previous
        // case.
        m_fs = CFakeDriverFileSystem();
        PutDriverAndBackup(Driver());
        if (c.bForeign) {
            SFakeFile backup = m_fs.File(m_strBackup);
            backup.content = foreign;
            m_fs.PutFileEntry(m_strBackup, backup);
        }
        const SFakeFile backup = m_fs.File(m_strBackup);
        // On the backup path a skip of 1 lets one earlier call through, so the call that fails is
        // the comparison's own.
        m_fs.FailOnce(c.op, c.bOnDriver ? m_strDriver : m_strBackup, c.nSkip);
        // With WriteAndFlush failing on every call, the patch path fails too, so the write must
        // return false and change nothing.
        if (c.bWriteFails) m_fs.FailOn(EFakeFileOp::WriteAndFlush);
        SetAssignments("\\Device\\Serial0", "\\Device\\Serial1", "\\Device\\Serial2", "\\Device\\Serial3");
        const auto before = m_fs.Files();

        const bool bWritten = WriteDeviceNameTable();
        const std::vector<uint8_t>& after = m_fs.File(m_strDriver).content;
        EXPECT_FALSE(after == backup.content) << "the backup copy was copied back";
        // Copy is never even attempted when the comparison could not be made.
        EXPECT_EQ(0, m_fs.CallCount(EFakeFileOp::Copy));
        EXPECT_TRUE(backup == m_fs.File(m_strBackup));
        EXPECT_TRUE(StrayFiles().empty());
        if (c.bWriteFails) {
            EXPECT_FALSE(bWritten);
            EXPECT_EQ(before, m_fs.Files());
            continue;
        }
        ASSERT_TRUE(bWritten);
        std::vector<uint8_t> expected = Driver();
        for (uint32_t i = 0; i < 4; ++i) {
            PutSlotName(expected, kNameTableOffset + 32 * i, g_apszDefaultDeviceNames[i]);
            PutSlotName(expected, kNameTableCopyOffset + 32 * i, g_apszDefaultDeviceNames[i]);
        }
        // The expected file is Driver() with the default names patched into both copies and the
        // checksum computed by the test itself.
        WriteLe32(&expected[kChecksumFieldOffset], ComputeImageChecksum(expected.data(), expected.size()));
        EXPECT_TRUE(expected == after) << "the default names are patched into the installed driver";
        EXPECT_EQ(kBackupLastWrite, m_fs.File(m_strDriver).qwLastWriteTime);
    }
}

// Every file call of a restore fails in turn, once as an I/O error and once
// as the machine stopping there, beside the original and beside another
// release's copy (both holding 0x3385): a foreign copy never becomes the
// driver file, success means the restore (original only) or the patch is in
// place, and a failure leaves the driver file's content as it was.
TEST_F(DeviceNameTableTest, NoFailedCallEverCopiesBackACopyThatIsNotTheOriginal) {
    CFaultingFileSystem faulting(m_fs);
    for (const bool bForeign : {false, true}) {
        // FailOne fails only call nCall, as an I/O error; FailFrom, traced as a crash, stands for
        // the machine stopping at that call.
        for (const auto mode : {CFaultingFileSystem::EMode::FailOne, CFaultingFileSystem::EMode::FailFrom}) {
            // There is no upper bound: nCall grows until the write makes fewer calls than nCall,
            // and that run must be a full success.
            for (int nCall = 1;; ++nCall) {
                SCOPED_TRACE(std::string(bForeign ? "foreign" : "original") + " copy, " +
                             (mode == CFaultingFileSystem::EMode::FailOne ? "error" : "crash") + " at call " +
                             std::to_string(nCall));
                SetDriverFileSystem(&m_fs);
                m_fs = CFakeDriverFileSystem();
                PutDriverAndBackup(Driver());
                if (bForeign) {
                    SFakeFile backup = m_fs.File(m_strBackup);
                    SDriverImageOptions options;
                    options.dwChecksumField = kRestoreChecksum;
                    options.dwSeed = 2;
                    backup.content = MakeDriverImage(options);
                    m_fs.PutFileEntry(m_strBackup, backup);
                }
                const SFakeFile backup = m_fs.File(m_strBackup);
                const std::vector<uint8_t> driver = m_fs.File(m_strDriver).content;
                std::vector<uint8_t> patched = driver;
                for (uint32_t i = 0; i < 4; ++i) {
                    PutSlotName(patched, kNameTableOffset + 32 * i, g_apszDefaultDeviceNames[i]);
                    PutSlotName(patched, kNameTableCopyOffset + 32 * i, g_apszDefaultDeviceNames[i]);
                }
                // The expected result of the patch path is computed in advance: the default names
                // in both copies and a true checksum.
                WriteLe32(&patched[kChecksumFieldOffset],
                          ComputeImageChecksum(patched.data(), patched.size()));
                SetAssignments("\\Device\\Serial0", "\\Device\\Serial1", "\\Device\\Serial2",
                               "\\Device\\Serial3");

                faulting.Arm(mode, nCall);
                // Only the write itself goes through the failing wrapper; the checks that follow
                // read the plain fake.
                SetDriverFileSystem(&faulting);
                const bool bWritten = WriteDeviceNameTable();
                SetDriverFileSystem(&m_fs);
                SCOPED_TRACE(faulting.Log());
                const std::vector<uint8_t>& after = m_fs.File(m_strDriver).content;
                if (bForeign) {
                    EXPECT_FALSE(after == backup.content) << "the foreign copy was copied back";
                }
                if (bWritten) {
                    // Success must mean the patch is in place or, with the original backup only,
                    // the restore.
                    EXPECT_TRUE(after == patched || (!bForeign && after == backup.content))
                        << "success without the restore or the patch in place";
                } else {
                    // A failed write, even one that stops part way, must leave the driver file's
                    // content as it was.
                    EXPECT_TRUE(after == driver) << "a failed write changed the driver file";
                }
                EXPECT_TRUE(backup == m_fs.File(m_strBackup)) << "the backup copy changed";
                // FaultReached being false means the armed call never came, so the write ran
                // without failure: a foreign backup ends patched and the original ends restored.
                if (!faulting.FaultReached()) {
                    EXPECT_TRUE(bWritten);
                    EXPECT_TRUE(after == (bForeign ? patched : backup.content));
                    break;
                }
                // Stopping at the first failing nCall keeps one broken case from repeating for
                // every later call.
                if (HasFailure()) break;
            }
        }
    }
}

// --- Refusals: false, and no file touched -----------------------------------

TEST_F(DeviceNameTableTest, RefusedWritesTouchNothing) {
    const std::vector<uint8_t> driver = Driver();
    // Seventeen characters, one more than a 16-unit slot holds.
    const char* const kName17 = "\\Device\\Serial100";
    // case, set-up after the driver file and a backup copy (0x3385) are in place, assignments
    const struct {
        const char* pszCase;
        std::function<void(CDriverFileFixture&, CFakeDriverFileSystem&)> prepare;
        const char* apszNames[4];
    } cases[] = {
        {"17 characters for COM 1",
         [](CDriverFileFixture&, CFakeDriverFileSystem&) {},
         {kName17, "\\Device\\Serial1", "\\Device\\Serial2", "\\Device\\Serial3"}},
        {"17 characters for COM 4",
         [](CDriverFileFixture&, CFakeDriverFileSystem&) {},
         {"\\Device\\Serial0", "\\Device\\Serial1", "\\Device\\Serial2", kName17}},
        {"driver missing",
         [this](CDriverFileFixture&, CFakeDriverFileSystem& fs) { fs.EraseFile(m_strDriver); },
         {"\\Device\\VCP0", "b", "c", "d"}},
        {"driver of 0 bytes",
         [this](CDriverFileFixture&, CFakeDriverFileSystem& fs) { fs.PutFile(m_strDriver, {}); },
         {"\\Device\\VCP0", "b", "c", "d"}},
        {"driver of 216 bytes",
         [&](CDriverFileFixture&, CFakeDriverFileSystem& fs) {
             fs.PutFile(m_strDriver, {driver.begin(), driver.begin() + 216});
         },
         {"\\Device\\VCP0", "b", "c", "d"}},
        {"driver of 15359 bytes",
         [&](CDriverFileFixture&, CFakeDriverFileSystem& fs) {
             fs.PutFile(m_strDriver, {driver.begin(), driver.end() - 1});
         },
         {"\\Device\\VCP0", "b", "c", "d"}},
        {"driver of 15361 bytes",
         [&](CDriverFileFixture&, CFakeDriverFileSystem& fs) {
             std::vector<uint8_t> longer = driver;
             longer.push_back(1);
             fs.PutFile(m_strDriver, longer);
         },
         {"\\Device\\VCP0", "b", "c", "d"}},
        {"driver of random bytes",
         [this](CDriverFileFixture&, CFakeDriverFileSystem& fs) {
             fs.PutFile(m_strDriver, PseudoRandomBytes(kDriverFileSize, 3));
         },
         {"\\Device\\VCP0", "b", "c", "d"}},
        {"driver locked",
         [this](CDriverFileFixture&, CFakeDriverFileSystem& fs) { fs.SetLocked(m_strDriver, true); },
         {"\\Device\\VCP0", "b", "c", "d"}},
        {"backup missing",
         [this](CDriverFileFixture&, CFakeDriverFileSystem& fs) { fs.EraseFile(m_strBackup); },
         {"\\Device\\VCP0", "b", "c", "d"}},
        {"backup missing, default names",
         [this](CDriverFileFixture&, CFakeDriverFileSystem& fs) { fs.EraseFile(m_strBackup); },
         {"\\Device\\Serial0", "\\Device\\Serial1", "\\Device\\Serial2", "\\Device\\Serial3"}},
        {"short backup holding 0x3385, default names",
         [&](CDriverFileFixture&, CFakeDriverFileSystem& fs) {
             // A 1024-byte backup holding kRestoreChecksum in its field: with the default names
             // the write is refused outright, not restored and not patched.
             std::vector<uint8_t> shortBackup(driver.begin(), driver.begin() + 1024);
             WriteLe32(&shortBackup[216], kRestoreChecksum);
             fs.PutFile(m_strBackup, shortBackup);
         },
         {"\\Device\\Serial0", "\\Device\\Serial1", "\\Device\\Serial2", "\\Device\\Serial3"}},
        {"backup of 15361 bytes",
         [&](CDriverFileFixture&, CFakeDriverFileSystem& fs) {
             std::vector<uint8_t> longer = driver;
             longer.push_back(1);
             fs.PutFile(m_strBackup, longer);
         },
         {"\\Device\\VCP0", "b", "c", "d"}},
        {"checksum library missing",
         [&](CDriverFileFixture&, CFakeDriverFileSystem&) { m_checksum.m_bLibraryPresent = false; },
         {"\\Device\\VCP0", "b", "c", "d"}},
        {"checksum function missing",
         [&](CDriverFileFixture&, CFakeDriverFileSystem&) { m_checksum.m_bFunctionPresent = false; },
         {"\\Device\\VCP0", "b", "c", "d"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        // A new fake file system and checksum library for each case, so its loads and frees are
        // counted from zero.
        m_fs = CFakeDriverFileSystem();
        CFakeDriverFileSystem& fs = m_fs;
        m_checksum = CFakeChecksumLibrary();
        // Driver attributes of 0x21 make any clearing of protection show up as a change.
        PutDriverAndBackup(driver, kRestoreChecksum, 0x21);
        c.prepare(*this, fs);
        SetAssignments(c.apszNames[0], c.apszNames[1], c.apszNames[2], c.apszNames[3]);
        const auto before = fs.Files();

        EXPECT_FALSE(WriteDeviceNameTable());
        EXPECT_EQ(before, fs.Files());
        EXPECT_FALSE(fs.ChangedAnything());
        // The checksum library is freed as often as it was loaded, on every refusal.
        EXPECT_EQ(m_checksum.m_nLoads, m_checksum.m_nFrees);
    }
}

// --- Failures while writing: the driver file stays as it was ---------------

TEST_F(DeviceNameTableTest, FailedWriteLeavesDriverAsItWas) {
    // case, how it fails, default names (restore shortcut first)
    const struct {
        const char* pszCase;
        std::function<void(CFakeDriverFileSystem&, const std::string& strDriver)> breakWrite;
        bool bDefaults;
    } cases[] = {
        {"directory not writable",
         [](CFakeDriverFileSystem& fs, const std::string&) {
             // The directory refuses writes, so no temporary file can be made beside the driver
             // file.
             fs.SetDirectoryWritable(kDriverDirectory, false);
         },
         false},
        {"temporary file cannot be made",
         [](CFakeDriverFileSystem& fs, const std::string&) { fs.FailOn(EFakeFileOp::CreateNewFile); }, false},
        {"write fails",
         [](CFakeDriverFileSystem& fs, const std::string&) { fs.FailOn(EFakeFileOp::WriteAndFlush); }, false},
        {"only part written", [](CFakeDriverFileSystem& fs, const std::string&) { fs.WriteOnlyPart(8000); },
         false},
        {"nothing written", [](CFakeDriverFileSystem& fs, const std::string&) { fs.WriteOnlyPart(0); },
         false},
        {"protection cannot be cleared",
         [](CFakeDriverFileSystem& fs, const std::string& d) { fs.FailOn(EFakeFileOp::SetAttributes, d); },
         false},
        {"replace fails",
         [](CFakeDriverFileSystem& fs, const std::string&) { fs.FailOn(EFakeFileOp::MoveIntoPlace); }, false},
        {"driver locked after reading",
         [](CFakeDriverFileSystem& fs, const std::string& d) {
             // Locked only for the move: fail the move on the driver's path.
             fs.FailOn(EFakeFileOp::MoveIntoPlace, d);
         },
         false},
        {"restore and patch both fail to replace",
         [](CFakeDriverFileSystem& fs, const std::string&) { fs.FailOn(EFakeFileOp::MoveIntoPlace); }, true},
        {"restore copy flush and patch write fail",
         [](CFakeDriverFileSystem& fs, const std::string&) {
             // The restore's copy cannot be flushed and the patch cannot be written, so both paths
             // fail.
             fs.FailOn(EFakeFileOp::Flush);
             fs.FailOn(EFakeFileOp::WriteAndFlush);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        m_fs = CFakeDriverFileSystem();
        CFakeDriverFileSystem& fs = m_fs;
        PutDriverAndBackup(Driver());
        c.breakWrite(fs, m_strDriver);
        if (c.bDefaults) {
            SetAssignments("\\Device\\Serial0", "\\Device\\Serial1", "\\Device\\Serial2",
                           "\\Device\\Serial3");
        } else {
            SetAssignments("\\Device\\VCP0", "\\Device\\VCP1", "\\Device\\Serial2", "\\Device\\Serial3");
        }
        const auto before = fs.Files();

        EXPECT_FALSE(WriteDeviceNameTable());
        // The whole file set must equal the snapshot, so no temporary file may be left behind
        // either.
        EXPECT_EQ(before, fs.Files());
    }
}

// --- A file held for a moment: waited for, a bounded time -----------------

TEST_F(DeviceNameTableTest, AFileHeldForAMomentIsWaitedForAndThenWritten) {
    enum EHeld { kDriverHeld, kNothingHeld };
    // case, file held, pauses until it is let go (-1: never), default names,
    // how else the write fails, written
    const struct {
        const char* pszCase;
        EHeld held;
        int nPausesHeld;
        bool bDefaults;
        std::function<void(CFakeDriverFileSystem&)> breakWrite;
        bool bWritten;
    } cases[] = {
        {"driver held for three pauses", kDriverHeld, 3, false, nullptr, true},
        {"driver held for three pauses, default names", kDriverHeld, 3, true, nullptr, true},
        {"driver let go just before the last try", kDriverHeld, kInUseRetries, false, nullptr, true},
        {"driver held one pause too long", kDriverHeld, kInUseRetries + 1, false, nullptr, false},
        {"driver held for good", kDriverHeld, -1, false, nullptr, false},
        {"driver held for good, default names", kDriverHeld, -1, true, nullptr, false},
        {"replace fails otherwise", kNothingHeld, 0, false,
         [](CFakeDriverFileSystem& fs) { fs.FailOn(EFakeFileOp::MoveIntoPlace); }, false},
        {"directory not writable", kNothingHeld, 0, false,
         [](CFakeDriverFileSystem& fs) { fs.SetDirectoryWritable(kDriverDirectory, false); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        m_fs = CFakeDriverFileSystem();
        PutDriverAndBackup(Driver());
        const SFakeFile backup = m_fs.File(m_strBackup);
        if (c.held != kNothingHeld) {
            m_fs.SetLocked(m_strDriver, true);
            // UnlockAfterPauses lifts the lock after that many pauses; with -1 the file stays
            // locked.
            if (c.nPausesHeld >= 0) m_fs.UnlockAfterPauses(m_strDriver, c.nPausesHeld);
        }
        if (c.breakWrite) c.breakWrite(m_fs);
        if (c.bDefaults) {
            SetAssignments("\\Device\\Serial0", "\\Device\\Serial1", "\\Device\\Serial2",
                           "\\Device\\Serial3");
        } else {
            SetAssignments("\\Device\\VCP1", "\\Device\\Serial1", "\\Device\\Serial2", "\\Device\\Serial3");
        }
        const auto before = m_fs.Files();

        EXPECT_EQ(c.bWritten, WriteDeviceNameTable());
        // Each pause is the same short one; as many as the file was held,
        // never more than the bound, none for a failure of another kind.
        const int nPauses = c.held == kNothingHeld ? 0
                            : c.nPausesHeld < 0    ? kInUseRetries
                                                   : std::min(c.nPausesHeld, kInUseRetries);
        // Every pause lasts kInUseRetryMs, and only a file in use causes one.
        EXPECT_EQ(std::vector<uint32_t>(static_cast<size_t>(nPauses), kInUseRetryMs), m_fs.Pauses());
        EXPECT_TRUE(StrayFiles().empty());
        EXPECT_EQ(backup, m_fs.File(m_strBackup));
        if (!c.bWritten) {
            EXPECT_EQ(before, m_fs.Files());
        } else if (c.bDefaults) {
            EXPECT_EQ(backup.content, m_fs.File(m_strDriver).content);
        } else {
            SetAssignments("x", "x", "x", "x");
            // The failures are cleared so that only the written content decides the read-back.
            m_fs.ClearFailures();
            ASSERT_TRUE(ReadDeviceNameTable());
            ExpectAssignments("\\Device\\VCP1", "\\Device\\Serial1", "\\Device\\Serial2",
                              "\\Device\\Serial3");
        }
    }
}

TEST_F(DeviceNameTableTest, ReadOnlyDriverIsReplacedAsWindowsAllows) {
    // On Windows a read-only file can be neither written nor replaced; the
    // fake refuses both, so success shows that protection is cleared first.
    PutDriverAndBackup(Driver());
    // Only the lowest attribute bit is set, and the fake refuses both writing and replacing such a
    // file.
    m_fs.SetAttributes(m_strDriver.c_str(), 0x01);
    SetAssignments("\\Device\\VCP0", "\\Device\\VCP1", "\\Device\\Serial2", "\\Device\\Serial3");
    ASSERT_TRUE(WriteDeviceNameTable());
    // 0x01 with the low three bits cleared leaves 0.
    EXPECT_EQ(0x00u, m_fs.File(m_strDriver).dwAttributes);
    EXPECT_EQ(u"\\Device\\VCP1", SlotName(m_fs.File(m_strDriver).content, kNameTableOffset + 32));
}

TEST_F(DeviceNameTableTest, DriverCutAtEveryLengthIsNeitherReadNorPatched) {
    const std::vector<uint8_t> image = Driver();
    PutDriverAndBackup(image);
    SetAssignments("\\Device\\VCP0", "\\Device\\VCP1", "\\Device\\Serial2", "\\Device\\Serial3");
    // Every length from 0 to one byte short of the full size is tried.
    for (size_t cb = 0; cb < image.size(); ++cb) {
        const std::vector<uint8_t> cut(image.begin(), image.begin() + cb);
        m_fs.PutFile(m_strDriver, cut);
        // The || stops early: any successful read or write, or changed content, fails that length,
        // and the break reports only the first one.
        if (ReadDeviceNameTable() || WriteDeviceNameTable() || m_fs.File(m_strDriver).content != cut) {
            ADD_FAILURE() << "length " << cb;
            break;
        }
    }
    EXPECT_TRUE(StrayFiles().empty());
}

// --- The checksum ------------------------------------------------------------

TEST_F(DeviceNameTableTest, UpdateImageChecksumStoresFunctionResult) {
    // The fake function then answers 0x12345678, which shows that the stored value is the
    // function's own result.
    m_checksum.m_bChosenChecksum = true;
    std::vector<uint8_t> image = MakeDriverImage();
    ASSERT_TRUE(UpdateImageChecksum(image.data(), kDriverFileSize));
    EXPECT_EQ(0x12345678u, StoredChecksum(image));
    ASSERT_EQ(1u, m_checksum.m_calls.size());
    EXPECT_EQ(kDriverFileSize, m_checksum.m_calls[0].cbImage);
    // Both output values are passed in as zero.
    EXPECT_EQ(0u, m_checksum.m_calls[0].dwHeaderSumOnEntry);
    EXPECT_EQ(0u, m_checksum.m_calls[0].dwChecksumOnEntry);
    // The library and the function are looked up by these system names.
    EXPECT_EQ(std::vector<std::string>{"imagehlp.dll"}, m_checksum.m_strLoadedNames);
    EXPECT_EQ(std::vector<std::string>{"CheckSumMappedFile"}, m_checksum.m_strFunctionNames);
    // Loaded and freed on every call.
    ASSERT_TRUE(UpdateImageChecksum(image.data(), kDriverFileSize));
    // One load and one free per call, for two calls.
    EXPECT_EQ(2, m_checksum.m_nLoads);
    EXPECT_EQ(2, m_checksum.m_nFrees);
}

TEST_F(DeviceNameTableTest, UpdateImageChecksumRefusesWithoutFunctionOrField) {
    const std::vector<uint8_t> image = MakeDriverImage();
    // The first 128 bytes, the part before the header, are copied as is; the header bytes move to
    // 512, and offset 0x3C, where a PE file keeps its header's offset, is set to 512. The layout
    // is sound, yet the update refuses a header that is not at 128.
    std::vector<uint8_t> headerElsewhere(image.size() + 512, 0);
    std::copy(image.begin(), image.begin() + 128, headerElsewhere.begin());
    std::copy(image.begin() + 128, image.begin() + 512, headerElsewhere.begin() + 512);
    WriteLe32(&headerElsewhere[0x3C], 512);
    // case, image, library present, function present, with this build's own
    // system libraries (none) in place of the fake
    const struct {
        const char* pszCase;
        std::vector<uint8_t> image;
        bool bLibrary;
        bool bFunction;
        bool bStartUpLibraries;
    } cases[] = {
        {"library missing", image, false, true, false},
        {"function missing", image, true, false, false},
        {"no system library at all", image, true, true, true},
        {"random bytes", PseudoRandomBytes(kDriverFileSize, 8), true, true, false},
        {"PE header not at 128", headerElsewhere, true, true, false},
        {"too short for the field", std::vector<uint8_t>(image.begin(), image.begin() + 218), true, true,
         false},
    };
    // "too short for the field" ends at 218, inside the four bytes from 216 that the checksum
    // needs.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        m_checksum = CFakeChecksumLibrary();
        m_checksum.m_bLibraryPresent = c.bLibrary;
        m_checksum.m_bFunctionPresent = c.bFunction;
        // With nullptr, the build's own system libraries are used, and they offer none here.
        SetSystemLibraries(c.bStartUpLibraries ? nullptr : &m_checksum);
        std::vector<uint8_t> copy = c.image;
        EXPECT_FALSE(UpdateImageChecksum(copy.data(), static_cast<uint32_t>(copy.size())));
        // A refused update leaves the image as it was, byte for byte.
        EXPECT_EQ(c.image, copy);
        EXPECT_EQ(m_checksum.m_nLoads, m_checksum.m_nFrees);
    }
    SetSystemLibraries(&m_checksum);
    // A null image of size 0 is refused too.
    EXPECT_FALSE(UpdateImageChecksum(nullptr, 0));
}

TEST_F(DeviceNameTableTest, SystemNamedChecksumIsThePeChecksum) {
    // The function behind the system's names, as the fixture offers it,
    // computes the PE checksum, and the update stores exactly that.
    SDriverImageOptions options;
    // The field starts with a stale value, 0x13385, which the update must replace.
    options.dwChecksumField = 0x13385;
    std::vector<uint8_t> image = MakeDriverImage(options);
    ASSERT_TRUE(UpdateImageChecksum(image.data(), kDriverFileSize));
    EXPECT_EQ(ComputeImageChecksum(image.data(), image.size()), StoredChecksum(image));
    EXPECT_NE(0x13385u, StoredChecksum(image));
    ASSERT_EQ(1u, m_checksum.m_calls.size());
    EXPECT_EQ(kDriverFileSize, m_checksum.m_calls[0].cbImage);
}

}  // namespace

// --- Interrupted writes ------------------------------------------------------

TEST_F(DeviceNameTableTest, RestoredDriverIsNeverLeftHiddenOrSystem) {
    // The copy of the backup is made writable to flush it; then clearing
    // hidden and system fails. It must not become the driver file: the
    // default names are patched in instead.
    PutDriverAndBackup(Driver());
    // With a skip of 1, the first attribute call passes and the second fails.
    m_fs.FailOnce(EFakeFileOp::SetAttributes, 1);
    SetAssignments("\\Device\\Serial0", "\\Device\\Serial1", "\\Device\\Serial2", "\\Device\\Serial3");
    ASSERT_TRUE(WriteDeviceNameTable());
    // The driver file ends with none of the low three bits set, and its names come from the patch
    // rather than the copy.
    EXPECT_EQ(0u, m_fs.File(m_strDriver).dwAttributes & kAttributesProtected);
    EXPECT_EQ(u"\\Device\\Serial0", SlotName(m_fs.File(m_strDriver).content, kNameTableOffset));
    EXPECT_TRUE(StrayFiles().empty());
}

TEST_F(DeviceNameTableTest, WriteRemovesTemporaryFileLeftByInterruptedWrite) {
    // What a power loss between making the temporary file and the replace
    // leaves: a protected, half-written file of ours beside the target.
    for (bool bDefaults : {false, true}) {
        SCOPED_TRACE(bDefaults ? "restore" : "patch");
        PutDriverAndBackup(Driver());
        const std::string strLeftOver = m_strDriver + ".lintra.tmp";
        // A protected, 100-byte file of 0xAB under the name of the write's temporary file.
        m_fs.PutFile(strLeftOver, std::vector<uint8_t>(100, 0xAB), 0x27);
        if (bDefaults) {
            SetAssignments("\\Device\\Serial0", "\\Device\\Serial1", "\\Device\\Serial2",
                           "\\Device\\Serial3");
        } else {
            SetAssignments("\\Device\\VCP0", "\\Device\\VCP1", "\\Device\\Serial2", "\\Device\\Serial3");
        }
        ASSERT_TRUE(WriteDeviceNameTable());
        // Both the patch and the restore remove the leftover before they succeed.
        EXPECT_FALSE(m_fs.HasFile(strLeftOver));
        EXPECT_TRUE(StrayFiles().empty());
    }
}

TEST_F(DeviceNameTableTest, EachPortsDefaultNameIsWhatAnUnpatchedFileHoldsAndWhatItsDefaultEntryStandsFor) {
    // The combos show a port as the default entry when it holds its preset,
    // and OK writes the default entry as the prefix followed by the port's
    // digit: both must be the name that an unpatched driver file holds.
    m_fs.PutFile(m_strDriver, MakeDriverImage(SDriverImageOptions()));
    ASSERT_TRUE(ReadDeviceNameTable());
    for (int nPort = 0; nPort < 4; ++nPort) {
        SCOPED_TRACE(nPort);
        EXPECT_EQ(g_strPortAssignment[nPort], DefaultDeviceName(nPort));
        // For example, port 2 gives DefaultDeviceNamePrefix followed by '2'.
        EXPECT_EQ(std::string(DefaultDeviceNamePrefix) + static_cast<char>('0' + nPort),
                  DefaultDeviceName(nPort));
    }
}

TEST_F(DeviceNameTableTest, APortOutsideCom1ToCom4IsAnInvalidArgument) {
    // -1, 4 and 1000 each lie outside 0 to 3.
    for (int nPort : {-1, 4, 1000}) {
        SCOPED_TRACE(nPort);
        EXPECT_THROW(DefaultDeviceName(nPort), CInvalidArgException);
        EXPECT_THROW(SetPortAssignment(nPort, "\\Device\\VCP0"), CInvalidArgException);
    }
    // None of the throwing calls stored a name; every assignment is still empty.
    for (const std::string& strName : g_strPortAssignment) EXPECT_EQ("", strName);
}

namespace {

// A name is writable only when each of its narrow bytes, written as one unit of the same value,
// gives exactly the registry's UTF-16 name within 16 units; for example, the byte E4 gives U+00E4,
// which matches ä but not д.
TEST(DeviceNameWritable, OnlyANameThatArrivesInItsSlotAsTheSystemSpellsItIsWritable) {
    const struct {
        const char* pszCase;
        std::string strName;      // as the ANSI code page gives it
        std::u16string wstrName;  // as the registry holds it
        bool bWritable;
    } cases[] = {
        {"ASCII", "\\Device\\VCP0", u"\\Device\\VCP0", true},
        {"16 characters fill the slot", "\\Device\\VCP01234", u"\\Device\\VCP01234", true},
        {"17 do not fit", "\\Device\\VCP012345", u"\\Device\\VCP012345", false},
        {"a letter the code page lacks, given as ?", "\\Device\\?CP0", u"\\Device\\\u0416CP0", false},
        {"a real question mark", "\\Device\\?CP0", u"\\Device\\?CP0", true},
        // Code page 1252: the byte is the letter's own value.
        {"a Latin-1 letter in code page 1252", "\\Device\\\xE4", u"\\Device\\\u00E4", true},
        // Code page 1251: the byte E4 is a Cyrillic letter, which its slot unit would not be.
        {"a Cyrillic letter in code page 1251", "\\Device\\\xE4", u"\\Device\\\u0434", false},
        // Code page 1252: the byte 80 is the euro sign, the unit 0080 a control character.
        {"the euro sign in code page 1252", "\\Device\\\x80", u"\\Device\\\u20AC", false},
        // A double-byte character would take two units.
        {"a double-byte character", "\\Device\\\x83\x40", u"\\Device\\\u30A1", false},
        {"not read in UTF-16", "\\Device\\VCP0", u"", false},
        {"empty both ways", "", u"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        // The narrow and the wide spelling are judged together, so the same narrow text, such as
        // "\\Device\\?CP0", can be writable in one case and not in another.
        EXPECT_EQ(c.bWritable, IsDeviceNameWritable(c.strName, c.wstrName));
    }
}

}  // namespace

// The STEP 5 check over processes of any name, through each back end of the
// fake process system, in a single-byte or a double-byte code page.
//
// Input: a flags byte (back end, code page), then per process a flags byte
// (cannot be opened, name reads that fail, its own snapshot or image name)
// and its texts. IsStep5Running must say "running" exactly when some
// process's name, as that back end delivers it, ends in the STEP 5
// executable's file name by the rule of Step5Check.h.
#include <cctype>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "processes/ProcessApi.h"
#include "processes/Step5Check.h"
#include "strings/AssembledStrings.h"
#include "tests/support/FakeCodePage.h"
#include "tests/support/FakeProcessSystem.h"

std::string CheckStep5Names(const uint8_t* pData, size_t cbData);
LINTRA_FUZZ_TARGET(CheckStep5Names)

namespace {

enum class EBackEnd { PsapiImageName, PsapiModuleName, Toolhelp };

/// A name as a back end hands it over: out of a 260-byte buffer, so at most
/// 259 bytes, and up to its first NUL.
std::string Delivered(const std::string& strName) { return UpToNul(strName.substr(0, kMaxPathBytes - 1)); }

/// The executable's name as the back end delivers it; false when the back
/// end does not list the process.
bool ListedName(const SFakeProcess& process, EBackEnd backEnd, std::string& strName) {
    if (backEnd == EBackEnd::Toolhelp) {
        strName = Delivered(process.strSnapshotName);
        return true;
    }
    if (!process.bCanOpen) return false;
    if (backEnd == EBackEnd::PsapiImageName && !process.bImageNameFails && !process.strImageName.empty()) {
        strName = Delivered(process.strImageName);
        return true;
    }
    // The drive form of the executable's module, the fallback of both reads.
    const SFakeModule& exe = process.modules.front();
    strName = exe.bNameUnreadable ? "" : Delivered(exe.strPath);
    return true;
}

/// The last component of a path: after a drive (an ASCII letter and a
/// colon), after the last backslash or slash; whole characters only.
std::string LastComponent(const std::string& strPath) {
    const std::vector<size_t> starts = CharacterStarts(strPath);
    const bool bDrive = strPath.size() >= 2 && static_cast<unsigned char>(strPath[0]) < 0x80 &&
                        std::isalpha(static_cast<unsigned char>(strPath[0])) && strPath[1] == ':';
    size_t nNameStart = bDrive ? 2 : 0;
    const size_t nFirst = bDrive ? 2 : 0;
    for (size_t i = nFirst; i < starts.size(); ++i) {
        if (strPath[starts[i]] == '\\' || strPath[starts[i]] == '/') nNameStart = starts[i] + 1;
    }
    return strPath.substr(nNameStart);
}

/// True when the name ends in the STEP 5 executable's file name. The file
/// name is ASCII, which no double-byte character matches, so comparing
/// letters folded to upper case is the same as comparing characters.
bool NamesStep5(const std::string& strName) {
    return AsciiUpper(LastComponent(strName)) == AsciiUpper(Step5ModuleName);
}

/// Installs the fake process system and the code page; puts the start-up
/// ones back when it goes.
class CProcessSetup {
public:
    explicit CProcessSetup(bool bDoubleByte) {
        m_system.Install();
        if (bDoubleByte) SetAnsiCodePage(&m_codePage);
    }
    ~CProcessSetup() {
        CFakeProcessSystem::Uninstall();
        SetAnsiCodePage(nullptr);
    }
    CProcessSetup(const CProcessSetup&) = delete;
    CProcessSetup& operator=(const CProcessSetup&) = delete;

    CFakeProcessSystem& System() { return m_system; }

private:
    CFakeProcessSystem m_system;
    CFakeDoubleByteCodePage m_codePage;
};

EBackEnd DecodeBackEnd(uint8_t bFlags, CFakeProcessSystem& system) {
    const EBackEnd backEnd = (bFlags & 3) == 0   ? EBackEnd::PsapiImageName
                             : (bFlags & 3) == 1 ? EBackEnd::PsapiModuleName
                                                 : EBackEnd::Toolhelp;
    system.m_bHasPsapi = backEnd != EBackEnd::Toolhelp;
    if (backEnd == EBackEnd::PsapiModuleName) system.m_setMissingFunctions.insert("GetProcessImageFileNameA");
    return backEnd;
}

/// Adds the processes of the input; true when any of them names STEP 5 as
/// the back end lists it.
bool AddProcesses(CFuzzInput& input, CFakeProcessSystem& system, EBackEnd backEnd) {
    bool bRunning = false;
    for (uint32_t nProcess = 1, nCount = input.Byte() % 9; nProcess <= nCount; ++nProcess) {
        const uint8_t bFlags = input.Byte();
        SFakeProcess& process = system.AddProcess(4 * nProcess, input.Text());
        process.bCanOpen = (bFlags & 1) == 0;
        process.bImageNameFails = (bFlags & 2) != 0;
        process.modules.front().bNameUnreadable = (bFlags & 4) != 0;
        if ((bFlags & 8) != 0) process.strSnapshotName = input.Text();
        if ((bFlags & 16) != 0) process.strImageName = input.Text();
        std::string strName;
        if (ListedName(process, backEnd, strName) && NamesStep5(strName)) bRunning = true;
    }
    return bRunning;
}

}  // namespace

std::string CheckStep5Names(const uint8_t* pData, size_t cbData) {
    CFuzzInput input(pData, cbData);
    const uint8_t bFlags = input.Byte();
    CProcessSetup setup((bFlags & 4) != 0);
    CFakeProcessSystem& system = setup.System();
    const EBackEnd backEnd = DecodeBackEnd(bFlags, system);
    const bool bExpected = AddProcesses(input, system, backEnd);

    const bool bRunning = IsStep5Running();
    if (bRunning != bExpected)
        return std::string("IsStep5Running says ") + (bRunning ? "running" : "not running") +
               ", the names say otherwise";
    if (system.LoadedLibraries() != 0 || system.OpenHandles() != 0 || system.m_nMisuses != 0)
        return "the check left a library or handle behind, or misused one";
    return "";
}

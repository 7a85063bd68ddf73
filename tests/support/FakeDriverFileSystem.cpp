#include "tests/support/FakeDriverFileSystem.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {

// Normalises a directory to end in a backslash, so that "C:\X" and "C:\X\" give the same key in
// the read-only set.
std::string DirectoryWithSeparator(const std::string& strPath) {
    if (!strPath.empty() && strPath.back() == '\\') return strPath;
    return strPath + '\\';
}

// Returns the directory part with its trailing separator, either slash kind, to match the keys
// above; for example "C:\WINDOWS\system32\a.sys" gives "C:\WINDOWS\system32\". A bare name gives
// an empty string.
std::string ParentOf(const std::string& strPath) {
    const size_t n = strPath.find_last_of("\\/");
    return n == std::string::npos ? std::string() : strPath.substr(0, n + 1);
}

}  // namespace

const char* FakeFileOpName(EFakeFileOp op) {
    switch (op) {
        case EFakeFileOp::SystemDirectory:
            return "SystemDirectory";
        case EFakeFileOp::FileExists:
            return "FileExists";
        case EFakeFileOp::LookUp:
            return "LookUp";
        case EFakeFileOp::ReadBytes:
            return "ReadBytes";
        case EFakeFileOp::Copy:
            return "Copy";
        case EFakeFileOp::GetAttributes:
            return "GetAttributes";
        case EFakeFileOp::SetAttributes:
            return "SetAttributes";
        case EFakeFileOp::SetTimes:
            return "SetTimes";
        case EFakeFileOp::CreateNewFile:
            return "CreateNewFile";
        case EFakeFileOp::WriteAndFlush:
            return "WriteAndFlush";
        case EFakeFileOp::Flush:
            return "Flush";
        case EFakeFileOp::MoveIntoPlace:
            return "MoveIntoPlace";
        case EFakeFileOp::RemoveFile:
            return "RemoveFile";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

CFakeDriverFileSystem::CFakeDriverFileSystem() : m_strSystemDirectory("C:\\WINDOWS\\system32") {}

// Each zero time takes its own tick, in this order, so a fully unset entry gets creation < last
// write < last access, one second apart.
void CFakeDriverFileSystem::PutFileEntry(const std::string& strPath, const SFakeFile& file) {
    SFakeFile stored = file;
    if (stored.qwCreationTime == 0) stored.qwCreationTime = Tick();
    if (stored.qwLastWriteTime == 0) stored.qwLastWriteTime = Tick();
    if (stored.qwLastAccessTime == 0) stored.qwLastAccessTime = Tick();
    m_files[strPath] = stored;
}

void CFakeDriverFileSystem::PutFile(const std::string& strPath, const std::vector<uint8_t>& content,
                                    uint32_t dwAttributes) {
    SFakeFile file;
    file.content = content;
    file.dwAttributes = dwAttributes;
    PutFileEntry(strPath, file);
}

void CFakeDriverFileSystem::SetDirectoryWritable(const std::string& strDirectory, bool bWritable) {
    if (bWritable) {
        // Both calls normalise the directory, so setting and clearing match whichever form the
        // test used.
        m_readOnlyDirectories.erase(DirectoryWithSeparator(strDirectory));
    } else {
        m_readOnlyDirectories.insert(DirectoryWithSeparator(strDirectory));
    }
}

void CFakeDriverFileSystem::SetLocked(const std::string& strPath, bool bLocked) {
    if (bLocked) {
        m_locked.insert(strPath);
    } else {
        m_locked.erase(strPath);
    }
}

void CFakeDriverFileSystem::UnlockAfterPauses(const std::string& strPath, int nPauses) {
    m_unlockAfterPauses[strPath] = nPauses;
}

// Reads and resets the flag in one step, so each in-use failure is reported once.
bool CFakeDriverFileSystem::TakeInUseFailure() {
    const bool bInUse = m_bInUseFailure;
    m_bInUseFailure = false;
    return bInUse;
}

void CFakeDriverFileSystem::Pause(uint32_t nMilliseconds) {
    m_arPauses.push_back(nMilliseconds);
    // Every pending unlock loses one count per pause; with UnlockAfterPauses(path, 2) the lock
    // stays after the first Pause and goes after the second. A count of zero or less unlocks at
    // the next Pause.
    for (auto it = m_unlockAfterPauses.begin(); it != m_unlockAfterPauses.end();) {
        if (--it->second <= 0) {
            m_locked.erase(it->first);
            it = m_unlockAfterPauses.erase(it);
        } else {
            ++it;
        }
    }
}

void CFakeDriverFileSystem::FailOn(EFakeFileOp op, const std::string& strPath) {
    m_failures.push_back({op, strPath, 0, false});
}

void CFakeDriverFileSystem::FailOnce(EFakeFileOp op, int nSkip) {
    m_failures.push_back({op, "", nSkip, true});
}

void CFakeDriverFileSystem::FailOnce(EFakeFileOp op, const std::string& strPath, int nSkip) {
    m_failures.push_back({op, strPath, nSkip, true});
}

// Also undoes WriteOnlyPart and DropAttributeBits, but leaves locks, read-only directories and
// pending unlocks.
void CFakeDriverFileSystem::ClearFailures() {
    m_failures.clear();
    m_cbPartialWrite = UINT32_MAX;
    m_dwDroppedAttributes = 0;
}

const SFakeFile& CFakeDriverFileSystem::File(const std::string& strPath) const {
    auto it = m_files.find(strPath);
    // Throws rather than return a default, so a test reading a file that was never made or was
    // removed fails loudly.
    if (it == m_files.end()) throw std::out_of_range("no fake file " + strPath);
    return it->second;
}

std::vector<std::string> CFakeDriverFileSystem::FilePaths() const {
    std::vector<std::string> paths;
    for (const auto& entry : m_files) paths.push_back(entry.first);
    return paths;
}

int CFakeDriverFileSystem::CallCount(EFakeFileOp op) const {
    return static_cast<int>(std::count_if(m_calls.begin(), m_calls.end(),
                                          [op](const SFakeFileCall& call) { return call.op == op; }));
}

bool CFakeDriverFileSystem::WasCalled(EFakeFileOp op, const std::string& strPath) const {
    return std::any_of(m_calls.begin(), m_calls.end(), [&](const SFakeFileCall& call) {
        // Matches the path as either source or target.
        return call.op == op && (call.strPath == strPath || call.strOtherPath == strPath);
    });
}

bool CFakeDriverFileSystem::ChangedAnything() const {
    return std::any_of(m_calls.begin(), m_calls.end(), [](const SFakeFileCall& call) {
        // Only successful changing calls count; reads, lookups and Flush never do.
        switch (call.op) {
            case EFakeFileOp::Copy:
            case EFakeFileOp::SetAttributes:
            case EFakeFileOp::SetTimes:
            case EFakeFileOp::CreateNewFile:
            case EFakeFileOp::WriteAndFlush:
            case EFakeFileOp::MoveIntoPlace:
            case EFakeFileOp::RemoveFile:
                return call.bSucceeded;
            default:
                return false;
        }
    });
}

bool CFakeDriverFileSystem::Record(EFakeFileOp op, const std::string& strPath, const std::string& strOther,
                                   bool bResult) {
    // Every call is logged with its outcome, including calls refused by an injected failure.
    m_calls.push_back({op, strPath, strOther, bResult});
    // A failure on a locked file is one on a file in use; an injected one
    // on such a file counts as well, as Windows could not tell them apart.
    if (!bResult && (IsLocked(strPath) || IsLocked(strOther))) m_bInUseFailure = true;
    return bResult;
}

bool CFakeDriverFileSystem::ShouldFail(EFakeFileOp op, const std::string& strPath,
                                       const std::string& strOther) {
    // The first rule for the operation that matches the path wins. A rule with an empty path
    // matches any call. Skips are used up by any matching call, even one that would have failed
    // anyway, because every operation consults this before its own checks.
    for (auto it = m_failures.begin(); it != m_failures.end(); ++it) {
        if (it->op != op) continue;
        if (!it->strPath.empty() && it->strPath != strPath && it->strPath != strOther) continue;
        if (it->nSkip > 0) {
            --it->nSkip;
            continue;
        }
        // Erasing and then returning at once keeps the invalidated iterator from being used.
        if (it->bOnce) m_failures.erase(it);
        return true;
    }
    return false;
}

bool CFakeDriverFileSystem::CanCreateIn(const std::string& strPath) const {
    return m_readOnlyDirectories.count(ParentOf(strPath)) == 0;
}

SFakeFile* CFakeDriverFileSystem::Find(const std::string& strPath) {
    auto it = m_files.find(strPath);
    return it == m_files.end() ? nullptr : &it->second;
}

bool CFakeDriverFileSystem::SystemDirectory(std::string& strDirectory) {
    // An empty system directory counts as a failure; the output string is left untouched on every
    // failure.
    if (ShouldFail(EFakeFileOp::SystemDirectory, "", "") || m_strSystemDirectory.empty())
        return Record(EFakeFileOp::SystemDirectory, "", "", false);
    strDirectory = m_strSystemDirectory;
    return Record(EFakeFileOp::SystemDirectory, "", "", true);
}

bool CFakeDriverFileSystem::FileExists(const char* pszPath) {
    // An injected failure reports the file as absent; a lock does not hide it.
    const bool bExists = !ShouldFail(EFakeFileOp::FileExists, pszPath, "") && Find(pszPath) != nullptr;
    return Record(EFakeFileOp::FileExists, pszPath, "", bExists);
}

bool CFakeDriverFileSystem::LookUp(const char* pszPath, SFileRecord& record) {
    const SFakeFile* pFile = Find(pszPath);
    // A lock does not stop the lookup, as the header allows find data on locked files; last access
    // time is not reported.
    if (ShouldFail(EFakeFileOp::LookUp, pszPath, "") || pFile == nullptr)
        return Record(EFakeFileOp::LookUp, pszPath, "", false);
    record.qwSize = pFile->content.size();
    record.qwCreationTime = pFile->qwCreationTime;
    record.qwLastWriteTime = pFile->qwLastWriteTime;
    return Record(EFakeFileOp::LookUp, pszPath, "", true);
}

bool CFakeDriverFileSystem::ReadBytes(const char* pszPath, uint64_t qwOffset, uint8_t* pBuffer,
                                      uint32_t cbWanted, uint32_t& cbRead) {
    // Cleared first so that every failure reports zero bytes read.
    cbRead = 0;
    const SFakeFile* pFile = Find(pszPath);
    if (ShouldFail(EFakeFileOp::ReadBytes, pszPath, "") || pFile == nullptr || IsLocked(pszPath))
        return Record(EFakeFileOp::ReadBytes, pszPath, "", false);
    // An offset at or past the end still succeeds with nothing read. For a 10-byte file, offset 8
    // and 5 wanted give 2 bytes.
    if (qwOffset < pFile->content.size()) {
        const uint64_t cbAvailable = pFile->content.size() - qwOffset;
        cbRead = static_cast<uint32_t>(std::min<uint64_t>(cbAvailable, cbWanted));
        std::copy_n(pFile->content.begin() + static_cast<std::ptrdiff_t>(qwOffset), cbRead, pBuffer);
    }
    return Record(EFakeFileOp::ReadBytes, pszPath, "", true);
}

bool CFakeDriverFileSystem::Copy(const char* pszSource, const char* pszTarget, bool bFailIfExists) {
    const SFakeFile* pSource = Find(pszSource);
    SFakeFile* pTarget = Find(pszTarget);
    bool bOk =
        !ShouldFail(EFakeFileOp::Copy, pszSource, pszTarget) && pSource != nullptr && !IsLocked(pszSource);
    // An existing target is refused when the caller forbids overwriting, it is locked or it is
    // read-only; a new target needs a writable directory.
    if (bOk && pTarget != nullptr) {
        bOk = !bFailIfExists && !IsLocked(pszTarget) && (pTarget->dwAttributes & kAttributeReadOnly) == 0;
    } else if (bOk) {
        bOk = CanCreateIn(pszTarget);
    }
    if (!bOk) return Record(EFakeFileOp::Copy, pszSource, pszTarget, false);
    SFakeFile copy = *pSource;
    // A replaced target keeps its creation time, a new one takes a fresh tick; content, attributes
    // and last write time come from the source. pTarget is read before the map assignment below.
    copy.qwCreationTime = pTarget != nullptr ? pTarget->qwCreationTime : Tick();
    copy.qwLastAccessTime = Tick();
    m_files[pszTarget] = copy;
    return Record(EFakeFileOp::Copy, pszSource, pszTarget, true);
}

bool CFakeDriverFileSystem::GetAttributes(const char* pszPath, uint32_t& dwAttributes) {
    const SFakeFile* pFile = Find(pszPath);
    if (ShouldFail(EFakeFileOp::GetAttributes, pszPath, "") || pFile == nullptr)
        return Record(EFakeFileOp::GetAttributes, pszPath, "", false);
    dwAttributes = pFile->dwAttributes;
    return Record(EFakeFileOp::GetAttributes, pszPath, "", true);
}

bool CFakeDriverFileSystem::SetAttributes(const char* pszPath, uint32_t dwAttributes) {
    SFakeFile* pFile = Find(pszPath);
    if (ShouldFail(EFakeFileOp::SetAttributes, pszPath, "") || pFile == nullptr)
        return Record(EFakeFileOp::SetAttributes, pszPath, "", false);
    // Dropped bits vanish while the call still reports success.
    pFile->dwAttributes = dwAttributes & ~m_dwDroppedAttributes;
    return Record(EFakeFileOp::SetAttributes, pszPath, "", true);
}

bool CFakeDriverFileSystem::SetCreationAndWriteTimes(const char* pszPath, uint64_t qwCreationTime,
                                                     uint64_t qwLastWriteTime) {
    SFakeFile* pFile = Find(pszPath);
    // Last access time is left as it was.
    if (ShouldFail(EFakeFileOp::SetTimes, pszPath, "") || pFile == nullptr || IsLocked(pszPath))
        return Record(EFakeFileOp::SetTimes, pszPath, "", false);
    pFile->qwCreationTime = qwCreationTime;
    pFile->qwLastWriteTime = qwLastWriteTime;
    return Record(EFakeFileOp::SetTimes, pszPath, "", true);
}

bool CFakeDriverFileSystem::CreateNewFile(const char* pszPath) {
    if (ShouldFail(EFakeFileOp::CreateNewFile, pszPath, "") || Find(pszPath) != nullptr ||
        !CanCreateIn(pszPath))
        return Record(EFakeFileOp::CreateNewFile, pszPath, "", false);
    SFakeFile file;
    // One tick for all three times; content is empty and the attribute is the default archive
    // value.
    file.qwCreationTime = file.qwLastWriteTime = file.qwLastAccessTime = Tick();
    m_files[pszPath] = file;
    return Record(EFakeFileOp::CreateNewFile, pszPath, "", true);
}

bool CFakeDriverFileSystem::WriteAndFlush(const char* pszPath, const uint8_t* pData, uint32_t cbData) {
    SFakeFile* pFile = Find(pszPath);
    if (ShouldFail(EFakeFileOp::WriteAndFlush, pszPath, "") || pFile == nullptr || IsLocked(pszPath) ||
        (pFile->dwAttributes & kAttributeReadOnly) != 0)
        return Record(EFakeFileOp::WriteAndFlush, pszPath, "", false);
    // With WriteOnlyPart(100) and 512 bytes offered, the file keeps the first 100 bytes and the
    // call returns false, yet content and write time have changed.
    const uint32_t cbWritten = std::min(cbData, m_cbPartialWrite);
    pFile->content.assign(pData, pData + cbWritten);
    pFile->qwLastWriteTime = Tick();
    return Record(EFakeFileOp::WriteAndFlush, pszPath, "", cbWritten == cbData);
}

bool CFakeDriverFileSystem::Flush(const char* pszPath) {
    const SFakeFile* pFile = Find(pszPath);
    // Same refusals as WriteAndFlush, but nothing is changed.
    const bool bOk = !ShouldFail(EFakeFileOp::Flush, pszPath, "") && pFile != nullptr && !IsLocked(pszPath) &&
                     (pFile->dwAttributes & kAttributeReadOnly) == 0;
    return Record(EFakeFileOp::Flush, pszPath, "", bOk);
}

bool CFakeDriverFileSystem::MoveIntoPlace(const char* pszSource, const char* pszTarget,
                                          bool bReplaceExisting) {
    const SFakeFile* pSource = Find(pszSource);
    const SFakeFile* pTarget = Find(pszTarget);
    bool bOk = !ShouldFail(EFakeFileOp::MoveIntoPlace, pszSource, pszTarget) && pSource != nullptr &&
               !IsLocked(pszSource);
    if (bOk && pTarget != nullptr) {
        bOk = bReplaceExisting && !IsLocked(pszTarget) && (pTarget->dwAttributes & kAttributeReadOnly) == 0;
    } else if (bOk) {
        bOk = CanCreateIn(pszTarget);
    }
    if (!bOk) return Record(EFakeFileOp::MoveIntoPlace, pszSource, pszTarget, false);
    // Copied before erasing, since pSource points into the map entry that erase destroys. Times
    // and attributes move unchanged.
    SFakeFile moved = *pSource;
    m_files.erase(pszSource);
    m_files[pszTarget] = moved;
    return Record(EFakeFileOp::MoveIntoPlace, pszSource, pszTarget, true);
}

bool CFakeDriverFileSystem::RemoveFile(const char* pszPath) {
    // Removing needs the parent directory to be writable, as creating does.
    const bool bOk = !ShouldFail(EFakeFileOp::RemoveFile, pszPath, "") && Find(pszPath) != nullptr &&
                     !IsLocked(pszPath) && CanCreateIn(pszPath);
    if (bOk) m_files.erase(pszPath);
    return Record(EFakeFileOp::RemoveFile, pszPath, "", bOk);
}

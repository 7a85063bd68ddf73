#include "driverfile/FileReplacement.h"

namespace {

/// A temporary file of ours beside its target, removed again unless it was
/// moved into place.
class CTemporaryFile {
public:
    explicit CTemporaryFile(IDriverFileSystem& fileSystem) : m_fileSystem(fileSystem) {}
    ~CTemporaryFile() {
        // A file that cannot be removed now is left for the next write or
        // the next start, which remove it by its name.
        if (m_bCreated) m_fileSystem.RemoveFile(m_strPath.c_str());
    }
    CTemporaryFile(const CTemporaryFile&) = delete;
    CTemporaryFile& operator=(const CTemporaryFile&) = delete;

    /// Creates the target's temporary file, after removing one that an
    /// interrupted write left behind (creating fails if that stays).
    bool Create(const std::string& strTarget) {
        m_strPath = TemporaryPathOf(strTarget);
        RemoveLeftOverTemporary(strTarget);
        m_bCreated = m_fileSystem.CreateNewFile(m_strPath.c_str());
        return m_bCreated;
    }
    const char* Path() const { return m_strPath.c_str(); }
    /// The file has become the target: nothing left to remove.
    void Release() { m_bCreated = false; }

private:
    IDriverFileSystem& m_fileSystem;
    std::string m_strPath;
    bool m_bCreated = false;
};

/// Flushes a file whose attributes may make it read-only, then leaves it
/// with `dwFinalAttributes`. False when any step fails, so that a file
/// without the attributes it must have is never moved into place.
bool FlushWithAttributes(IDriverFileSystem& fileSystem, const char* pszPath, uint32_t dwCurrent,
                         uint32_t dwFinalAttributes) {
    // A read-only file cannot be opened for writing, which flushing needs.
    if ((dwCurrent & kAttributeReadOnly) != 0 &&
        !fileSystem.SetAttributes(pszPath, dwCurrent & ~kAttributeReadOnly))
        return false;
    if (!fileSystem.Flush(pszPath)) return false;
    if (dwFinalAttributes == (dwCurrent & ~kAttributeReadOnly)) return true;
    return fileSystem.SetAttributes(pszPath, dwFinalAttributes);
}

/// Whether the file carries every bit of `dwWanted`; false also when its
/// attributes cannot be read.
bool HasAttributes(IDriverFileSystem& fileSystem, const char* pszPath, uint32_t dwWanted) {
    uint32_t dwAttributes = 0;
    return fileSystem.GetAttributes(pszPath, dwAttributes) && (dwAttributes & dwWanted) == dwWanted;
}

/// The source's own attributes, which a copy over an existing file (our
/// temporary one) does not carry over everywhere; the copy's as fallback.
uint32_t SourceAttributes(IDriverFileSystem& fileSystem, const std::string& strSource, uint32_t dwCopied) {
    uint32_t dwSource = 0;
    return fileSystem.GetAttributes(strSource.c_str(), dwSource) ? dwSource : dwCopied;
}

/// Moves the finished temporary file over the target. A read-only target
/// cannot be replaced, so its protecting attributes are cleared just
/// before the move and put back if the move fails.
bool MoveOverTarget(IDriverFileSystem& fileSystem, CTemporaryFile& temp, const std::string& strTarget) {
    uint32_t dwOld = 0;
    const bool bProtected =
        fileSystem.GetAttributes(strTarget.c_str(), dwOld) && (dwOld & kAttributesProtected) != 0;
    if (bProtected && !fileSystem.SetAttributes(strTarget.c_str(), dwOld & ~kAttributesProtected))
        return false;
    if (!fileSystem.MoveIntoPlace(temp.Path(), strTarget.c_str(), true)) {
        // Best effort: the target's content is unchanged and the caller
        // reports the failure whether or not its attributes come back.
        if (bProtected) fileSystem.SetAttributes(strTarget.c_str(), dwOld);
        return false;
    }
    temp.Release();
    return true;
}

/// Copies the source into a new temporary file beside the target and
/// flushes it, with the source's attributes plus `dwAdd` less `dwRemove`.
bool CopyIntoTemporary(IDriverFileSystem& fileSystem, CTemporaryFile& temp, const std::string& strSource,
                       const std::string& strTarget, uint32_t dwAdd, uint32_t dwRemove) {
    if (!temp.Create(strTarget)) return false;
    if (!fileSystem.Copy(strSource.c_str(), temp.Path(), false)) return false;
    uint32_t dwCopied = 0;
    if (!fileSystem.GetAttributes(temp.Path(), dwCopied)) return false;
    const uint32_t dwFinal = (SourceAttributes(fileSystem, strSource, dwCopied) | dwAdd) & ~dwRemove;
    return FlushWithAttributes(fileSystem, temp.Path(), dwCopied, dwFinal);
}

}  // namespace

bool CopyAsNewFile(const std::string& strSource, const std::string& strTarget, uint32_t dwAddAttributes) {
    IDriverFileSystem& fileSystem = DriverFileSystem();
    CTemporaryFile temp(fileSystem);
    if (!CopyIntoTemporary(fileSystem, temp, strSource, strTarget, dwAddAttributes, 0)) return false;
    // Some file systems take attribute bits without an error and keep only
    // some of them (Wine, network shares, some file system drivers): the
    // copy goes into place only when it reads back with all of them.
    if (dwAddAttributes != 0 && !HasAttributes(fileSystem, temp.Path(), dwAddAttributes)) return false;
    // Without replacing: a file that appeared at the target meanwhile stays.
    if (!fileSystem.MoveIntoPlace(temp.Path(), strTarget.c_str(), false)) return false;
    temp.Release();
    return true;
}

std::string TemporaryPathOf(const std::string& strTarget) { return strTarget + kTemporarySuffix; }

void RemoveLeftOverTemporary(const std::string& strTarget) {
    IDriverFileSystem& fileSystem = DriverFileSystem();
    const std::string strTemporary = TemporaryPathOf(strTarget);
    // A failed removal shows when the next write cannot create the file.
    if (fileSystem.FileExists(strTemporary.c_str())) fileSystem.RemoveFile(strTemporary.c_str());
}

bool ReplaceWithImage(const std::string& strTarget, const uint8_t* pData, uint32_t cbData,
                      const SFileRecord* pTimes) {
    IDriverFileSystem& fileSystem = DriverFileSystem();
    CTemporaryFile temp(fileSystem);
    if (!temp.Create(strTarget)) return false;
    if (!fileSystem.WriteAndFlush(temp.Path(), pData, cbData)) return false;
    // The new file keeps the target's attributes less read-only, hidden and
    // system. A target whose attributes cannot be read leaves the new file
    // with those it was created with, which are never protecting ones.
    uint32_t dwTarget = 0;
    if (fileSystem.GetAttributes(strTarget.c_str(), dwTarget)) {
        const uint32_t dwWanted = dwTarget & ~kAttributesProtected;
        uint32_t dwTemp = 0;
        if (!fileSystem.GetAttributes(temp.Path(), dwTemp)) return false;
        if (dwTemp != dwWanted && !fileSystem.SetAttributes(temp.Path(), dwWanted)) return false;
    }
    // The times only make the file look like the one it replaces; the
    // content is what STEP 5 reads, so a failure here does not stop the
    // write, and the user is told of success once the content is in place.
    if (pTimes != nullptr)
        fileSystem.SetCreationAndWriteTimes(temp.Path(), pTimes->qwCreationTime, pTimes->qwLastWriteTime);
    return MoveOverTarget(fileSystem, temp, strTarget);
}

bool ReplaceWithCopy(const std::string& strTarget, const std::string& strSource) {
    IDriverFileSystem& fileSystem = DriverFileSystem();
    CTemporaryFile temp(fileSystem);
    if (!CopyIntoTemporary(fileSystem, temp, strSource, strTarget, 0, kAttributesProtected)) return false;
    return MoveOverTarget(fileSystem, temp, strTarget);
}

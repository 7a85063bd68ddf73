// A driver file system that forwards every call to another one and fails
// calls by their number, as SQLite's I/O-error and crash tests do: either
// only the Nth call fails and the caller goes on (an I/O error such as a
// full disk), or every call from the Nth on fails (the machine stopped
// there, as after a power loss). Or, from the Nth call on, it sets
// attributes without some of their bits and reports success, as a file
// system that cannot keep them (Wine without its extended attribute, some
// network shares). Each operation of the interface is one call; a failed
// call can be made to look like one on a file that another program holds,
// which the writer tries again after a pause (the pauses are counted, never
// slept). It keeps a log of the calls, for failure messages.
#pragma once

#include <new>
#include <string>
#include <vector>

#include "driverfile/DriverFileSystem.h"
#include "tests/support/CallFaults.h"

class CFaultingFileSystem final : public IDriverFileSystem, public ICallFaults {
public:
    enum class EMode {
        Off,       ///< every call goes through
        FailOne,   ///< only the Nth call fails
        FailFrom,  ///< the Nth call and every later one fail
        ThrowOne,  ///< the Nth call raises std::bad_alloc
        DropFrom,  ///< from the Nth call on, attributes are set without the dropped bits
    };

    explicit CFaultingFileSystem(IDriverFileSystem& inner) : m_inner(inner) {}

    /// Starts counting from zero again, failing as `mode` says from call `nCall` (1-based).
    void Arm(EMode mode, int nCall) {
        m_mode = mode;
        m_nFaultCall = nCall;
        m_nCalls = 0;
        m_nPauses = 0;
        m_bInUseFailure = false;
        m_log.clear();
    }
    void ArmFault(ECallFault eFault, int nCall) override {
        Arm(eFault == ECallFault::Error   ? EMode::FailOne
            : eFault == ECallFault::Crash ? EMode::FailFrom
                                          : EMode::ThrowOne,
            nCall);
    }
    /// Failed calls look like calls on a file in use (a sharing violation).
    void FailAsInUse(bool bInUse) { m_bFailAsInUse = bInUse; }
    /// How many pauses were asked for since Arm.
    int Pauses() const { return m_nPauses; }
    /// The bits that DropFrom leaves out; hidden and system unless told.
    void SetDroppedAttributes(uint32_t dwBits) { m_dwDropped = dwBits; }
    /// How many calls were made since Arm.
    int Calls() const { return m_nCalls; }
    /// True when the call chosen to fail was made.
    bool FaultReached() const override { return m_mode != EMode::Off && m_nCalls >= m_nFaultCall; }
    /// The calls since Arm, one a line, numbered, the failed ones marked.
    std::string Log() const {
        std::string strLog;
        for (const std::string& strLine : m_log) strLog += strLine + "\n";
        return strLog;
    }

    bool SystemDirectory(std::string& strDirectory) override {
        return !Fails("SystemDirectory", "") && m_inner.SystemDirectory(strDirectory);
    }
    bool FileExists(const char* pszPath) override {
        return !Fails("FileExists", pszPath) && m_inner.FileExists(pszPath);
    }
    bool LookUp(const char* pszPath, SFileRecord& record) override {
        return !Fails("LookUp", pszPath) && m_inner.LookUp(pszPath, record);
    }
    bool ReadBytes(const char* pszPath, uint64_t qwOffset, uint8_t* pBuffer, uint32_t cbWanted,
                   uint32_t& cbRead) override {
        cbRead = 0;
        return !Fails("ReadBytes", pszPath) &&
               m_inner.ReadBytes(pszPath, qwOffset, pBuffer, cbWanted, cbRead);
    }
    bool Copy(const char* pszSource, const char* pszTarget, bool bFailIfExists) override {
        return !Fails("Copy", pszSource, pszTarget) && m_inner.Copy(pszSource, pszTarget, bFailIfExists);
    }
    bool GetAttributes(const char* pszPath, uint32_t& dwAttributes) override {
        return !Fails("GetAttributes", pszPath) && m_inner.GetAttributes(pszPath, dwAttributes);
    }
    bool SetAttributes(const char* pszPath, uint32_t dwAttributes) override {
        if (Fails("SetAttributes", pszPath)) return false;
        if (Drops()) {
            dwAttributes &= ~m_dwDropped;
            m_log.back() += " DROPS BITS";
        }
        return m_inner.SetAttributes(pszPath, dwAttributes);
    }
    bool SetCreationAndWriteTimes(const char* pszPath, uint64_t qwCreation, uint64_t qwLastWrite) override {
        return !Fails("SetCreationAndWriteTimes", pszPath) &&
               m_inner.SetCreationAndWriteTimes(pszPath, qwCreation, qwLastWrite);
    }
    bool CreateNewFile(const char* pszPath) override {
        return !Fails("CreateNewFile", pszPath) && m_inner.CreateNewFile(pszPath);
    }
    bool WriteAndFlush(const char* pszPath, const uint8_t* pData, uint32_t cbData) override {
        return !Fails("WriteAndFlush", pszPath) && m_inner.WriteAndFlush(pszPath, pData, cbData);
    }
    bool Flush(const char* pszPath) override { return !Fails("Flush", pszPath) && m_inner.Flush(pszPath); }
    bool MoveIntoPlace(const char* pszSource, const char* pszTarget, bool bReplaceExisting) override {
        return !Fails("MoveIntoPlace", pszSource, pszTarget) &&
               m_inner.MoveIntoPlace(pszSource, pszTarget, bReplaceExisting);
    }
    bool RemoveFile(const char* pszPath) override {
        return !Fails("RemoveFile", pszPath) && m_inner.RemoveFile(pszPath);
    }
    // Not file operations: never failed, not counted. An injected failure
    // counts as one on a file in use only when FailAsInUse says so.
    bool TakeInUseFailure() override {
        const bool bInUse = m_bInUseFailure;
        m_bInUseFailure = false;
        return m_inner.TakeInUseFailure() || bInUse;
    }
    void Pause(uint32_t) override {
        ++m_nPauses;
        m_log.push_back("pause");
    }

private:
    /// Counts the call, logs it, and tells whether it is to fail.
    bool Fails(const char* pszOp, const std::string& strPath, const std::string& strOther = "") {
        ++m_nCalls;
        bool bFail = false;
        if (m_mode == EMode::FailOne) bFail = m_nCalls == m_nFaultCall;
        if (m_mode == EMode::FailFrom) bFail = m_nCalls >= m_nFaultCall;
        if (m_mode == EMode::ThrowOne && m_nCalls == m_nFaultCall) {
            m_log.push_back(std::to_string(m_nCalls) + ": " + pszOp + "(" + strPath + ") THROWS");
            throw std::bad_alloc();
        }
        m_log.push_back(std::to_string(m_nCalls) + ": " + pszOp + "(" + strPath +
                        (strOther.empty() ? "" : " -> " + strOther) + ")" +
                        (bFail ? (m_bFailAsInUse ? " FAILS, IN USE" : " FAILS") : ""));
        if (bFail && m_bFailAsInUse) m_bInUseFailure = true;
        return bFail;
    }
    /// Whether the call just counted is past the point where bits are dropped.
    bool Drops() const { return m_mode == EMode::DropFrom && m_nCalls >= m_nFaultCall; }

    IDriverFileSystem& m_inner;
    EMode m_mode = EMode::Off;
    int m_nFaultCall = 0;
    int m_nCalls = 0;
    uint32_t m_dwDropped = kAttributeHidden | kAttributeSystem;
    bool m_bFailAsInUse = false;
    bool m_bInUseFailure = false;
    int m_nPauses = 0;
    std::vector<std::string> m_log;
};

// The file system of a build without Windows: there is no driver directory,
// so every operation fails until a test installs its own file system.
#include "driverfile/DriverFileSystem.h"

namespace {

// Every query and operation reports failure by returning false, and Pause returns at once, so a
// caller sees a system with no driver directory and no files.
class CAbsentFileSystem final : public IDriverFileSystem {
public:
    bool SystemDirectory(std::string&) override { return false; }
    bool FileExists(const char*) override { return false; }
    bool LookUp(const char*, SFileRecord&) override { return false; }
    // cbRead is set to 0 as well as returning false, so a caller that reads the count after a
    // failed call gets zero bytes rather than an unset value.
    bool ReadBytes(const char*, uint64_t, uint8_t*, uint32_t, uint32_t& cbRead) override {
        cbRead = 0;
        return false;
    }
    bool Copy(const char*, const char*, bool) override { return false; }
    bool GetAttributes(const char*, uint32_t&) override { return false; }
    bool SetAttributes(const char*, uint32_t) override { return false; }
    bool SetCreationAndWriteTimes(const char*, uint64_t, uint64_t) override { return false; }
    bool CreateNewFile(const char*) override { return false; }
    bool WriteAndFlush(const char*, const uint8_t*, uint32_t) override { return false; }
    bool Flush(const char*) override { return false; }
    bool MoveIntoPlace(const char*, const char*, bool) override { return false; }
    bool RemoveFile(const char*) override { return false; }
    bool TakeInUseFailure() override { return false; }
    void Pause(uint32_t) override {}
};

}  // namespace

// Hands out one function-local static instance, built on the first call; it holds no state, so
// every caller shares the same object.
IDriverFileSystem& DefaultDriverFileSystem() {
    static CAbsentFileSystem s_absent;
    return s_absent;
}

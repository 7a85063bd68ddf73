// The registry of a build without Windows: no key exists.
#include "inventory/RegistryReader.h"

namespace {

// Answers every open and read with kNotFound and every close with success, and holds no state but
// one byte whose address serves as the root handle.
class CEmptyRegistryReader final : public IRegistryReader {
public:
    static constexpr long kNotFound = 2;  // ERROR_FILE_NOT_FOUND

    // The root handle is not null, and it stays fixed because the only instance is a
    // function-local static.
    RegistryKeyHandle MachineRoot() override { return reinterpret_cast<RegistryKeyHandle>(&m_root); }
    long OpenToRead(RegistryKeyHandle, const char*, RegistryKeyHandle& hKey) override {
        // The handle is cleared as well as the code returned, because CRegistryKey::Open also
        // refuses a null handle.
        hKey = nullptr;
        return kNotFound;
    }
    long ReadEntryAt(RegistryKeyHandle, std::uint32_t, char*, std::uint32_t&, std::uint32_t&, unsigned char*,
                     std::uint32_t&) override {
        return kNotFound;
    }
    long ReadSubKeyNameAt(RegistryKeyHandle, std::uint32_t, char*, std::uint32_t&) override {
        return kNotFound;
    }
    long ReadValue(RegistryKeyHandle, const char*, std::uint32_t&, unsigned char*, std::uint32_t&) override {
        return kNotFound;
    }
    long ReadEntryNameAtWide(RegistryKeyHandle, std::uint32_t, char16_t*, std::uint32_t&) override {
        return kNotFound;
    }
    long ReadValueWide(RegistryKeyHandle, const char*, std::uint32_t&, char16_t*, std::uint32_t&) override {
        return kNotFound;
    }
    long Close(RegistryKeyHandle) override { return kRegistrySuccess; }

private:
    char m_root = 0;
};

}  // namespace

IRegistryReader& DefaultRegistryReader() {
    // One instance for the whole process, built on the first call; this function is what the
    // registry seam in RegistryReader.cpp is constructed with.
    static CEmptyRegistryReader s_empty;
    return s_empty;
}

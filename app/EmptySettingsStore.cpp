// The settings of a build without Windows: nothing is stored, and nothing can be.
#include "app/Settings.h"

namespace {

class CEmptySettingsStore final : public ISettingsStore {
public:
    static constexpr long kNotFound = 2;      // ERROR_FILE_NOT_FOUND
    static constexpr long kAccessDenied = 5;  // ERROR_ACCESS_DENIED

    long ReadValue(const char*, const char*, void*, uint32_t&) override { return kNotFound; }
    long WriteValue(const char*, const char*, uint32_t, const void*, uint32_t) override {
        return kAccessDenied;
    }
};

}  // namespace

ISettingsStore& DefaultSettingsStore() {
    static CEmptySettingsStore s_empty;
    return s_empty;
}

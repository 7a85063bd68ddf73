// The system libraries of a build without Windows: none is present, so every
// function bound at run time is missing until a test installs a fake.
#include "base/SystemLibraries.h"

namespace {

class CAbsentSystemLibraries final : public ISystemLibraries {
public:
    LibraryHandle Load(const char*) override { return nullptr; }
    ProcAddress Lookup(LibraryHandle, const char*) override { return nullptr; }
    void Free(LibraryHandle) override {}
};

}  // namespace

ISystemLibraries& DefaultSystemLibraries() {
    static CAbsentSystemLibraries s_absent;
    return s_absent;
}

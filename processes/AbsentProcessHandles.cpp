// The process handles of a build without Windows: no process opens. Neither
// process interface is present there either (base/SystemLibraries.h), so the
// facade finds no back end and the process list stays empty.
#include "processes/ProcessHandles.h"

namespace {

class CAbsentProcessHandles final : public IProcessHandles {
public:
    SystemHandle OpenProcessById(std::uint32_t, bool, std::uint32_t) override { return nullptr; }
    void CloseSystemHandle(SystemHandle) override {}
};

}  // namespace

IProcessHandles& DefaultProcessHandles() {
    static CAbsentProcessHandles s_absent;
    return s_absent;
}

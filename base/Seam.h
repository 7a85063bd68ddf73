// The implementation that a subsystem reaches an interface through: the one
// a test installed, or else the platform's default, which each subsystem's
// CMakeLists.txt chooses (its Win32 file or its native counterpart).
#pragma once

template <typename Interface>
class CSeam {
public:
    constexpr explicit CSeam(Interface& (*pfnDefault)()) : m_pfnDefault(pfnDefault) {}
    CSeam(const CSeam&) = delete;
    CSeam& operator=(const CSeam&) = delete;

    Interface& Get() const { return m_pInstalled != nullptr ? *m_pInstalled : m_pfnDefault(); }
    /// Installs an implementation, or with null the default again. Not owned.
    void Install(Interface* pInstalled) { m_pInstalled = pInstalled; }

private:
    Interface& (*m_pfnDefault)();
    Interface* m_pInstalled = nullptr;
};

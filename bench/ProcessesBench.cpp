// The process listings over the fake system.
//
// PsapiFillProcessList: the module list of each process opened directly by
// its identifier, against the earlier way of listing and opening every
// process again to find it. Reports the opens per fill besides the time.
//
// Step5Check: the STEP 5 running check, which lists the processes' names
// only, against the full listing with every module list, through each back
// end. Reports per run the opens, the module reads (EnumProcessModules,
// GetModuleFileNameExA for a module, module snapshots) and the name reads
// (GetProcessImageFileNameA, GetModuleFileNameExA for the executable).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "processes/Step5Check.h"
#include "processes/TaskManager.h"
#include "tests/support/FakeProcessSystem.h"

namespace {

// The earlier module-list fill, kept here only as the measure: it lists the
// processes again and opens each one, n opens per process over n processes.
class CBaselineRelistingPsapiHandler final : public CPsapiHandler {
public:
    using CPsapiHandler::CPsapiHandler;

    int FillModuleList(CModuleInstance* pProcess) override {
        CExeModuleInstance* pExe = dynamic_cast<CExeModuleInstance*>(pProcess);
        if (pExe == nullptr || LoadFunctions() != 1) return 0;
        std::uint32_t adwProcessIds[kMaxEntries];
        std::uint32_t cbReturned = 0;
        if (!m_pfnEnumProcesses(adwProcessIds, sizeof(adwProcessIds), &cbReturned)) return 0;
        const std::size_t nProcesses = std::min<std::size_t>(cbReturned, sizeof(adwProcessIds)) / 4;
        for (std::size_t i = 0; i < nProcesses; ++i) {
            CScopedSystemHandle process(
                m_handles, m_handles.OpenProcessById(kProcessQueryAndRead, false, adwProcessIds[i]));
            if (process.IsValid() && adwProcessIds[i] == pExe->m_dwProcessId)
                AddModulesOf(process.Get(), pExe);
        }
        return 1;
    }
};

void AddProcesses(CFakeProcessSystem& fake, int nProcesses) {
    for (int i = 0; i < nProcesses; ++i) {
        const std::string strDir = "C:\\Programs\\App" + std::to_string(i) + "\\";
        fake.AddProcess(static_cast<std::uint32_t>(8 + 4 * i), strDir + "app.exe",
                        {"C:\\WINDOWS\\system32\\ntdll.dll", "C:\\WINDOWS\\system32\\kernel32.dll",
                         "C:\\WINDOWS\\system32\\user32.dll", strDir + "helper.dll"});
    }
}

/// Every process with its modules, names and handles, as one text.
std::string Describe(const CModuleList& processes) {
    std::string str;
    for (const auto& pEntry : processes) {
        str += std::to_string(static_cast<const CExeModuleInstance&>(*pEntry).m_dwProcessId) + " " +
               pEntry->m_pszName.get() + ":";
        if (pEntry->m_pModuleList != nullptr)
            for (const auto& pModule : *pEntry->m_pModuleList)
                str += " " + std::string(pModule->m_pszName.get()) + "@" +
                       std::to_string(reinterpret_cast<std::uintptr_t>(pModule->m_hModule));
        str += "\n";
    }
    return str;
}

template <typename Handler>
std::string FillOnce() {
    CModuleList processes;
    Handler handler(&processes);
    handler.FillProcessList();
    return Describe(processes);
}

template <typename Handler>
void BM_PsapiFillProcessList(benchmark::State& state) {
    CFakeProcessSystem fake;
    const int nProcesses = static_cast<int>(state.range(0));
    AddProcesses(fake, nProcesses);
    fake.Install();
    // Both ways must give the same list, or the comparison means nothing.
    if (FillOnce<Handler>() != FillOnce<CBaselineRelistingPsapiHandler>()) {
        CFakeProcessSystem::Uninstall();
        state.SkipWithError("the module lists differ from the baseline");
        return;
    }
    fake.ResetCounters();
    for (auto _ : state) {
        CModuleList processes;
        Handler handler(&processes);
        benchmark::DoNotOptimize(handler.FillProcessList());
        benchmark::DoNotOptimize(processes.GetCount());
    }
    CFakeProcessSystem::Uninstall();
    state.counters["processes"] = nProcesses;
    state.counters["opens"] = benchmark::Counter(fake.m_nOpenCalls, benchmark::Counter::kAvgIterations);
    state.counters["listings"] =
        benchmark::Counter(fake.m_nEnumProcessesCalls, benchmark::Counter::kAvgIterations);
    if (fake.OpenHandles() != 0 || fake.m_nMisuses != 0) state.SkipWithError("handles left open or misused");
}

/// The process counts every listing benchmark runs with, timed in microseconds.
void ProcessCounts(benchmark::internal::Benchmark* pBenchmark) {
    pBenchmark->Arg(50)->Arg(200)->Arg(800)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_TEMPLATE(BM_PsapiFillProcessList, CPsapiHandler)
    ->Name("PsapiFillProcessList/direct_open")
    ->Apply(ProcessCounts);
BENCHMARK_TEMPLATE(BM_PsapiFillProcessList, CBaselineRelistingPsapiHandler)
    ->Name("PsapiFillProcessList/baseline_relisting")
    ->Apply(ProcessCounts);

// How the fake system offers the processes to the check.
enum class ESystem { Psapi, PsapiWithoutImageName, Toolhelp };

void Offer(CFakeProcessSystem& fake, ESystem system) {
    fake.m_bHasPsapi = system != ESystem::Toolhelp;
    if (system == ESystem::PsapiWithoutImageName)
        fake.m_setMissingFunctions.insert("GetProcessImageFileNameA");
}

void ReportListingCost(benchmark::State& state, const CFakeProcessSystem& fake, int nProcesses) {
    state.counters["processes"] = nProcesses;
    state.counters["opens"] = benchmark::Counter(fake.m_nOpenCalls, benchmark::Counter::kAvgIterations);
    state.counters["module_reads"] =
        benchmark::Counter(fake.ModuleReads(), benchmark::Counter::kAvgIterations);
    state.counters["name_reads"] = benchmark::Counter(fake.NameReads(), benchmark::Counter::kAvgIterations);
    if (fake.OpenHandles() != 0 || fake.m_nMisuses != 0 || fake.LoadedLibraries() != 0)
        state.SkipWithError("handles left open, libraries left loaded, or misuse");
}

/// The check itself, over n processes that are not STEP 5, so every one is read.
void BM_Step5Check(benchmark::State& state, ESystem system) {
    CFakeProcessSystem fake;
    const int nProcesses = static_cast<int>(state.range(0));
    AddProcesses(fake, nProcesses);
    Offer(fake, system);
    fake.Install();
    // The check must tell STEP 5 apart, or its cost means nothing: once with
    // it as the last process, once without.
    fake.AddProcess(4, "C:\\S5\\STEP5V7.EXE");
    const bool bFound = IsStep5Running();
    fake.RemoveProcess(4);
    if (!bFound || IsStep5Running()) {
        CFakeProcessSystem::Uninstall();
        state.SkipWithError("the check did not tell STEP 5 apart");
        return;
    }
    fake.ResetCounters();
    for (auto _ : state) benchmark::DoNotOptimize(IsStep5Running());
    CFakeProcessSystem::Uninstall();
    ReportListingCost(state, fake, nProcesses);
}

/// The full listing, every process with its module list, for comparison.
void BM_FullListing(benchmark::State& state, ESystem system) {
    CFakeProcessSystem fake;
    const int nProcesses = static_cast<int>(state.range(0));
    AddProcesses(fake, nProcesses);
    Offer(fake, system);
    fake.Install();
    for (auto _ : state) {
        CTaskManager taskManager;
        benchmark::DoNotOptimize(taskManager.Handler()->FillProcessList());
        benchmark::DoNotOptimize(taskManager.Processes().GetCount());
    }
    CFakeProcessSystem::Uninstall();
    ReportListingCost(state, fake, nProcesses);
}

BENCHMARK_CAPTURE(BM_Step5Check, psapi, ESystem::Psapi)->Name("Step5Check/psapi_names")->Apply(ProcessCounts);
BENCHMARK_CAPTURE(BM_Step5Check, psapi_without_image_name, ESystem::PsapiWithoutImageName)
    ->Name("Step5Check/psapi_names_without_image_name")
    ->Apply(ProcessCounts);
BENCHMARK_CAPTURE(BM_Step5Check, toolhelp, ESystem::Toolhelp)
    ->Name("Step5Check/toolhelp_names")
    ->Apply(ProcessCounts);
BENCHMARK_CAPTURE(BM_FullListing, psapi, ESystem::Psapi)->Name("FullListing/psapi")->Apply(ProcessCounts);
BENCHMARK_CAPTURE(BM_FullListing, toolhelp, ESystem::Toolhelp)
    ->Name("FullListing/toolhelp")
    ->Apply(ProcessCounts);

}  // namespace

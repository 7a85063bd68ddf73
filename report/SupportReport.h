// The support report: everything the tool sees of the machine, as text that
// a technician can read out, copy, save and send. It names the driver files
// with their sizes, attributes, times, versions and tables, STEP 5's
// processes, the serial-port map, every device key of the adapter with the
// reason it is offered or left out, what each STEP 5 port's list shows, and
// the messages shown in this run; on top a diagnosis in the user's language.
//
// Making a report only reads: files through the installed driver file
// system, the registry through the installed registry reader and settings
// store, processes through the process back ends. It never creates a key,
// never opens a file for writing and never touches the process-wide port
// lists, driver paths or port assignments of a running dialog beyond setting
// the driver paths to the values they already hold.
//
// The facts only Windows can tell (its version, the code pages, the rights)
// and the texts in the user's language come in from the caller, so that the
// report is built and tested without Windows.
#pragma once

#include <functional>
#include <string>
#include <vector>

/// The diagnoses, each with a text in both languages (resources) and a fixed
/// English code on the report's "diagnosis" line.
enum EReportDiagnosis {
    kDiagnosisInOrder = 0,        ///< everything in order
    kDiagnosisNoAdapterDriver,    ///< no key below the adapter bus: its Windows driver is not installed
    kDiagnosisAdapterUnplugged,   ///< keys, but none of their ports is present
    kDiagnosisIncompleteKeys,     ///< keys left out for being incomplete
    kDiagnosisOwnPortName,        ///< the adapter's port carries the name of a port of the PC's own
    kDiagnosisNoDriverFile,       ///< S5AS511.sys missing
    kDiagnosisUnknownDriver,      ///< S5AS511.sys not a known version and no backup copy
    kDiagnosisWrongChecksum,      ///< S5AS511.sys holds a checksum that is not its own
    kDiagnosisForeignBackup,      ///< the backup copy belongs to another installation
    kDiagnosisNoSystemDirectory,  ///< the system directory cannot be obtained
    kDiagnosisCount
};

/// The fixed English code of a diagnosis, e.g. "adapter-unplugged".
const char* DiagnosisCode(int nDiagnosis);

/// One "key: value" line.
struct SReportLine {
    std::string strKey;
    std::string strValue;
};

/// A message the main dialog showed in this run.
struct SShownStatus {
    int nCode = 0;            ///< its status code, e.g. 124
    std::string strTextUtf8;  ///< its text as shown, UTF-8
};

/// What the caller supplies.
struct SReportInput {
    /// The first line, in the user's language, UTF-8.
    std::string strTitleUtf8;
    /// The diagnoses' texts in the user's language, UTF-8, by EReportDiagnosis.
    std::string astrDiagnosisUtf8[kDiagnosisCount];
    /// When the report was made, as the "time" line shows it.
    std::string strTime;
    /// The tool's and Windows' facts (section "Tool" and "Windows"), UTF-8:
    /// the caller has them in UTF-16 (the program's path) or converts them.
    std::vector<SReportLine> toolFacts;
    std::vector<SReportLine> windowsFacts;
    /// The settings key path below which the remembered ports are kept (ANSI).
    std::string strSettingsKey;
    /// The messages shown in this run, in order.
    std::vector<SShownStatus> shownStatuses;
    /// Turns ANSI text (paths, registry texts) into UTF-8. Unset: taken as it is.
    std::function<std::string(const std::string&)> ansiToUtf8;
};

/// What a report found, for the caller and the tests.
struct SSupportReport {
    /// The diagnoses that apply, most important first; kDiagnosisInOrder alone when nothing is wrong.
    std::vector<int> arDiagnoses;
    /// The whole text: UTF-8 without byte-order mark, CRLF line ends.
    std::string strText;
};

/// Gathers the facts and writes the report.
SSupportReport MakeSupportReport(const SReportInput& input);

/// The reasons a device key's instance is offered or left out, as the report
/// spells them.
extern const char* const kReasonOffered;
extern const char* const kReasonNotInMap;
extern const char* const kReasonOtherInstance;
extern const char* const kReasonNoPortName;
extern const char* const kReasonNoFriendlyName;
extern const char* const kReasonNotPresent;
extern const char* const kReasonOwnPort;
extern const char* const kReasonNoInstance;

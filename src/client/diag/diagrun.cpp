// The worker's run: the report header, the six rows in order while not cancelled,
// the result, the report file and the last message to the dialog. The network tests
// are in diagnet.cpp.
#include "base/core/product.h"
#include "base/core/str.h"
#include "base/time/time.h"
#include "client/diag/diag.h"
#include "client/diag/diag_internal.h"
#include "client/diag/diagnet_internal.h"

namespace {

// Drives a whole run on the calling thread and builds the report text in the order the file will
// hold it. DiagRunTests fills a DiagContext that all tests share, writes the header and passes
// each row to RunRow, which picks a built-in test or a child command for each target. Cancellation
// is checked before each row and each target, and the tests also get the signals to watch while
// they work. The file is written before the last message goes out, so the dialog offers the
// results only after that step.
void Heading(DiagText* report, const char* text) {
    static constexpr char kRule[] =
        "==============================================================================";
    static_assert(sizeof kRule == 79, "a rule of 78 characters");
    report->Printf("\n%s\n= %s\n%s\n", kRule, text, kRule);
}

void RunGraphics(DiagContext& c) {
    // The graphics facts: the renderer and its driver as the GL loader reports them.
    DiagExecCommand(c.runner, "glxinfo -B", c.report, c.signals);
}

void RunCommand(DiagContext& c, const char* command, const char* target) {
    char line[1024];
    StrPrintfA(line, sizeof line, "%s %s", command, target);
    DiagExecCommand(c.runner, line, c.report, c.signals);
}

void RunRow(DiagContext& c, const DiagRow& row) {
    // The graphics test ignores its target, yet its row needs one, as a row with an empty list
    // runs nothing.
    for (const char* const* target = row.targets; *target && !c.signals->Canceled(); ++target) {
        // A kind is a command of exactly one character: "T" selects the connect test, while a
        // longer text, or a letter not listed below, is run as a command.
        const bool kind = row.command[0] && !row.command[1];
        switch (kind ? row.command[0] : 0) {
        case DiagKindGraphics: RunGraphics(c); break;
        case DiagKindWeb: DiagWebRequest(c, *target); break;
        case DiagKindConnect: DiagConnectTest(c, *target); break;
        case DiagKindRoute: DiagRouteTrace(c, *target); break;
        default: RunCommand(c, row.command, *target); break;
        }
    }
}

}  // namespace

// Leaves the sink and the report path to the caller; the sink must be set before DiagRunTests,
// which posts to it unchecked.
void DiagDefaultSetup(DiagSetup* setup) {
    DiagDefaultRows(setup->rows);
    DiagGetSystemFacts(&setup->facts);
    setup->runner = DiagSystemRunner();
}

void DiagRunTests(DiagSetup* setup, DiagSignals* signals, DiagText* report) {
    DiagContext c{};
    c.setup = setup;
    c.signals = signals;
    c.report = report;
    c.runner = setup->runner ? setup->runner : DiagSystemRunner();
    uint32_t (*now)() = setup->nowMs ? setup->nowMs : &TimeGetRealMs;

    const DiagSystemFacts& f = setup->facts;
    report->Printf("Corvaine diagnostic utility [%u]\n\n", GetBuildId());
    report->Printf("%s version: %u.%u\nBuild %u\n%s\n\n", f.name, f.major, f.minor, f.build, f.detail);
    c.osKind = DiagOsKind(f.platform, f.major, f.minor);

    for (uint32_t i = 0; i < DiagRowCount && !signals->Canceled(); ++i) {
        const DiagRow& row = setup->rows[i];
        setup->sink->Post(DiagMsgStatus, row.row, 0);
        Heading(report, DiagRowLabel(row.row));
        const uint32_t start = now();
        RunRow(c, row);
        // The unsigned difference survives a wrap of the clock: from 4294967000 to 704 gives 1000,
        // printed as 1.00.
        report->Printf("Completed in %3.2f seconds\n\n", double(now() - start) * 0.001);
        setup->sink->Post(DiagMsgStatus, row.row, 1);
    }
    Heading(report, "Result");
    // Read once, so the result line and the last message agree even if a cancel comes in between.
    const bool canceled = signals->Canceled();
    report->Printf("Test %s\n<EOF>\n", canceled ? "canceled" : "complete");

    const TArray<char> text = report->Copy();
    DiagWriteReport(setup->reportPath, DiagReportBytes(text.Data(), text.Count()));
    if (canceled) setup->sink->Post(DiagMsgEnd, 0, 0);
    else setup->sink->Post(DiagMsgButton, DiagStateFinished, 0);
}

// The delivery label: one label rendered to a PDF file through the printer the program uses, and
// the resident memory a run of printed labels leaves behind.
#include "bench/BenchSupport.h"
#include "labels/DeliveryLabel.h"
#include "labels/LabelDevice.h"
#include "labels/LabelRenderer.h"
#include "tests/support/SampleLabel.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace brisfold;
using brisfold::bench::statusKiB;
using brisfold::test::sampleLabel;

namespace {

struct Memory
{
    qint64 resident = statusKiB("VmRSS");
    qint64 anonymous = statusKiB("RssAnon"); // heap and stacks, without the pages of libraries
};

// Runs first, while the process has printed nothing. The first label loads what every later one
// reuses (the printing plugin and its libraries, the shipped fonts, the PDF writer's code);
// the labels after it must leave nothing behind.
void BM_LabelMemory(benchmark::State &state)
{
    const QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("label.pdf"));
    const DeliveryLabel label = sampleLabel();
    // The program's windows have loaded the system's font list long before its first label.
    QFontDatabase::families();
    Memory before, first, after;
    for (auto _ : state) {
        before = Memory();
        for (int i = 0; i <= state.range(0); ++i) {
            if (!SystemLabelDevice::pdfFile(pdf).print(label).isEmpty()) {
                state.SkipWithError("the label was not printed");
                break;
            }
            if (i == 0)
                first = Memory();
        }
        after = Memory();
    }
    state.counters["labels_after_first"] = double(state.range(0));
    state.counters["rss_before_kib"] = double(before.resident);
    state.counters["first_label_rss_kib"] = double(first.resident - before.resident);
    state.counters["first_label_anon_kib"] = double(first.anonymous - before.anonymous);
    state.counters["rss_after_kib"] = double(after.resident);
    state.counters["growth_rss_kib"] = double(after.resident - first.resident);
    state.counters["growth_anon_kib"] = double(after.anonymous - first.anonymous);
}
BENCHMARK(BM_LabelMemory)->Arg(20)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond);

// One label, as the printer prints it: laid out, QR code encoded, written to a PDF file.
void BM_LabelPdf(benchmark::State &state)
{
    const QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("label.pdf"));
    const DeliveryLabel label = sampleLabel();
    SystemLabelDevice printer = SystemLabelDevice::pdfFile(pdf, int(state.range(0)));
    for (auto _ : state) {
        if (!printer.print(label).isEmpty())
            state.SkipWithError("the label was not printed");
    }
}
BENCHMARK(BM_LabelPdf)->Arg(receiptPaper80mm)->Arg(receiptPaper58mm)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // No widgets: the label needs only fonts and the printing engine.
    QGuiApplication application(argc, argv);
    return bench::runBenchmarks(argc, argv);
}

// Reading a long script whose jobs capture nothing: the cost of the tokenizer,
// the option readers and the job loop alone.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/program.h"
#include "bench/support/quiet_desktop.h"

namespace glim {
namespace {

constexpr int kLines = 100000;  // GLIM_SCRIPT_LINES overrides

// Every line reads most options; /left=1920 leaves an empty rectangle, so
// nothing is grabbed, and without /file nothing is saved.
const char* const kLine =
    "/left=1920 /top=$10 /width=abc /height=0x20 /cb /cr /inv /gs /series=1 /interval=50 "
    "/index=-1 /date /time /del=- /sep=_ /format=tiff /quality=101 /progressive /bpp=16 "
    "/palette=optimized /colors=64 /dithering=FLOYDSTEINBERG /rle /win= /keys= /f=";

std::string WriteScript(const std::string& extra) {
  const std::string path = "/tmp/glim-script-bench-" + std::to_string(getpid()) + ".txt";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  for (int i = 0; i < kLines; ++i) std::fprintf(f, "%s%s\r\n", kLine, extra.c_str());
  std::fclose(f);
  return path;
}

void RunScriptBench(benchmark::State& state, const std::string& extra) {
  const std::string path = WriteScript(extra);
  QuietDesktop desktop;
  ProcessCommandLine command_line{"glim " + path, path, true};
  for (auto _ : state) benchmark::DoNotOptimize(RunProgram(desktop, command_line));
  state.SetItemsProcessed(state.iterations() * kLines);
  std::remove(path.c_str());
  std::remove("/tmp/glim-script-bench.log");
}

void BM_Script100kLines(benchmark::State& state) { RunScriptBench(state, ""); }
BENCHMARK(BM_Script100kLines)->Unit(benchmark::kMillisecond);

// The same with a log: each line creates it and appends eight messages.
void BM_Script100kLinesLogged(benchmark::State& state) {
  RunScriptBench(state, " /log=\"/tmp/glim-script-bench.log\"");
}
BENCHMARK(BM_Script100kLinesLogged)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace glim

BENCHMARK_MAIN();

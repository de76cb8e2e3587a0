// Feeds arbitrary bytes to the whole repair, as a front end drives it through
// the engine API: open, analysis, the catalog walk or raw scan, table passes,
// query and relationship rebuilding, our writer into a scratch folder; then
// our verifier checks every destination the run reported repaired. Any crash,
// sanitizer report, leak or hang is a finding, and so is a destination that
// does not verify or a destination reported repaired that is not there.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/engine.h"
#include "support/jet_verifier.h"

namespace {

namespace fs = std::filesystem;
using namespace tessaly;

// One scratch folder per fuzzing process, emptied for every input.
const fs::path& scratch() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "tessaly-repair-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return fs::path(pattern);
    }();
    return folder;
}

void fail(const std::string& what) {
    std::fprintf(stderr, "repair_fuzz: %s\n", what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& root = scratch();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root, ec))
        fs::remove_all(entry.path(), ec);
    const fs::path source = root / "input.mdb";
    std::ofstream(source, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    engine::Engine engine(engine::EngineOptions{root / "activity.log"});
    engine::RunEvents events;
    engine::RunQuestions questions;
    engine::StopToken stop;
    engine.analyse({source, 0}, events, questions, stop);

    engine::RepairRequest request;
    request.sources = {source};
    request.destination_folder = root / "out";
    const engine::RepairOutcome outcome = engine.repair(request, events, questions, stop);
    for (const engine::FileOutcome& file : outcome.files) {
        if (file.status != engine::FileStatus::Repaired) continue;
        if (!fs::is_regular_file(file.destination)) fail("repaired but missing: " + file.reason);
        const test::VerifyReport report = test::verify_jet4(file.destination);
        if (report.error_count() > 0) fail("destination does not verify:\n" + report.to_string());
    }
    return 0;
}

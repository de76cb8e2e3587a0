// The engine itself behind the wizard's EnginePort.
#pragma once

#include "engine/engine.h"
#include "ui/engine_port.h"

namespace tessaly::ui {

// The production EnginePort; the wizard reaches it only through the interface, so a scripted
// engine can replace it.
class EngineAdapter final : public EnginePort {
  public:
    // Default options give a default-built engine; the options are moved into it.
    explicit EngineAdapter(engine::EngineOptions options = {});

    engine::FileOutcome analyse(const engine::AnalysisRequest& request, engine::RunEvents& events,
                                engine::RunQuestions& questions, engine::StopToken& stop) override;
    std::unique_ptr<engine::TableCursor> open_table(const engine::TableRequest& request) override;
    void log_run_start(const std::tm& local_time,
                       const std::vector<std::filesystem::path>& files) override;
    std::filesystem::path log_file() const override;
    engine::RepairOutcome repair(const engine::RepairRequest& request, engine::RunEvents& events,
                                 engine::RunQuestions& questions, engine::StopToken& stop) override;
    void log_completion(bool stopped) override;
    void clear_log() override;

  private:
    // Held by value, so every call goes to this one instance and it lives exactly as long as the
    // adapter.
    engine::Engine engine_;
};

}  // namespace tessaly::ui

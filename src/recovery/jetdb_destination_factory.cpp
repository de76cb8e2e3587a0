#include "recovery/jetdb_destination_factory.h"

namespace tessaly::recovery {

JetdbDestinationFactory::JetdbDestinationFactory(RunReport* report, jetdb::DatabaseOptions options)
    : report_(report), options_(options) {
    options_.replace_existing = true;
}

JetdbDestinationFactory::~JetdbDestinationFactory() = default;

DestinationResult JetdbDestinationFactory::create(RecoveryState& state,
                                                  const std::filesystem::path& path) {
    close(state);
    auto destination = std::make_unique<rebuild::JetdbDestination>(options_);
    try {
        destination->create(path);
    } catch (const jetdb::EngineError& e) {
        return {false, e.what()};
    }
    destination_ = std::move(destination);
    if (report_) {
        report_->begin_file();
        reporting_ = std::make_unique<ReportingDestination>(*destination_->bundle(), *report_);
        state.destination = reporting_->bundle();
    } else {
        state.destination = destination_->bundle();
    }
    return {};
}

DestinationResult JetdbDestinationFactory::close(RecoveryState& state) {
    state.destination = nullptr;
    if (!destination_) return {};
    DestinationResult result;
    try {
        if (destination_->database().is_open()) destination_->database().close();
    } catch (const jetdb::EngineError& e) {
        // The writer has removed what it could not finish.
        result = {false, e.what()};
    }
    reporting_.reset();
    destination_.reset();
    return result;
}

}  // namespace tessaly::recovery

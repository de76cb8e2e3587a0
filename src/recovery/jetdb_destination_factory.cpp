/*
 * Makes and ends the Jet 4 destinations. create builds a rebuild::JetdbDestination and points the
 * state at its bundle, or at the reporting decoration of it. close detaches the state, closes the
 * database and releases both objects.
 */
#include "recovery/jetdb_destination_factory.h"

namespace tessaly::recovery {

JetdbDestinationFactory::JetdbDestinationFactory(RunReport* report, jetdb::DatabaseOptions options)
    : report_(report), options_(options) {}

JetdbDestinationFactory::~JetdbDestinationFactory() = default;

bool JetdbDestinationFactory::create(RecoveryState& state, const std::filesystem::path& path,
                                     bool replace_existing, std::string& reason) {
    // Any destination still held is closed first and its failure reason dropped, so a create never
    // leaves two destinations alive.
    std::string ignored;
    close(state, ignored);
    jetdb::DatabaseOptions options = options_;
    options.replace_existing = replace_existing;
    auto destination = std::make_unique<rebuild::JetdbDestination>(options);
    try {
        destination->create(path);
    } catch (const jetdb::EngineError& e) {
        reason = std::string("the destination database cannot be created: ") + e.what();
        return false;
    }
    // Kept only after the writer created the file; on a failed create both destination_ and
    // state.destination stay null.
    destination_ = std::move(destination);
    if (report_) {
        report_->begin_file();
        reporting_ = std::make_unique<ReportingDestination>(*destination_->bundle(), *report_);
        state.destination = reporting_->bundle();
    } else {
        state.destination = destination_->bundle();
    }
    return true;
}

bool JetdbDestinationFactory::close(RecoveryState& state, std::string& reason) {
    state.destination = nullptr;
    if (!destination_) return true;
    bool completed = true;
    try {
        if (destination_->database().is_open()) destination_->database().close();
    } catch (const jetdb::EngineError& e) {
        // The writer has removed what it could not finish.
        reason = std::string("the destination database cannot be completed: ") + e.what();
        completed = false;
    }
    // reporting_ holds pointers into destination_'s objects, so it is released first; both are
    // released even when closing threw, and a later close then returns true.
    reporting_.reset();
    destination_.reset();
    return completed;
}

}  // namespace tessaly::recovery

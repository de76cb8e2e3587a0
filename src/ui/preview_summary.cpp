/*
 * Turns an engine FileOutcome into the text rows of the preview's summary list. A note for an
 * unopened or stopped file replaces those rows or comes before them.
 */
#include "ui/preview_summary.h"

#include "ui/app_texts.h"

namespace tessaly::ui {
namespace {

// The note that replaces or leads the summary, or an empty list.
QStringList notes(const engine::FileOutcome& outcome) {
    // An unopened file gets a single row: the fixed text followed by the engine's reason.
    if (outcome.status == engine::FileStatus::NotOpened)
        return {texts::file_not_read + QString::fromStdString(outcome.reason)};
    // A stopped analysis leads with its note and an empty spacer row.
    if (outcome.status == engine::FileStatus::Stopped) return {texts::analysis_stopped, QString()};
    return {};
}

}  // namespace

std::vector<const engine::TableOutcome*> listed_tables(const engine::FileOutcome& outcome) {
    // The pointers point into outcome.tables, so they stay valid only while that outcome lives
    // unchanged.
    std::vector<const engine::TableOutcome*> out;
    for (const auto& t : outcome.tables)
        if (t.complete) out.push_back(&t);
    return out;
}

QStringList analysis_summary(const engine::FileOutcome& outcome) {
    QStringList rows = notes(outcome);
    if (outcome.status == engine::FileStatus::NotOpened) return rows;
    for (const std::string& line : outcome.summary_lines)
        rows.append(QString::fromStdString(line));
    return rows;
}

QStringList database_summary(const engine::FileOutcome& outcome) {
    QStringList rows = notes(outcome);
    if (outcome.status == engine::FileStatus::NotOpened) return rows;
    const auto tables = listed_tables(outcome);
    // Record counts are summed in qint64. For example, tables with 10 and 5 rows give 15 records
    // in 2 tables.
    qint64 records = 0;
    for (const auto* t : tables)
        records += t->rows_read;
    rows.append(QString::number(records) + texts::summary_records_in +
                QString::number(tables.size()) + texts::summary_tables);
    rows.append(QString());
    rows.append(texts::summary_tables_header);
    for (const auto* t : tables)
        rows.append(QString::fromStdString(t->name) + texts::summary_table_separator +
                    QString::number(t->columns) + texts::summary_columns +
                    QString::number(t->rows_read) + texts::summary_records);
    return rows;
}

}  // namespace tessaly::ui

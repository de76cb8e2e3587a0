// The preview's record list: either the summary of a database (one column,
// centred) or the records of one table (one column per table column). Records
// arrive in batches; while more can be loaded, the view's request for more
// (scrolling to the end) is passed on as more_wanted(), and the owner appends
// the next batch.
#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

namespace tessaly::ui {

class RecordListModel final : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum class Shows { Nothing, Summary, Records };

    explicit RecordListModel(QObject* parent = nullptr);

    Shows shows() const { return shows_; }
    // Empties the list: no columns, no rows.
    void clear();
    // One column headed "Summery" with these rows.
    void show_summary(const QStringList& lines);
    // The table's columns, no rows yet.
    void show_records(const QStringList& columns);
    void append_rows(const QList<QStringList>& rows);
    // Whether the view's request for more should be passed on.
    void set_more_available(bool more);
    bool more_available() const { return more_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

  signals:
    void more_wanted();

  private:
    Shows shows_ = Shows::Nothing;
    QStringList columns_;
    QList<QStringList> rows_;
    bool more_ = false;
    bool asked_ = false;  // more_wanted() sent, not yet answered by a batch
};

}  // namespace tessaly::ui

#pragma once

#include "shared/widgets/list_row_kind.h"

#include <QFont>
#include <QString>
#include <QWidget>

// A row of wrapped plain text (Qt::DisplayRole) with a padding; the widget
// paints through the same layout the measure uses, so the two never disagree.
class PlainTextRowKind final : public ListRowKind {
public:
    static constexpr int kPadding = 8;

    explicit PlainTextRowKind(const QFont &font = QFont());

    [[nodiscard]] int measure(const QModelIndex &index, int width) const override;
    [[nodiscard]] QWidget *create(QWidget *parent) override;
    void bind(QWidget *row, const QModelIndex &index) override;
    void unbind(QWidget *row) override;

    [[nodiscard]] static int textHeight(const QString &text, const QFont &font, int width);

private:
    QFont _font;
};

class PlainTextRowWidget final : public QWidget {
    Q_OBJECT
public:
    explicit PlainTextRowWidget(QWidget *parent = nullptr);

    void setText(const QString &text);
    [[nodiscard]] const QString &text() const { return _text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
};

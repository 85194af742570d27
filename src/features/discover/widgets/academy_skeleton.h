#pragma once

#include <QList>
#include <QWidget>

class ShimmerWidget;

// Four placeholder cards, standing still, while the first page of articles loads.
class AcademySkeleton final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCards = 4;

    explicit AcademySkeleton(QWidget *parent = nullptr);

    // The bars of one card: headline, the short one at the right, the full-width one, the 220 one.
    [[nodiscard]] QList<ShimmerWidget *> barsOf(int card) const;
};

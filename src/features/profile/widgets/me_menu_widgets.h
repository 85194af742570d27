#pragma once

#include <QString>
#include <QWidget>

// A row of the Me tab's menu: the entry's picture (its "_Light" twin in the light theme), the
// label, the optional "新版本" pill and the chevron. The whole row is the tap target.
class MeMenuRow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 52;
    static constexpr int kIcon = 24;

    // asset: the picture's path without ".png", e.g. "assets/images/me/shezhi".
    MeMenuRow(QString label, QString asset, QWidget *parent = nullptr);

    [[nodiscard]] QString label() const { return _label; }
    void setPillShown(bool shown);
    [[nodiscard]] bool isPillShown() const { return _pill; }
    [[nodiscard]] QSize sizeHint() const override { return {280, kHeight}; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString _label;
    QString _asset;
    bool _pill = false;
};

// "我的钱包": the wallet's picture, the label, then the eye, the balance (or "****") and the
// chevron. The eye flips the mask; the rest of the row opens the wallet.
class MeWalletRow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 72;

    explicit MeWalletRow(QWidget *parent = nullptr);

    void setBalance(double balance, bool shown);
    [[nodiscard]] QString balanceText() const { return _text; }
    [[nodiscard]] bool isShown() const { return _shown; }
    [[nodiscard]] QRect eyeRect() const;
    [[nodiscard]] QSize sizeHint() const override { return {280, kHeight}; }

    // "¥" with two decimals while shown, else "****".
    [[nodiscard]] static QString balanceTextFor(double balance, bool shown);

signals:
    void eyeTapped();
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString _text = QStringLiteral("****");
    bool _shown = false;
};

// A bundled picture filling its box, tapped as a whole: the mall and VIP-centre tiles.
class MePictureTile final : public QWidget {
    Q_OBJECT
public:
    MePictureTile(QString asset, QWidget *parent = nullptr);

    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override { return {150, heightForWidth(150)}; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString _asset;
};

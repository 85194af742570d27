#pragma once

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class AppScaffold;
class DesktopDetailPane;
class MeMenuRow;
class MePictureTile;
class MeProfileHeader;
class MeWalletRow;
class ProviderContainer;
class QScrollArea;
class QVBoxLayout;

// The fourth tab: the signed-in user's card, the mall, VIP and wallet entries and the menu of
// the user's own pages. On the desktop the chosen entry opens in the pane beside the menu.
class MePage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTabIndex = 3;
    static constexpr int kListColumnWidth = 320;
    static constexpr int kBackgroundHeight = 180;

    explicit MePage(ProviderContainer &ref, QWidget *parent = nullptr);
    ~MePage() override;

    [[nodiscard]] MeProfileHeader *header() const { return _header; }
    [[nodiscard]] MeWalletRow *walletRow() const { return _wallet; }
    [[nodiscard]] QWidget *tilesRow() const { return _tiles; }
    [[nodiscard]] MePictureTile *mallTile() const { return _mall; }
    [[nodiscard]] MePictureTile *vipTile() const { return _vip; }
    [[nodiscard]] QWidget *firstGroup() const { return _firstGroup; }
    [[nodiscard]] QWidget *secondGroup() const { return _secondGroup; }
    [[nodiscard]] QWidget *homeButton() const { return _home; }
    [[nodiscard]] QWidget *qrButton() const { return _qr; }
    // The shown rows of a group, top to bottom.
    [[nodiscard]] QStringList rowsOf(const QWidget *group) const;
    // Null when no shown row has that label.
    [[nodiscard]] MeMenuRow *row(const QString &label) const;
    [[nodiscard]] DesktopDetailPane *detailPane() const { return _detail; }
    [[nodiscard]] QScrollArea *scrollArea() const { return _scroll; }
    [[nodiscard]] bool showsBalance() const { return _showBalance; }
    // The address or bundled picture behind the column.
    [[nodiscard]] QString backgroundSource() const { return _backgroundSource; }
    [[nodiscard]] bool hasBackground() const { return !_background.isNull(); }

    // What an entry does with its route (the menu's one way out).
    void handleMenuTap(const QString &route);
    void toggleBalance();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _updateProfile();
    void _updateBackground();
    void _updateReviewMode();
    void _updateNarrowRows();
    void _updateBalance();
    void _updateLayout();
    void _updateBackAction();
    void _requestBalanceOnce();
    void _shareApp();
    void _applyTheme();
    [[nodiscard]] std::optional<QString> _signedInId() const;

    ProviderContainer &_ref;
    std::optional<QString> _balanceUserId;
    bool _desktop = false;
    bool _balanceRequested = false;
    bool _showBalance = false;
    QString _backgroundSource;
    QImage _background;
    int _backgroundGeneration = 0;

    AppScaffold *_scaffold = nullptr;
    QWidget *_column = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_home = nullptr;
    QWidget *_qr = nullptr;
    MeProfileHeader *_header = nullptr;
    QWidget *_tiles = nullptr;
    MePictureTile *_mall = nullptr;
    MePictureTile *_vip = nullptr;
    QWidget *_tilesGap = nullptr;
    MeWalletRow *_wallet = nullptr;
    QWidget *_walletGap = nullptr;
    QWidget *_firstGroup = nullptr;
    QWidget *_secondGroup = nullptr;
    QList<MeMenuRow *> _rows;
    MeMenuRow *_download = nullptr;
    MeMenuRow *_share = nullptr;
    MeMenuRow *_about = nullptr;
    QWidget *_divider = nullptr;
    DesktopDetailPane *_detail = nullptr;
};

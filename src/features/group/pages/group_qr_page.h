#pragma once

#include "features/group/widgets/group_qr_card.h"
#include "shared/navigation/page_navigation.h"
#include "shared/widgets/page_actions.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ProviderContainer;
class Spinner;

// The group's QR card ("群二维码"): avatar, name, number and the code of the
// join link. A member who may invite saves the card as a PNG picture or shares
// it as a group card; otherwise the code is covered and neither is offered.
class GroupQrPage final : public QWidget {
    Q_OBJECT
public:
    // Hands PNG bytes to the photo gallery under a name without extension; the reply
    // holds "isSuccess" and, on failure, "errorMessage".
    using GallerySaver = std::function<QCoro::Task<QJsonObject>(QByteArray png, QString name, int quality)>;

    static constexpr double kPictureRatio = 3.0;
    // The picture leaves out this much of the window's height.
    static constexpr int kPictureHeightCut = 150;

    // groupId may carry "group_"; every use removes it.
    GroupQrPage(ProviderContainer &ref, QString groupId, bool isAllowInvite, PageNavigation navigation = {},
                QWidget *parent = nullptr);
    ~GroupQrPage() override;

    [[nodiscard]] bool isLoading() const { return _isLoading; }
    [[nodiscard]] bool isSaving() const { return _actions.isBusy(Action::save); }
    [[nodiscard]] QString groupId() const { return _groupId; }
    [[nodiscard]] QString joinLink() const;
    [[nodiscard]] GroupQrCard *card() const { return _card; }
    // The hidden layout a saved picture shows, sized like the window less kPictureHeightCut.
    [[nodiscard]] QWidget *pictureLayout() const { return _picture.get(); }
    [[nodiscard]] QSize pictureSize() const;
    // The picture layout rendered at kPictureRatio; a null image when there is none.
    [[nodiscard]] QImage renderPicture();

    void saveQrCode();
    void shareGroupCard();
    void copyGroupId();

    // The platform has no photo gallery of its own; tests and ports install one.
    static void setGallerySaver(GallerySaver saver);

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class Action { save };
    using Hold = PageActions<Action>::Hold;

    QCoro::Task<> _loadGroupDetails();
    QCoro::Task<> _saveQrCodeCard(Hold held);
    // The picture as PNG bytes; throws with the text shown when there is none.
    [[nodiscard]] QByteArray _picturePng();
    void _onShareGroupCard();
    void _copyGroupId();
    void _refresh();
    [[nodiscard]] QString _me() const;

    ProviderContainer &_ref;
    QString _groupId; // bare
    bool _isAllowInvite;
    PageNavigation _nav;
    bool _isLoading = true;
    PageActions<Action> _actions{this};
    std::optional<QJsonObject> _group;

    QPointer<Spinner> _spinner;
    QPointer<QWidget> _scroll;
    QPointer<QWidget> _holder;
    QPointer<GroupQrCard> _card;
    // Never shown: laid out off screen so a save renders what the card shows now.
    std::unique_ptr<QWidget> _picture;
    QPointer<GroupQrCard> _pictureCard;
};

#pragma once

#include "features/group/widgets/qr_code_view.h"
#include "shared/widgets/cached_shadow.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

class OrvaneAvatar;

// What the card shows, derived from the group reply.
struct GroupQrCardContent {
    QString name;
    QString number;
    bool premiumNumber = false;
    QString avatar;
    QString payload;
    bool allowInvite = true;
};

// The QR card of a group: a panel with curved top corners, the avatar on its
// top edge, name, number line, the white QR box and, when inviting is allowed,
// the caption and the save and share buttons. The picture form is what a saved
// picture shows: no copy icon, no cover, the caption always, no buttons.
class GroupQrCard final : public QWidget {
    Q_OBJECT
public:
    enum class Form { screen, picture };

    static constexpr int kAvatarSize = 80;
    static constexpr int kPanelTop = 40;
    static constexpr int kBoxSide = 230;
    static constexpr int kCodeSide = 198;
    static constexpr int kBoxRadius = 16;

    explicit GroupQrCard(Form form, QWidget *parent = nullptr);

    void setContent(const GroupQrCardContent &content);
    // The save button shows a progress mark instead of its picture while a save runs.
    void setSaving(bool saving);

    [[nodiscard]] const GroupQrCardContent &content() const { return _content; }
    [[nodiscard]] QrCodeView *code() const { return _code; }
    [[nodiscard]] QWidget *cover() const { return _cover; }
    [[nodiscard]] QWidget *numberLine() const { return _number; }
    [[nodiscard]] QPushButton *saveButton() const { return _save; }
    [[nodiscard]] QPushButton *shareButton() const { return _share; }
    [[nodiscard]] QLabel *caption() const { return _caption; }

signals:
    void copyRequested();
    void saveRequested();
    void shareRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    [[nodiscard]] QWidget *actionButton(const QString &asset, const QString &fallbackIcon, const QString &label,
                                        QPushButton **button);
    void placeAvatar();

    Form _form;
    GroupQrCardContent _content;
    bool _saving = false;
    bool _rebuildQueued = false;
    CachedShadow _shadow;
    QPointer<OrvaneAvatar> _avatar;
    QPointer<QWidget> _box;
    QPointer<QrCodeView> _code;
    QPointer<QWidget> _cover;
    QPointer<QWidget> _number;
    QPointer<QLabel> _caption;
    QPointer<QPushButton> _save;
    QPointer<QPushButton> _share;
    QPointer<QWidget> _saveMark;
};

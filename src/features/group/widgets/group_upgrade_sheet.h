#pragma once

#include "shared/widgets/page_actions.h"

#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

// The owner's sheet that applies one of their active memberships to the
// group: loads the memberships, preselects the first, sends one upgrade.
class GroupUpgradeSheet final : public QWidget {
    Q_OBJECT
public:
    // onUpgraded runs after the service accepted the upgrade and the sheet closed.
    GroupUpgradeSheet(QString groupId, std::function<void()> onUpgraded, QWidget *parent = nullptr);

    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] const QList<QJsonObject> &memberships() const { return _memberships; }
    [[nodiscard]] qint64 selectedLevel() const { return _selected; }
    [[nodiscard]] bool isSubmitting() const { return _actions.isBusy(Action::submit); }

    void select(qint64 level);
    // Does nothing before the list has loaded, without a selection, or while one upgrade is on its way.
    void confirm();

signals:
    void closeRequested();

private:
    enum class Action { load, submit };

    void _load();
    // Built once; the loaded memberships add their rows, and a selection repaints the two rows it moved between.
    void _build(QVBoxLayout *body);
    void _addOptions();
    void _refresh();

    QString _groupId;
    std::function<void()> _onUpgraded;
    bool _loading = true;
    QList<QJsonObject> _memberships;
    qint64 _selected = -1;
    QVBoxLayout *_column = nullptr;
    QWidget *_busy = nullptr;
    QLabel *_empty = nullptr;
    QList<QWidget *> _options;
    PageActions<Action> _actions{this};
};

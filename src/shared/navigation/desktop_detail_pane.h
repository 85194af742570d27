#pragma once

#include "core/common/provider.h"
#include "shared/navigation/desktop_pane_providers.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class DesktopNestedNavigator;
class DesktopEmptyPanel;

// A tab's detail pane: follows its holder, showing the placeholder while the
// holder is absent and a nested navigator keyed by the location otherwise.
class DesktopDetailPane final : public QWidget {
    Q_OBJECT
public:
    // Turns a holder value into a location (the contacts pane's "user_profile:" values, say).
    using LocationOf = std::function<QString(const QString &value)>;

    DesktopDetailPane(StateProvider<OptionalText> &holder, QString emptyTitle, QString emptyHint,
                      LocationOf locationOf = {}, QWidget *parent = nullptr);

    // The placeholder's picture; the conversation list's by default. Empty, with empty texts: a plain pane.
    void setEmptyPicture(QString path);

    // Null while the placeholder shows.
    [[nodiscard]] DesktopNestedNavigator *navigator() const { return _navigator; }
    [[nodiscard]] DesktopEmptyPanel *placeholder() const { return _placeholder; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showValue(const OptionalText &value);

    LocationOf _locationOf;
    QString _emptyTitle;
    QString _emptyHint;
    QString _emptyPicture = QStringLiteral("assets/images/default/chat_empity.png");
    QPointer<DesktopNestedNavigator> _navigator;
    QPointer<DesktopEmptyPanel> _placeholder;
};

/*
 * Switches a pane between two children, a nested navigator and a placeholder, as the observed
 * holder changes. An absent or empty value drops the navigator; any other value drops the
 * placeholder and goes to the navigator as a location. Neither child sits in a layout, so each
 * gets its geometry on creation and again on every resize.
 */
#include "shared/navigation/desktop_detail_pane.h"

#include "shared/navigation/desktop_nested_navigator.h"
#include "shared/widgets/desktop_empty_panel.h"

DesktopDetailPane::DesktopDetailPane(StateProvider<OptionalText> &holder, QString emptyTitle, QString emptyHint,
                                     LocationOf locationOf, QWidget *parent)
    : QWidget(parent)
    , _locationOf(std::move(locationOf))
    , _emptyTitle(std::move(emptyTitle))
    , _emptyHint(std::move(emptyHint))
{
    holder.observe(this, [this](const OptionalText &value) { showValue(value); });
}

void DesktopDetailPane::showValue(const OptionalText &value)
{
    if (!value || value->isEmpty()) {
        // A page of the pane may be what cleared it, still inside its own handler: it goes later.
        if (_navigator) {
            _navigator->hide();
            _navigator->deleteLater();
            // Cleared by hand: the QPointer would stay set until the deferred deletion, and a
            // value arriving before that would reuse the dying navigator.
            _navigator = nullptr;
        }
        // Without a picture or texts the pane is plain.
        const bool plain = _emptyTitle.isEmpty() && _emptyHint.isEmpty() && _emptyPicture.isEmpty();
        if (!_placeholder && !plain) {
            _placeholder = new DesktopEmptyPanel(_emptyPicture, _emptyTitle, _emptyHint, this);
            _placeholder->setGeometry(rect());
            _placeholder->QWidget::show();
        }
        return;
    }
    // The QPointer turns null by itself here, and deleting null is harmless when no placeholder
    // was shown.
    delete _placeholder;
    const QString location = _locationOf ? _locationOf(*value) : *value;
    if (_navigator) {
        // A living navigator is kept and decides itself whether the location differs enough to
        // rebuild its stack.
        _navigator->setLocation(location);
        return;
    }
    _navigator = new DesktopNestedNavigator(location, this);
    _navigator->setGeometry(rect());
    _navigator->QWidget::show();
}

void DesktopDetailPane::setEmptyPicture(QString path)
{
    _emptyPicture = std::move(path);
    if (!_placeholder)
        return;
    // The panel gets its picture on construction, so a shown one is built anew; without one the
    // path just waits for showValue().
    delete _placeholder;
    if (_emptyTitle.isEmpty() && _emptyHint.isEmpty() && _emptyPicture.isEmpty())
        return;
    _placeholder = new DesktopEmptyPanel(_emptyPicture, _emptyTitle, _emptyHint, this);
    _placeholder->setGeometry(rect());
    _placeholder->QWidget::show();
}

void DesktopDetailPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (_navigator)
        _navigator->setGeometry(rect());
    if (_placeholder)
        _placeholder->setGeometry(rect());
}

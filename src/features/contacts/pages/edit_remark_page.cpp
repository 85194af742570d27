/*
 * Builds a one-field editor whose result goes back through the page's pop. Two limits work
 * together: while typing, the text is cut by user-perceived characters, and on completion its
 * trimmed form is measured in UTF-16 units. The back button pops without a result, so a new remark
 * leaves the page through done().
 */
#include "features/contacts/pages/edit_remark_page.h"

#include "core/common/toast_util.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/contacts/widgets/contacts_paint.h"
#include "shared/navigation/responsive_util.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

class FieldCard final : public QWidget {
public:
    FieldCard() = default;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The theme is looked up at each paint, so the card follows a theme change on its next
        // repaint.
        p.setBrush(themeOf(this).cardColor);
        p.drawRoundedRect(rect(), 12, 12);
    }
};

} // namespace

EditRemarkPage::EditRemarkPage(QString initialRemark, QWidget *parent)
    : QWidget(parent)
    , _initial(std::move(initialRemark))
{
    setObjectName(QStringLiteral("EditRemarkPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setFixedHeight(52);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 12, 0);
    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("editRemarkBack"));
    back->setAutoRaise(true);
    back->setFixedSize(40, 40);
    back->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    back->setIcon(AppIcon::icon(QStringLiteral("arrow_back_ios_new"), 20, palette().color(QPalette::WindowText)));
    connect(back, &QToolButton::clicked, this, [this] { ResponsiveUtil::pop(this); });
    row->addWidget(back);
    auto *title = new QLabel(QStringLiteral("备注"), bar);
    QFont tf = title->font();
    tf.setPixelSize(17);
    tf.setBold(true);
    title->setFont(tf);
    title->setAlignment(Qt::AlignCenter);
    row->addWidget(title, 1);
    auto *doneButton = new QPushButton(QStringLiteral("完成"), bar);
    doneButton->setObjectName(QStringLiteral("editRemarkDone"));
    doneButton->setCursor(Qt::PointingHandCursor);
    doneButton->setFixedSize(56, 30);
    const QList<QColor> accent = AppThemes::accentGradient();
    // A radius of 15 is half the button's height of 30, which makes round ends. With a single
    // accent colour both gradient stops are the same; value() also tolerates an empty list.
    doneButton->setStyleSheet(
        QStringLiteral("QPushButton { border: none; border-radius: 15px; color: white; font-weight: bold;"
                       " background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2); }")
            .arg(accent.value(0).name(), accent.value(accent.size() - 1).name()));
    connect(doneButton, &QPushButton::clicked, this, &EditRemarkPage::done);
    row->addWidget(doneButton);
    column->addWidget(bar);

    auto *card = new FieldCard;
    auto *cardBox = new QVBoxLayout(card);
    cardBox->setContentsMargins(16, 6, 16, 6);
    // The initial remark enters before textChanged is connected, so the cap first runs on an edit.
    _field = new QLineEdit(_initial, card);
    _field->setObjectName(QStringLiteral("editRemarkField"));
    _field->setPlaceholderText(QStringLiteral("请输入备注"));
    _field->setFrame(false);
    _field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    _field->setMinimumHeight(40);
    cardBox->addWidget(_field);
    // setText emits textChanged again. The second pass finds nothing left to cut and ends there;
    // without the size test the handler would call itself endlessly.
    connect(_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        const QString capped = capCharacters(text, kMaxLength);
        if (capped.size() != text.size())
            _field->setText(capped);
    });
    auto *cardRow = new QHBoxLayout;
    cardRow->setContentsMargins(16, 16, 16, 0);
    cardRow->addWidget(card);
    // The card was created without a parent; adding its row to the page's layout makes the page
    // its owner.
    column->addLayout(cardRow);
    column->addStretch();
}

QString EditRemarkPage::capCharacters(const QString &text, int maxCharacters)
{
    // Cutting at grapheme boundaries never splits a surrogate pair or a combining sequence. With a
    // limit of 2 and the text "a", a two-unit emoji, "b", the boundaries come at 1 and 3, so the
    // first 3 units are kept.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) {
        if (++count == maxCharacters)
            return text.left(finder.position());
    }
    return text;
}

void EditRemarkPage::done()
{
    const QString text = _field->text().trimmed();
    // Eleven emoji of two units each pass the typing cap but measure 22 here, so the toast shows
    // and the page stays open.
    if (text.size() > kMaxLength) {
        ToastUtil::show(QStringLiteral("备注长度不能超过20个字符"));
        return;
    }
    ResponsiveUtil::pop(this, text.isEmpty() ? _initial : text);
}

void EditRemarkPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _field->setFocus();
}

/*
 * Mirrors the toolkit's checked state into m_checked, repaints the owner-drawn box on each change,
 * and re-emits the change as Toggled unless SetChecked raised m_quiet around it.
 */
#include "ui/CheckButton.h"

#include "ui/OwnerDrawnBox.h"

#include <QPainter>

CCheckButton::CCheckButton(const QString& text, QWidget* parent) : QAbstractButton(parent)
{
    setText(text);
    setCheckable(true);
    connect(this, &QAbstractButton::toggled, this, &CCheckButton::OnCheckedChanged);
}

void CCheckButton::Toggle()
{
    setChecked(!isChecked());
}

void CCheckButton::SetChecked(bool checked)
{
    // The same-thread connection runs OnCheckedChanged inside setChecked, so the flag is still set
    // there.
    m_quiet = true;
    setChecked(checked);
    m_quiet = false;
    update();
}

void CCheckButton::OnCheckedChanged(bool checked)
{
    m_checked = checked;
    update();
    if (!m_quiet)
        Q_EMIT Toggled(m_checked);
}

QSize CCheckButton::sizeHint() const
{
    return OwnerDrawnBox::SizeHint(fontMetrics(), text());
}

void CCheckButton::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    OwnerDrawnBox::Paint(painter, rect(), text(), OwnerDrawnBox::Mark::Framed, m_checked);
}

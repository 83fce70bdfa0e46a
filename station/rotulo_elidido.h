// A one-line label that cuts a text too long for it at the end ("..."), never at the start, and
// gives the whole text as its tooltip.
#pragma once

#include <QLabel>
#include <QPainter>
#include <QTextOption>
#include <algorithm>

namespace velta {

class TRotuloElidido : public QLabel {
public:
    explicit TRotuloElidido(QWidget *parent = nullptr) : QLabel(parent)
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(1);
    }
    void definirTexto(const QString &texto)
    {
        setText(texto);
        setToolTip(texto);
    }
    /// The text as it is drawn at the current width.
    QString textoVisivel() const
    {
        return fontMetrics().elidedText(text(), Qt::ElideRight, area().width());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        drawFrame(&p);
        p.setPen(palette().color(foregroundRole()));
        p.setFont(font());
        p.drawText(QRectF(area()), textoVisivel(), QTextOption(alignment()));
    }

private:
    QRect area() const { return contentsRect().adjusted(margin() + std::max(indent(), 0), 0, -margin(), 0); }
};

} // namespace velta
